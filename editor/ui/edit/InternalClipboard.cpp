#include "editor/ui/edit/InternalClipboard.h"

#include "editor/audio/EditStateSnapshot.h"

namespace quen::ui::edit {

CInternalClipboard& CInternalClipboard::Instance()
{
    static CInternalClipboard clipboard;
    return clipboard;
}

void CInternalClipboard::Copy(const audio::CEditState& document, audio::FrameRange range, const audio::WaveFormat& format)
{
    audio::CEditState part;
    document.CopyRange(range, part);
    // Instances of its own, made outside the lock (components may take their time).
    audio::CEditState own = audio::CopyWithOwnEffects(part);
    own.format = format;
    std::lock_guard lock(m_mutex);
    m_content = std::move(own);
    m_format = format;
}

std::optional<audio::CEditState> CInternalClipboard::Take(audio::WaveFormat& format) const
{
    std::lock_guard lock(m_mutex);
    if (m_content.pieces.empty() || m_content.Length() <= 0)
        return std::nullopt;
    format = m_format;
    return audio::CopyWithOwnEffects(m_content);
}

bool CInternalClipboard::HoldsAudio() const
{
    std::lock_guard lock(m_mutex);
    return !m_content.pieces.empty() && m_content.Length() > 0;
}

audio::FramePos CInternalClipboard::Length() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<audio::FramePos>(m_content.Length());
}

void CInternalClipboard::Empty()
{
    audio::CEditState gone;
    {
        std::lock_guard lock(m_mutex);
        gone = std::move(m_content);
        m_content = audio::CEditState{};
        m_format = audio::WaveFormat{};
    }
    // Sources and instances are let go outside the lock.
}

} // namespace quen::ui::edit
