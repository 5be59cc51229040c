/*
 * Builds the option table of one writer from its codec and keeps the current values in a vector
 * parallel to it. The definitions are fixed once the constructor ends, so find reads them without
 * the lock; only the values are guarded by the mutex. set accepts a value only inside its
 * definition's range, and a choice's range runs from 0 to its count less one.
 */
#include "components/filemgr/src/WriterOptions.h"

namespace apm::impl {

const std::vector<std::int32_t>& mp3BitRates()
{
    // BitRate stores an index into this list, so reordering or inserting rates changes what stored
    // values mean.
    static const std::vector<std::int32_t> rates = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    return rates;
}

namespace {

OptionDef choice(const char* name, const char* label, std::vector<std::string> choices, std::int32_t defaultValue)
{
    OptionDef def;
    def.name = name;
    def.label = label;
    def.minimum = 0;
    // With six choices the range is 0 to 5.
    def.maximum = static_cast<std::int32_t>(choices.size()) - 1;
    def.defaultValue = defaultValue;
    def.choices = std::move(choices);
    return def;
}

OptionDef range(const char* name, const char* label, std::int32_t minimum, std::int32_t maximum, std::int32_t defaultValue)
{
    OptionDef def;
    def.name = name;
    def.label = label;
    def.minimum = minimum;
    def.maximum = maximum;
    def.defaultValue = defaultValue;
    return def;
}

} // namespace

WriterOptions::WriterOptions(const FormatDef& format) : m_format(&format)
{
    switch (format.codec) {
    case Codec::Pcm:
        m_defs.push_back(choice("SampleFormat", "Bit depth",
                                {"Same as the audio", "8-bit", "16-bit", "24-bit", "32-bit integer", "32-bit float"},
                                Sample_Source));
        break;
    case Codec::Flac:
        m_defs.push_back(choice("SampleFormat", "Bit depth", {"Same as the audio (at most 24-bit)", "8-bit", "16-bit", "24-bit"},
                                Sample_Source));
        m_defs.push_back(range("CompressionLevel", "Compression level (0 fastest, 8 smallest)", 0, 8, 5));
        break;
    case Codec::Mpeg: {
        std::vector<std::string> labels;
        for (const std::int32_t rate : mp3BitRates())
            labels.push_back(std::to_string(rate) + " kbit/s");
        // Index 10 of mp3BitRates is 192.
        m_defs.push_back(choice("BitRate", "Bit rate", std::move(labels), 10)); // 192 kbit/s
        break;
    }
    case Codec::Vorbis:
        m_defs.push_back(range("Quality", "Quality (0 smallest, 10 best)", 0, 10, 5));
        break;
    case Codec::Opus:
        m_defs.push_back(range("Quality", "Quality (0 smallest, 10 best; 3 is about 170 kbit/s for stereo)", 0, 10, 3));
        break;
    }
    // The pointers are filled only after m_defs holds all its entries, so they point into the
    // strings as finally stored.
    for (auto& def : m_defs)
        for (const auto& text : def.choices)
            def.choicePointers.push_back(text.c_str());
    // Fills m_values with one default per definition, in the same order.
    resetDefaults();
}

const OptionDef* WriterOptions::find(const std::string& name, std::size_t& index) const
{
    // When the name is absent, index ends equal to the number of definitions and null is returned.
    for (index = 0; index < m_defs.size(); ++index)
        if (m_defs[index].name == name)
            return &m_defs[index];
    return nullptr;
}

bool WriterOptions::get(const std::string& name, std::int32_t& value) const
{
    std::size_t index = 0;
    if (!find(name, index))
        return false;
    std::lock_guard lock(m_mutex);
    value = m_values[index];
    return true;
}

bool WriterOptions::set(const std::string& name, std::int32_t value)
{
    std::size_t index = 0;
    const OptionDef* def = find(name, index);
    if (!def || value < def->minimum || value > def->maximum)
        return false;
    std::lock_guard lock(m_mutex);
    m_values[index] = value;
    return true;
}

std::int32_t WriterOptions::value(const std::string& name) const
{
    std::size_t index = 0;
    const OptionDef* def = find(name, index);
    // An unknown name gives 0.
    if (!def)
        return 0;
    std::lock_guard lock(m_mutex);
    return m_values[index];
}

void WriterOptions::resetDefaults()
{
    std::lock_guard lock(m_mutex);
    // Rebuilt in definition order, so m_values always has one entry per definition.
    m_values.clear();
    for (const auto& def : m_defs)
        m_values.push_back(def.defaultValue);
}

std::map<std::string, std::int32_t> WriterOptions::snapshot() const
{
    // All values are copied under one lock, so the encoder sees a consistent set.
    std::lock_guard lock(m_mutex);
    std::map<std::string, std::int32_t> values;
    for (std::size_t i = 0; i < m_defs.size(); ++i)
        values[m_defs[i].name] = m_values[i];
    return values;
}

} // namespace apm::impl
