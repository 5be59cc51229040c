#pragma once
// The VST plug-ins page (dialog 6040): the list of plug-in libraries the VST bridge offers,
// with buttons to add one library, remove the selected entries and scan a folder tree.

#include <string>

#include "editor/settings/OptionsPage.h"
#include "editor/settings/VstPluginList.h"

namespace quen::settings {

class CVstPage : public COptionsPage {
public:
    explicit CVstPage(std::string language);

    const VstPluginList& list() const { return m_list; }

protected:
    void exchangeIn() override;
    void onCommand(int id, int code) override;
    void apply() override;

private:
    void fillList();
    void addPlugin();
    void removeSelected();
    void scanFolder();

    VstPluginList m_list;
};

} // namespace quen::settings
