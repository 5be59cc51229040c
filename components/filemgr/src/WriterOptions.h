#pragma once
// The options of one writer as plain data: integer values by name, with their ranges,
// defaults and labels for a window. Thread-safe; the encoder takes a snapshot when it
// creates its file.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "components/filemgr/src/Formats.h"

namespace apm::impl {

struct OptionDef {
    std::string name;
    std::string label;
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::int32_t defaultValue = 0;
    std::vector<std::string> choices;      // labels of 0 .. n-1 when the option is a choice
    std::vector<const char*> choicePointers;
};

// SampleFormat choices of the uncompressed containers.
enum SampleFormatChoice : std::int32_t {
    Sample_Source = 0, Sample_8 = 1, Sample_16 = 2, Sample_24 = 3, Sample_32 = 4, Sample_Float = 5,
};
// The MP3 bit rates offered, in kbit/s; BitRate is an index into them.
const std::vector<std::int32_t>& mp3BitRates();

class WriterOptions {
public:
    explicit WriterOptions(const FormatDef& format);

    const FormatDef& format() const { return *m_format; }
    const std::vector<OptionDef>& defs() const { return m_defs; }
    bool get(const std::string& name, std::int32_t& value) const;
    bool set(const std::string& name, std::int32_t value);
    // The value, or the option's default when it is unknown.
    std::int32_t value(const std::string& name) const;
    void resetDefaults();
    std::map<std::string, std::int32_t> snapshot() const;

private:
    const OptionDef* find(const std::string& name, std::size_t& index) const;

    const FormatDef* m_format;
    std::vector<OptionDef> m_defs;
    mutable std::mutex m_mutex;
    std::vector<std::int32_t> m_values;
};

} // namespace apm::impl
