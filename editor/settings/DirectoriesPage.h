#pragma once
// The folders page (dialog 152): the temporary, music, sound-effect plug-in and peak file
// folders, each with a "..." button that opens the folder chooser, and whether the open
// dialog starts in the music folder.

#include <string>

#include "editor/settings/OptionValues.h"
#include "editor/settings/OptionsPage.h"

namespace quen::settings {

class CDirectoriesPage : public COptionsPage {
public:
    explicit CDirectoriesPage(std::string language);

    const DirectoryPageValues& values() const { return m_values; }

protected:
    void exchangeIn() override;
    void onCommand(int id, int code) override;
    void apply() override;

private:
    // Opens the folder chooser at the edit's folder; the chosen folder replaces its text.
    void browse(int editId);

    DirectoryPageValues m_values;
};

} // namespace quen::settings
