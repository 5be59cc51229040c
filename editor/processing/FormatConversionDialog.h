#pragma once
// The sample format conversion dialog (167) and its "FormatConversion" profile values.
//
// The two combo boxes exchange text: on opening, the stored text selects the first list item
// that begins with it (letter case aside); when none does, the sample rate's text goes into
// its edit field and the bit depth shows no selection. On OK the visible texts are stored.
// The numbers are read from the texts when the conversion runs.

#include <cstdint>
#include <string>

#include "editor/audio/FormatConversion.h"
#include "platform/winsys/core/Types.h"

namespace quen::processing {

struct FormatConversionSettings {
    static constexpr const char* kSection = "FormatConversion";

    std::string sampleRate = "44100"; // "SampleRate"
    std::string resolution = "16";    // "Resolution"
    bool stereo = true;               // "Stereo"
    int filter = 1;                   // "Filter": 0 fast, 1 medium, 2 precise

    // The profile values; a "Resolution" whose number is not 8 becomes "16" (the only
    // other depth the dialog offers).
    static FormatConversionSettings Load();
    void Save() const;
    // Rate, channels, bits and quality as the conversion takes them.
    audio::ConversionTarget Target() const;
};

// The number at the start of text, blanks between its digits ignored ("44 100 Гц (CD)" is
// 44100); 1 when it is not positive or there is none.
std::uint32_t RateFromText(const std::string& text);
// The number at the start of text when it is greater than 7, else 8.
std::uint16_t BitsFromText(const std::string& text);
// The filter list's index as a quality value: 0 → 10, 1 → 30, 2 → 50 (indices outside the
// list are taken as the nearest end).
int QualityOfFilter(int index);

// Shows the dialog over owner with settings; OK stores the visible texts and choices into
// settings (the caller saves them) and returns true.
bool RunFormatConversionDialog(winsys::WindowHandle owner, FormatConversionSettings& settings);

} // namespace quen::processing
