// The accelerator table of the frame window (128): every key the system gives a command.
// Keys are the system's virtual-key codes.

#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"

#include <algorithm>

namespace quen::resources {

using winsys::AcceleratorEntry;
using winsys::AcceleratorResource;

namespace {

namespace vk {
constexpr std::uint16_t Space = 0x20;  // VK_SPACE
constexpr std::uint16_t Delete = 0x2E; // VK_DELETE
constexpr std::uint16_t F1 = 0x70;     // VK_F1
constexpr std::uint16_t letter(char c) { return static_cast<std::uint16_t>(c); } // 'A'..'Z'
} // namespace vk

constexpr std::uint16_t plain = winsys::accel::VirtKey;
constexpr std::uint16_t shift = winsys::accel::VirtKey | winsys::accel::Shift;
constexpr std::uint16_t ctrl = winsys::accel::VirtKey | winsys::accel::Control;
constexpr std::uint16_t ctrlShift = winsys::accel::VirtKey | winsys::accel::Control | winsys::accel::Shift;

} // namespace

const std::vector<AcceleratorResource>& accelerators()
{
    static const std::vector<AcceleratorResource> all = {
        {IDR_MAINFRAME,
         {
             // Playback and recording
             {plain, vk::Space, ID_PLAY_SECTION},
             {shift, vk::Space, ID_PLAY_ALL},
             {ctrl, vk::Space, ID_PLAY_LOOP},
             {ctrl, vk::letter('R'), ID_SOUND_RECORD},
             // Zoom and selection
             {shift, vk::letter('I'), ID_ZOOM_IN},
             {shift, vk::letter('O'), ID_ZOOM_OUT},
             {shift, vk::letter('S'), ID_ZOOM_SELECTION},
             {shift, vk::letter('A'), ID_ZOOM_ALL},
             {ctrl, vk::letter('A'), ID_EDIT_SELECT_ALL},
             // Editing and saving
             {ctrl, vk::letter('Z'), ID_EDIT_UNDO},
             {ctrl, vk::letter('Y'), ID_EDIT_REDO},
             {ctrl, vk::letter('X'), ID_EDIT_CUT},
             {ctrl, vk::letter('C'), ID_EDIT_COPY},
             {ctrl, vk::letter('V'), ID_EDIT_PASTE},
             {ctrl, vk::Delete, ID_EDIT_DELETE},
             {ctrlShift, vk::letter('C'), ID_EDIT_COPY_TO_SYSTEM_CLIPBOARD},
             {ctrl, vk::letter('S'), ID_FILE_SAVE},
             // Delete: removes the chosen edit steps while the history list has the focus.
             {plain, vk::Delete, ID_HISTORY_DELETE_KEY},
             // Help (framework commands)
             {plain, vk::F1, ID_HELP},
             {shift, vk::F1, ID_CONTEXT_HELP},
         }},
    };
    return all;
}

const AcceleratorResource* findAccelerators(std::uint32_t id)
{
    const auto& all = accelerators();
    auto it = std::find_if(all.begin(), all.end(),
                           [id](const AcceleratorResource& a) { return a.id == id; });
    return it == all.end() ? nullptr : &*it;
}

} // namespace quen::resources
