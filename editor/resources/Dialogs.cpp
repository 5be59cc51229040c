// The list of all dialog templates, in id order.

#include "editor/resources/DialogLayout.h"

#include <algorithm>

namespace quen::resources {

using winsys::DialogResource;

const std::vector<DialogResource>& dialogs()
{
    static const std::vector<DialogResource> all = [] {
        std::vector<DialogResource> list;
        for (auto part : {layout::frameDialogs, layout::deviceDialogs, layout::processingDialogs,
                          layout::settingsDialogs}) {
            for (auto& d : part())
                list.push_back(std::move(d));
        }
        std::sort(list.begin(), list.end(),
                  [](const DialogResource& a, const DialogResource& b) { return a.id < b.id; });
        return list;
    }();
    return all;
}

const DialogResource* findDialog(std::uint32_t id)
{
    const auto& all = dialogs();
    auto it = std::find_if(all.begin(), all.end(), [id](const DialogResource& d) { return d.id == id; });
    return it == all.end() ? nullptr : &*it;
}

} // namespace quen::resources
