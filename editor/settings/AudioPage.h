#pragma once
// The audio output page (dialog 6005): the playback bit depth, dithering and noise shaping
// for the conversion to it, and whether the output volume found at start is restored.

#include <string>

#include "editor/settings/OptionValues.h"
#include "editor/settings/OptionsPage.h"

namespace quen::settings {

class CAudioPage : public COptionsPage {
public:
    explicit CAudioPage(std::string language);

    const AudioOutputOptions& values() const { return m_values; }

    // The text of bit-depth item 0..3 in a language.
    static std::string resolutionItemText(int item, const std::string& language);

protected:
    void exchangeIn() override;
    void onCommand(int id, int code) override;
    void apply() override;

private:
    // Dithering and noise shaping only apply to 8 and 16 bits.
    void updateDitherControls();

    AudioOutputOptions m_values;
};

} // namespace quen::settings
