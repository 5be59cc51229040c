/*
 * Implements the shared base of the effects. CallMethod checks each request's size against its
 * record, copies the record out with memcpy, and routes it to the format, preset, state, window
 * and processing handlers, turning any exception into QP_BAD_DATA. Parameter values live in a
 * fixed array indexed like the description's specs, and every path that changes them
 * (setParameterValue, a preset, a loaded state, setDefaults) ends in parametersChanged so the
 * derived effect can recompute. Processing tracks the next expected position; a block that starts
 * elsewhere, a new format, a section length or a reset all clear the effect's memory first.
 */
#include "components/effects/src/Effect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "components/effects/src/SettingsWindow.h"
#include "components/effects/src/StateRecord.h"

namespace quen::effects {

namespace {

// A record is accepted only when the caller's size equals the record's exact size, so a larger or
// smaller buffer is refused rather than partly read.
template <class Record>
bool fits(const void* data, std::int32_t size)
{
    return data != nullptr && size == static_cast<std::int32_t>(sizeof(Record));
}

// Copies the bytes into a local record instead of casting the pointer, so the caller's buffer
// needs no particular alignment; callers check the size with fits first.
template <class Record>
Record readRecord(const void* data)
{
    Record record;
    std::memcpy(&record, data, sizeof record);
    return record;
}

// Writes back through memcpy for the same alignment reason; callers have already checked that data
// holds exactly sizeof value bytes.
template <class Value>
void writeValue(void* data, const Value& value)
{
    std::memcpy(data, &value, sizeof value);
}

// Copies text as a zero-terminated string into size bytes, cut when it does not fit.
void copyText(std::string_view text, char* out, std::int32_t size)
{
    if (!out || size <= 0)
        return;
    // The size - 1 leaves room for the terminator: with size 4 and the text "Medium", count is 3
    // and out holds "Med" followed by '\0'.
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(out, text.data(), count);
    out[count] = '\0';
}

// NaN and infinities fail isfinite before the range test; an integral spec also rejects fractions,
// so 2.5 fails while 2.0 passes.
bool fitsSpec(const ParameterSpec& spec, double value)
{
    return std::isfinite(value) && value >= spec.minimum && value <= spec.maximum
        && (!spec.integral || value == std::floor(value));
}

// A reference counts as a state stream only when it has a call pointer and its key matches
// QP_STATE_STREAM_KEY_INIT byte for byte.
bool isStateStream(const CcComponentRef& ref)
{
    const CcClassKey key = QP_STATE_STREAM_KEY_INIT;
    return ref.call != nullptr && std::memcmp(&ref.key, &key, sizeof key) == 0;
}

} // namespace

// Starts each described parameter at its spec's initial value; slots past the described count stay
// zero from the array's value-initialisation. No hook is called here, since a virtual call in a
// base constructor does not reach the derived override.
Effect::Effect(const EffectDescription& description)
    : m_description(description)
{
    for (std::size_t i = 0; i < description.parameters.size(); ++i)
        m_parameters[i] = description.parameters[i].initial;
}

// The settings window goes first, while the effect it edits is still whole.
Effect::~Effect() { m_settingsWindow.reset(); }

// An index outside the described parameters reads as 0.0 instead of failing.
double Effect::parameterValue(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_description.parameters.size())
        return 0.0;
    return m_parameters[static_cast<std::size_t>(index)];
}

// An out-of-range index or a value outside its spec is refused without touching any state.
bool Effect::setParameterValue(int index, double value)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_description.parameters.size())
        return false;
    if (!fitsSpec(m_description.parameters[static_cast<std::size_t>(index)], value))
        return false;
    // The old value is kept so that a throwing parametersChanged can be undone.
    const double previous = m_parameters[static_cast<std::size_t>(index)];
    m_parameters[static_cast<std::size_t>(index)] = value;
    try {
        parametersChanged();
    } catch (const std::exception&) {
        // The effect could not take the value (no memory for what it needs): it keeps the
        // one before, and the settings window's caller sees a refused value.
        m_parameters[static_cast<std::size_t>(index)] = previous;
        // The second call rebuilds the effect's derived state from the restored value; a failure
        // there is swallowed so the refusal still returns false.
        try {
            parametersChanged();
        } catch (const std::exception&) {
        }
        return false;
    }
    return true;
}

// The place for the window handle is cleared first, so each failure below leaves it null for the
// caller.
std::int32_t Effect::createSettingsWindow(const QpSettingsWindowData& request)
{
    if (!request.settingsWindow)
        return QP_BAD_DATA;
    *request.settingsWindow = nullptr;
    if (m_description.parameters.empty())
        return CC_OK; // nothing to set: no window (method 122 says so too)
    // The dialog pointer travels as a 64-bit number to the window maker; a null dialog is refused.
    const auto parent = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(request.dialog));
    if (parent == 0)
        return QP_BAD_DATA;
    auto window = quen::effects::createSettingsWindow(*this, parent);
    if (!window)
        return QP_BAD_DATA;
    // One settings window at a time: a new one replaces the old, which a failed request keeps.
    m_settingsWindow = std::move(window);
    *request.settingsWindow = reinterpret_cast<void*>(static_cast<std::uintptr_t>(m_settingsWindow->handle()));
    return CC_OK;
}

// Called after a preset or a state load so an open window shows the new values; without a window
// it does nothing.
void Effect::refreshSettingsWindow()
{
    if (m_settingsWindow)
        m_settingsWindow->refresh();
}

// Each case checks data and size first and answers CC_WRONG_SIZE on a mismatch; unknown method
// numbers answer CC_UNKNOWN_METHOD.
std::int32_t Effect::CallMethod(std::int32_t method, void* data, std::int32_t size) noexcept
{
    try {
        switch (method) {
        case QP_GET_VERSION:
            if (!fits<std::int32_t>(data, size))
                return CC_WRONG_SIZE;
            writeValue(data, std::int32_t{QP_PROTOCOL_VERSION});
            return CC_OK;
        case QP_SET_LANGUAGE:
            // The texts of this server are its own; the language changes nothing yet.
            return fits<QpLanguageData>(data, size) ? CC_OK : CC_WRONG_SIZE;
        case QP_SET_FORMAT:
            if (!fits<QpFormat>(data, size))
                return CC_WRONG_SIZE;
            return setFormat(readRecord<QpFormat>(data));
        case QP_CREATE_SETTINGS_WINDOW: {
            if (!fits<QpSettingsWindowData>(data, size))
                return CC_WRONG_SIZE;
            return createSettingsWindow(readRecord<QpSettingsWindowData>(data));
        }
        case QP_HAS_SETTINGS:
            if (!fits<std::int32_t>(data, size))
                return CC_WRONG_SIZE;
            // Answers 1 only when the effect has parameters, matching createSettingsWindow, which
            // makes no window otherwise.
            writeValue(data, std::int32_t{m_description.parameters.empty() ? 0 : 1});
            return CC_OK;
        case QP_LOAD_STATE: {
            if (!fits<CcComponentRef>(data, size))
                return CC_WRONG_SIZE;
            // Loaded or put back to defaults: the window shows what is in effect either way.
            const std::int32_t result = loadState(readRecord<CcComponentRef>(data));
            refreshSettingsWindow();
            return result;
        }
        case QP_SAVE_STATE:
            if (!fits<CcComponentRef>(data, size))
                return CC_WRONG_SIZE;
            return saveState(readRecord<CcComponentRef>(data));
        case QP_PRESET_COUNT:
            if (!fits<std::int32_t>(data, size))
                return CC_WRONG_SIZE;
            writeValue(data, static_cast<std::int32_t>(m_description.presets.size()));
            return CC_OK;
        case QP_PRESET_NAME: {
            if (!fits<QpPresetName>(data, size))
                return CC_WRONG_SIZE;
            const auto request = readRecord<QpPresetName>(data);
            if (request.index < 0 || static_cast<std::size_t>(request.index) >= m_description.presets.size()
                || !request.text || request.size <= 0)
                return QP_BAD_DATA;
            copyText(m_description.presets[static_cast<std::size_t>(request.index)].name, request.text,
                request.size);
            return CC_OK;
        }
        case QP_SELECT_PRESET: {
            if (!fits<QpPresetSelect>(data, size))
                return CC_WRONG_SIZE;
            const auto index = readRecord<QpPresetSelect>(data).index;
            if (index < 0 || static_cast<std::size_t>(index) >= m_description.presets.size())
                return QP_BAD_DATA;
            const auto& values = m_description.presets[static_cast<std::size_t>(index)].values;
            // Only the first parameters.size() preset values are copied; the preset array's
            // remaining slots are ignored.
            std::copy_n(values.begin(), m_description.parameters.size(), m_parameters.begin());
            parametersChanged();
            refreshSettingsWindow();
            return CC_OK;
        }
        case QP_LENGTH_RATIO:
            if (!fits<double>(data, size))
                return CC_WRONG_SIZE;
            writeValue(data, lengthRatio());
            return CC_OK;
        case QP_DISPLAY_NAME: {
            if (!fits<QpText>(data, size))
                return CC_WRONG_SIZE;
            const auto request = readRecord<QpText>(data);
            if (!request.text || request.size <= 0)
                return QP_BAD_DATA;
            copyText(m_description.displayName, request.text, request.size);
            return CC_OK;
        }
        case QP_MENU_TEXT: {
            if (!fits<QpText>(data, size))
                return CC_WRONG_SIZE;
            const auto request = readRecord<QpText>(data);
            if (!request.text || request.size <= 0)
                return QP_BAD_DATA;
            // A cut menu text would make broken entries: all of it or nothing.
            if (m_description.menuText.size() >= static_cast<std::size_t>(request.size)) {
                request.text[0] = '\0';
                return QP_BAD_DATA;
            }
            copyText(m_description.menuText, request.text, request.size);
            return CC_OK;
        }
        case QP_CLASS_KEY:
            if (!fits<CcClassKey>(data, size))
                return CC_WRONG_SIZE;
            writeValue(data, m_description.key);
            return CC_OK;
        case QP_ATTACH_HOST:
            if (!fits<CcComponentRef>(data, size))
                return CC_WRONG_SIZE;
            // The reference is stored as given, and hostAttached lets the effect react to it.
            m_host = readRecord<CcComponentRef>(data);
            hostAttached();
            return CC_OK;
        case QP_SET_SECTION_LENGTH: {
            if (!fits<std::int32_t>(data, size))
                return CC_WRONG_SIZE;
            const auto length = readRecord<std::int32_t>(data);
            if (length < 0)
                return QP_BAD_DATA;
            // Setting a section length also restarts position tracking and memory, so the next
            // block is expected at position 0.
            m_sectionLength = length;
            m_nextPosition = 0;
            clearMemory();
            sectionLengthSet();
            return CC_OK;
        }
        case QP_RESET:
            // Reset carries no record, so any nonzero size is refused.
            if (size != 0)
                return CC_WRONG_SIZE;
            m_nextPosition = 0;
            clearMemory();
            return CC_OK;
        case QP_PROCESS:
            if (!fits<QpProcessData>(data, size))
                return CC_WRONG_SIZE;
            return runProcess(readRecord<QpProcessData>(data));
        case QP_PROCESS_RESIZED: {
            if (!fits<QpResizedData>(data, size))
                return CC_WRONG_SIZE;
            auto block = readRecord<QpResizedData>(data);
            // The updated block, now carrying outputFrames, is copied back to the caller only on
            // success.
            const std::int32_t result = runProcessResized(block);
            if (result == CC_OK)
                writeValue(data, block);
            return result;
        }
        default:
            return CC_UNKNOWN_METHOD;
        }
    } catch (...) {
        // Only buffer sizing and window making can throw (out of memory); the effect keeps
        // its old format, and a settings window half made is gone again.
        return QP_BAD_DATA;
    }
}

std::int32_t Effect::setFormat(const QpFormat& format)
{
    // Rejects a rate or channel count outside 1..kMaxSampleRate and 1..kMaxChannels before
    // anything changes.
    if (format.sampleRate < 1 || format.sampleRate > kMaxSampleRate || format.channels < 1
        || format.channels > kMaxChannels)
        return QP_BAD_DATA;
    const QpFormat previous = m_format;
    m_format = format;
    // If formatChanged throws, the old format is restored and the exception goes on to CallMethod,
    // which answers QP_BAD_DATA.
    try {
        formatChanged();
    } catch (...) {
        m_format = previous;
        throw;
    }
    // Parameters are re-applied after the buffers are sized because values counted in samples,
    // such as Echo's delay, depend on the new rate.
    parametersChanged();
    m_nextPosition = 0;
    clearMemory();
    return CC_OK;
}

std::int32_t Effect::runProcess(const QpProcessData& block)
{
    // Zero frames is allowed with null buffers and only advances the expected position.
    if (block.frames < 0 || (block.frames > 0 && (!block.input || !block.output)))
        return CC_WRONG_SIZE;
    // Plain processing writes exactly frames output frames, so it runs only once a section length
    // is set, and only for effects with a ratio of 1 and no lag.
    if (m_sectionLength < 0 || lengthRatio() != 1.0 || delaysOutput())
        return QP_BAD_DATA; // the output does not match the block: method 143
    if (block.position != m_nextPosition)
        clearMemory(); // a seek: nothing remembered belongs before this block
    if (block.frames > 0)
        process(block.input, block.output, block.frames, block.position);
    // Widened to 64 bits before adding, so a position near the int32 limit plus frames cannot
    // overflow.
    m_nextPosition = static_cast<std::int64_t>(block.position) + block.frames;
    return CC_OK;
}

std::int32_t Effect::runProcessResized(QpResizedData& block)
{
    if (block.frames < 0 || block.outputSize < 0 || (block.frames > 0 && !block.input)
        || (block.outputSize > 0 && !block.output))
        return CC_WRONG_SIZE;
    // The block must lie wholly inside the section: with a section of 1000, position 900 and 200
    // frames is refused.
    if (m_sectionLength < 0 || block.position < 0
        || static_cast<std::int64_t>(block.position) + block.frames > m_sectionLength)
        return QP_BAD_DATA;
    const double ratio = lengthRatio();
    // Example: ratio 0.5 with 1000 input frames needs ceil(500) + QP_RESIZED_SLACK frames of room,
    // while an effect with ratio 1 and no lag needs exactly 1000.
    const double needed = ratio == 1.0 && !delaysOutput() ? block.frames
                                                          : std::ceil(block.frames * ratio) + QP_RESIZED_SLACK;
    if (block.outputSize < needed)
        return QP_BAD_DATA;
    if (block.position != m_nextPosition)
        clearMemory(); // a seek: the pass starts afresh here
    block.outputFrames = processResized(block.input, block.frames, block.position, block.output, block.outputSize);
    m_nextPosition = static_cast<std::int64_t>(block.position) + block.frames;
    return CC_OK;
}

// Treats the output as the same length as the input: room goes unused because runProcessResized
// has already checked it against the needed frames, and the count written equals frames.
std::int32_t Effect::processResized(
    const float* in, std::int32_t frames, std::int32_t position, float* out, std::int32_t)
{
    if (frames > 0)
        process(in, out, frames, position);
    return frames;
}

// Returns every described parameter to its initial value and lets the effect recompute; the load
// path uses it when a state cannot be read.
void Effect::setDefaults()
{
    for (std::size_t i = 0; i < m_description.parameters.size(); ++i)
        m_parameters[i] = m_description.parameters[i].initial;
    parametersChanged();
}

bool Effect::acceptable(std::span<const double> values) const
{
    for (std::size_t i = 0; i < m_description.parameters.size(); ++i)
        if (!fitsSpec(m_description.parameters[i], values[i]))
            return false;
    return true;
}

// Reads the stream in chunks until it reports no more bytes or the buffer is full, then decodes
// and checks the values before replacing any parameter.
std::int32_t Effect::loadState(const CcComponentRef& stream)
{
    if (!isStateStream(stream))
        return QP_BAD_DATA;
    // One byte more than the longest record: a longer stream is foreign.
    std::array<std::uint8_t, kMaxStateSize + 1> buffer{};
    std::size_t total = 0;
    while (total < buffer.size()) {
        const auto asked = static_cast<std::int32_t>(buffer.size() - total);
        QpStreamData request{buffer.data() + total, asked, 0};
        CcComponentRef ref = stream;
        const std::int32_t result = stream.call(&ref, QP_STREAM_READ, &request, sizeof request);
        // A failing read puts the effect back to its defaults rather than keeping settings of
        // unknown origin.
        if (result != CC_OK) {
            setDefaults();
            return QP_STREAM_ERROR;
        }
        if (request.done <= 0)
            break;
        // The stream writes the whole record back: only what was asked for counts.
        total += static_cast<std::size_t>(std::min(request.done, asked));
    }
    // decodeState is given the key's first word and the parameter count; a record it rejects, or
    // values outside their specs, reset the effect to defaults.
    const auto values = decodeState({buffer.data(), total}, m_description.key.words[0],
        m_description.parameters.size());
    if (!values || !acceptable(*values)) {
        setDefaults();
        return QP_BAD_DATA;
    }
    m_parameters = *values;
    parametersChanged();
    return CC_OK;
}

std::int32_t Effect::saveState(const CcComponentRef& stream) const
{
    if (!isStateStream(stream))
        return QP_BAD_DATA;
    // Encodes the current parameters with the key's first word and writes them in a single call; a
    // write that takes fewer bytes than offered counts as a stream error.
    StateBytes state = encodeState(m_description.key.words[0],
        std::span<const double>(m_parameters.data(), m_description.parameters.size()));
    QpStreamData request{state.bytes.data(), static_cast<std::int32_t>(state.size), 0};
    CcComponentRef ref = stream;
    const std::int32_t result = stream.call(&ref, QP_STREAM_WRITE, &request, sizeof request);
    if (result != CC_OK || request.done != request.size)
        return QP_STREAM_ERROR;
    return CC_OK;
}

} // namespace quen::effects
