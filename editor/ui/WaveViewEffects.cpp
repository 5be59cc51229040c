// The wave view's processing commands: running a plug-in from the catalogue on the
// selection (its host dialog first when it has settings), re-tuning an effect instance that
// is already in the document, and the noise profile analysis.
//
// Applying a plug-in renders nothing: the instance joins the chains of the pieces under the
// selection and the document is rendered when it is played, painted or saved.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

#include "editor/audio/EditStateSnapshot.h"
#include "editor/audio/Renderer.h"
#include "editor/framework/KelvoWinApp.h"
#include "editor/processing/ComponentServers.h"
#include "editor/processing/NoiseAnalysis.h"
#include "editor/processing/PluginCatalogue.h"
#include "editor/processing/PluginHostDialog.h"
#include "editor/processing/PluginPresets.h"
#include "editor/processing/ViewHost.h"
#include "editor/resources/ResourceIds.h"
#include "editor/ui/WaveView.h"
#include "editor/ui/view/EditStateDocument.h"
#include "platform/winsys/core/Driver.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/dialogs/MessageBox.h"

namespace quen::ui {

using namespace winsys;
using audio::FramePos;
using audio::FrameRange;
namespace res = resources;

namespace {

audio::WaveFormat formatOf(const audio::CEditState& state)
{
    if (state.format.channels != 0)
        return state.format;
    return state.sources.empty() ? audio::WaveFormat{} : state.sources.front()->GetSourceFormat();
}

QpFormat qpFormat(const audio::WaveFormat& format)
{
    return QpFormat{static_cast<std::int32_t>(format.samplesPerSec), static_cast<std::int32_t>(format.channels),
        static_cast<std::int32_t>(format.bitsPerSample)};
}

std::string displayName(processing::ComponentHolder& plugin)
{
    char name[255] = {};
    QpText text{name, static_cast<std::int32_t>(sizeof name), 0};
    if (plugin.Call(QP_DISPLAY_NAME, &text, static_cast<std::int32_t>(sizeof text)) != CC_OK)
        return {};
    name[sizeof name - 1] = '\0';
    return name;
}

void attachHost(processing::ComponentHolder& plugin, CcComponentRef host)
{
    plugin.Call(QP_ATTACH_HOST, &host, static_cast<std::int32_t>(sizeof host));
}

} // namespace

bool CWaveView::IsEffectCommand(std::uint32_t id)
{
    return (id >= res::ID_PLUGIN_FIRST && id <= res::ID_PLUGIN_LAST) || id == res::ID_NOISE_ANALYSIS
        || id == res::ID_EFFECT_PROPERTIES;
}

bool CWaveView::EffectCommandEnabled(std::uint32_t id) const
{
    if (!EditState() || m_playing)
        return false;
    const FrameRange selection = m_selection.Range();
    if (id == res::ID_NOISE_ANALYSIS)
        return selection.end > selection.start;
    if (id == res::ID_EFFECT_PROPERTIES)
        return EffectAt(m_effectMenuPosition >= 0 ? m_effectMenuPosition : selection.start) != nullptr;
    return m_document->Length() > 0;
}

bool CWaveView::OnEffectCommand(std::uint32_t id)
{
    if (!IsEffectCommand(id))
        return false;
    m_lastEditMessage.clear();
    if (id == res::ID_NOISE_ANALYSIS) {
        AnalyseNoise();
    } else if (id == res::ID_EFFECT_PROPERTIES) {
        const FramePos at = m_effectMenuPosition >= 0 ? m_effectMenuPosition : m_selection.Range().start;
        EditEffectSettings(EffectAt(at));
    } else {
        RunPlugin(processing::CPluginCatalogue::Process().Invoke(processing::CServerSet::Process(),
            static_cast<std::int32_t>(id)));
    }
    return true;
}

bool CWaveView::RunPlugin(processing::ComponentHolder plugin, bool showDialog)
{
    audio::CEditState* state = EditState();
    if (!plugin || !state)
        return false;
    StopPlayback();
    const audio::WaveFormat format = formatOf(*state);
    const FrameRange selection = m_selection.Range();
    std::shared_ptr<audio::CEffectInstance> instance;
    std::unique_ptr<processing::CViewHost> host;
    try {
        QpFormat record = qpFormat(format);
        plugin.Invoke(QP_SET_FORMAT, record);
        std::int32_t hasSettings = 0;
        plugin.Invoke(QP_HAS_SETTINGS, hasSettings);
        // The host lets the plug-in read the selection as it is now.
        host = std::make_unique<processing::CViewHost>(audio::CopyWithOwnEffects(*state), selection);
        bool bypassed = false;
        if (hasSettings != 0 && showDialog) {
            processing::PluginDialogSetup setup;
            setup.format = format;
            setup.host = host.get();
            setup.document = state;
            setup.section = selection.end > selection.start
                ? selection
                : FrameRange{selection.start, static_cast<FramePos>(state->Length())};
            setup.driver = m_soundDriver;
            if (!m_userPresetFolder.empty())
                setup.userFolder = m_userPresetFolder;
            processing::CPluginHostDialog dialog(plugin, std::move(setup));
            if (dialog.Run(m_hWnd) != IDOK)
                return false;
            bypassed = dialog.Bypassed();
        }
        if (selection.end <= selection.start)
            return false;
        const std::string name = displayName(plugin);
        SetStatus(name);
        attachHost(plugin, host->Ref());
        instance = audio::CEffectInstance::Create(std::move(plugin));
        instance->bypassed = bypassed;
        const std::int32_t length = selection.end - selection.start;
        // Refused here, before any step is opened, the section leaves the document as it was.
        instance->SetSectionLength(length);
        OpenStep(name, instance);
        state->ApplyEffect(selection, instance);
        attachHost(instance->Component(), processing::CViewHost::NullRef());
        const double ratio = instance->LengthRatio();
        const auto end = static_cast<FramePos>(selection.start + std::trunc(static_cast<double>(length) * ratio));
        DocumentChanged(m_geometry.View(), {selection.start, end});
        return true;
    } catch (const processing::CClassComException&) {
        attachHost(instance ? instance->Component() : plugin, processing::CViewHost::NullRef());
        TellUser(res::IDS_ERROR_MISSING_PLUGIN_CLASS);
        return false;
    }
}

bool CWaveView::ApplyEffectByName(const std::string& name, const std::string& preset)
{
    m_lastEditMessage.clear();
    const auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    const auto lastPart = [](const std::string& path) {
        const auto slash = path.find_last_of('\\');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    };
    // The entry whose menu text names it first; else the first of the plug-in's name.
    std::optional<processing::CPluginMenuEntry> found;
    for (const auto& entry : processing::CPluginCatalogue::Process().Entries()) {
        if (lower(lastPart(entry.menuText)) == lower(name)) {
            found = entry;
            break;
        }
        if (!found && lower(entry.displayName) == lower(name))
            found = entry;
    }
    if (!found) {
        m_lastEditMessage = "no processing plug-in is called \"" + name + "\"";
        return false;
    }
    const FrameRange selection = m_selection.Range();
    if (!EditState() || selection.end <= selection.start) {
        m_lastEditMessage = "nothing is selected";
        return false;
    }
    processing::ComponentHolder plugin =
        processing::CPluginCatalogue::Process().Invoke(processing::CServerSet::Process(), found->commandId);
    if (!plugin) {
        m_lastEditMessage = framework::AfxLoadString(res::IDS_ERROR_MISSING_PLUGIN_CLASS);
        return false;
    }
    if (!preset.empty()) {
        try {
            // Factory presets by number or name, then the preset files' presets by name.
            std::int32_t count = 0;
            plugin.Invoke(QP_PRESET_COUNT, count);
            std::vector<std::string> factory;
            for (std::int32_t i = 0; i < count; ++i) {
                std::vector<char> buffer(200, '\0');
                QpPresetName request{i, 0, buffer.data(), static_cast<std::int32_t>(buffer.size()), 0};
                plugin.Invoke(QP_PRESET_NAME, request);
                buffer.back() = '\0';
                factory.emplace_back(buffer.data());
            }
            std::int32_t index = -1;
            if (preset.find_first_not_of("0123456789") == std::string::npos && preset.size() < 9)
                index = std::stoi(preset) < count ? std::stoi(preset) : -1;
            for (std::size_t i = 0; index < 0 && i < factory.size(); ++i)
                if (lower(factory[i]) == lower(preset))
                    index = static_cast<std::int32_t>(i);
            if (index >= 0) {
                QpPresetSelect select{index, 0};
                plugin.Invoke(QP_SELECT_PRESET, select);
            } else {
                std::optional<std::vector<std::uint8_t>> state;
                for (const std::string& folder : {processing::ProgramPresetFolder(),
                         m_userPresetFolder.empty() ? processing::UserPresetFolder() : m_userPresetFolder}) {
                    processing::PresetFileContent content;
                    if (folder.empty()
                        || processing::ReadPresetFile(folder + processing::PresetFileName(found->classKey), true, content)
                            != processing::PresetFileStatus::Read)
                        continue;
                    for (const auto& candidate : content.presets)
                        if (lower(candidate.name) == lower(preset))
                            state = candidate.state;
                }
                if (!state) {
                    std::string known;
                    for (const auto& text : factory)
                        known += (known.empty() ? "" : ", ") + text;
                    m_lastEditMessage = "\"" + found->displayName + "\" has no preset \"" + preset + "\""
                        + (known.empty() ? std::string() : " (factory presets: " + known + ")");
                    return false;
                }
                audio::CStateStream stream(*state);
                CcComponentRef ref = stream.Ref();
                plugin.Invoke(QP_LOAD_STATE, ref);
            }
        } catch (const processing::CClassComException&) {
            m_lastEditMessage = "\"" + found->displayName + "\" refused the preset \"" + preset + "\"";
            return false;
        }
    }
    if (!RunPlugin(std::move(plugin), false)) {
        if (m_lastEditMessage.empty())
            m_lastEditMessage = "\"" + found->displayName + "\" could not be applied";
        return false;
    }
    return true;
}

std::shared_ptr<audio::CEffectInstance> CWaveView::EffectAt(FramePos position) const
{
    const audio::CEditState* state = EditState();
    if (!state || position < 0)
        return nullptr;
    std::int64_t sum = 0;
    for (const audio::CPiece& piece : state->pieces) {
        const std::int64_t length = piece.OutputLength();
        if (position < sum + length) {
            if (piece.chain.empty())
                return nullptr;
            const audio::CEffectInstance* last = piece.chain.back();
            for (const auto& effect : state->effects)
                if (effect.get() == last)
                    return effect;
            return nullptr;
        }
        sum += length;
    }
    return nullptr;
}

bool CWaveView::EditEffectSettings(const std::shared_ptr<audio::CEffectInstance>& effect)
{
    audio::CEditState* state = EditState();
    if (!effect || !state)
        return false;
    std::int32_t hasSettings = 0;
    if (effect->Component().Call(QP_HAS_SETTINGS, &hasSettings, 4) != CC_OK || hasSettings == 0)
        return false;
    StopPlayback();
    const audio::WaveFormat format = formatOf(*state);
    // The instance's input, for the preview: from the first piece that holds it.
    FramePos first = -1;
    std::int64_t sum = 0;
    for (const audio::CPiece& piece : state->pieces) {
        if (std::find(piece.chain.begin(), piece.chain.end(), effect.get()) != piece.chain.end()) {
            first = static_cast<FramePos>(sum);
            break;
        }
        sum += piece.OutputLength();
    }
    processing::CViewHost host(format); // the instance is in the document: no samples to offer
    processing::PluginDialogSetup setup;
    setup.format = format;
    setup.host = &host;
    setup.document = first >= 0 ? state : nullptr;
    setup.section = {std::max<FramePos>(first, 0), std::max<FramePos>(first, 0) + std::max(effect->SectionLength(), 0)};
    setup.applyToSection = false;
    setup.effectIndex = state->EffectIndex(effect.get());
    setup.driver = m_soundDriver;
    if (!m_userPresetFolder.empty())
        setup.userFolder = m_userPresetFolder;
    processing::CPluginHostDialog dialog(effect->Component(), std::move(setup));
    if (dialog.Run(m_hWnd) != IDOK)
        return false;
    const auto length = static_cast<FramePos>(state->Length());
    DocumentChanged({0, length}, {0, length});
    return true;
}

bool CWaveView::EditStepSettings(std::size_t index)
{
    if (!m_history || index >= m_history->UndoList().size())
        return false;
    return EditEffectSettings(m_history->UndoList()[index].effect);
}

bool CWaveView::AnalyseNoise()
{
    audio::CEditState* state = EditState();
    if (!state)
        return false;
    const auto entry = processing::CPluginCatalogue::Process().FindByClassKey(processing::kNoiseReducerKey);
    if (!entry) {
        TellUser(res::IDS_NOISE_REDUCER_NOT_FOUND);
        return false;
    }
    const audio::WaveFormat format = formatOf(*state);
    SetStatus(framework::AfxLoadString(res::IDS_STATUS_NOISE_PROFILE));
    setCursor(IDC_WAIT);
    audio::CRenderer renderer(*state);
    const processing::NoiseSampleReader read = [&](std::int64_t position, std::int32_t frames, float* out) {
        try {
            if (!renderer.Begin({static_cast<FramePos>(position), static_cast<FramePos>(position + frames)}, frames))
                return false;
            std::int32_t done = 0;
            while (done < frames) {
                const std::int32_t made = renderer.Next(out + static_cast<std::size_t>(done) * format.channels, frames - done);
                if (made <= 0)
                    break;
                done += made;
            }
            return done == frames;
        } catch (const processing::CClassComException&) {
            return false;
        }
    };
    processing::NoiseProfile profile;
    processing::NoiseAnalysisStatus status =
        processing::ComputeNoiseProfile(read, m_selection.Range(), format.channels, profile);
    if (status == processing::NoiseAnalysisStatus::Done)
        status = processing::StoreNoiseProfile(profile,
            m_userPresetFolder.empty() ? processing::UserPresetFolder() : m_userPresetFolder,
            processing::kNoiseReducerKey);
    setCursor(IDC_ARROW);
    SetStatus(framework::AfxLoadString(res::IDS_STATUS_READY));
    switch (status) {
    case processing::NoiseAnalysisStatus::Done:
        TellUser(res::IDS_NOISE_ANALYSIS_DONE);
        return true;
    case processing::NoiseAnalysisStatus::SelectionTooShort:
        TellUser(res::IDS_NOISE_SELECTION_TOO_SHORT);
        return false;
    default:
        return false;
    }
}

} // namespace quen::ui
