#pragma once
// The processing plug-in catalogue: every menu entry the installed processing components
// offer, asked once at start-up, each with a command id from 2000 upward. The frame builds
// its plug-in menus from it and the view maps a command back to the plug-in to run.
//
// Building asks the language-aware components for their version (115) and gives them the
// program folder and the interface language (116); then each processing component for its
// menu text (130), and for every entry of that text its display name (129), whether it has
// settings (122) and its class key (135). "name[3]" names factory preset 3.
//
// A component that cannot be made, or that fails a call, loses only its own entries: the
// other plug-ins stay in the menus. Empty entries (a text ending in a line break) are not
// entries.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "editor/processing/ComponentRef.h"
#include "editor/processing/ComponentServers.h"
#include "include/quen_component.h"

namespace quen::processing {

struct CPluginMenuEntry {
    std::int32_t componentIndex = 0; // position within the processing components
    std::int32_t commandId = 0;
    CcClassKey classKey{};
    std::string displayName;
    std::string menuText;            // the entry without its "[n]" mark
    std::int32_t presetNumber = -1;  // the factory preset to select, -1 for none
    std::int32_t hasSettings = 0;
};

// One menu item for the frame: its path ("EFFECTS\Echo\Short"; the last part is the item's
// text) and its command.
struct PluginMenuItem {
    std::string path;
    std::int32_t commandId = 0;
};

class CPluginCatalogue {
public:
    static constexpr std::int32_t FirstCommandId = 2000;
    // At most this many bytes of menu text (method 130) and display name (129) are asked for.
    static constexpr std::int32_t MenuTextSize = 2048;
    static constexpr std::int32_t DisplayNameSize = 255;

    // The process's one catalogue (built by weInitDLL or the service component's start).
    static CPluginCatalogue& Process();

    // Builds the catalogue from the servers once; later calls do nothing. Components that
    // fail are reported on standard error and skipped.
    void Build(const CServerSet& servers, const std::string& programFolder, const std::string& language);
    bool IsBuilt() const;
    std::vector<CPluginMenuEntry> Entries() const;
    // The frame's items: the label is the display name, with "..." when the plug-in has
    // settings; it is appended to a menu text that ends with "\".
    std::vector<PluginMenuItem> MenuItems() const;

    std::optional<CPluginMenuEntry> FindByCommand(std::int32_t commandId) const;
    std::optional<CPluginMenuEntry> FindByClassKey(const CcClassKey& key) const;
    // A new instance of the entry's plug-in with its factory preset selected; empty when
    // there is no such entry or the component cannot be made.
    ComponentHolder Invoke(const CServerSet& servers, std::int32_t commandId) const;
    ComponentHolder Invoke(const CServerSet& servers, const CcClassKey& key) const;

    // Splits one entry of a menu text into the menu text and the preset number.
    static void ParseEntry(const std::string& entry, std::string& menuText, std::int32_t& presetNumber);

private:
    ComponentHolder invoke(const CServerSet& servers, const std::optional<CPluginMenuEntry>& entry) const;

    mutable std::mutex m_mutex;
    bool m_built = false;                   // guarded by m_mutex
    std::vector<CPluginMenuEntry> m_entries; // guarded by m_mutex
};

} // namespace quen::processing
