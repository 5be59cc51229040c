#include "editor/ui/history/HistoryList.h"

#include <algorithm>

#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/MessageQueue.h"

namespace quen::ui::history {

using namespace winsys;

namespace {

constexpr const char* kCurrentMark = "\xE2\x96\xB6 "; // ▶

std::string sectionText(const audio::CEditStep& step, std::uint32_t rate)
{
    if (rate == 0)
        return {};
    const auto low = std::min(step.selection.start, step.selection.end);
    const auto high = std::max(step.selection.start, step.selection.end);
    return audio::FormatDuration(low, rate) + " - " + audio::FormatDuration(high, rate);
}

} // namespace

std::vector<HistoryRow> HistoryRows(const CEditHistory& history, std::uint32_t rate)
{
    std::vector<HistoryRow> rows;
    const auto& undo = history.UndoList();
    const auto& redo = history.RedoList();
    for (const audio::CEditStep& step : undo)
        rows.push_back({step.name, sectionText(step, rate), false, false});
    if (!rows.empty())
        rows.back().current = true;
    // The redo list's tail is the step undone last: it comes first.
    for (auto it = redo.rbegin(); it != redo.rend(); ++it)
        rows.push_back({it->name, sectionText(*it, rate), false, true});
    return rows;
}

int StepsToRow(const CEditHistory& history, int row)
{
    const int undo = static_cast<int>(history.UndoList().size());
    const int redo = static_cast<int>(history.RedoList().size());
    if (row < 0 || row >= undo + redo)
        return 0;
    // Row r is the state after step r: r + 1 steps stay done.
    return row + 1 - undo;
}

void FillHistoryList(WindowHandle list, const std::vector<HistoryRow>& rows, const std::string& commandColumn,
    const std::string& sectionColumn)
{
    if (!list)
        return;
    if (sendMessage(list, LVM_GETCOLUMNWIDTH, 0, 0) == 0) {
        std::string texts[2] = {commandColumn, sectionColumn};
        for (int c = 0; c < 2; ++c) {
            LVCOLUMN column;
            column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
            column.cx = c == 0 ? 160 : 180;
            column.pszText = texts[c].data();
            column.iSubItem = c;
            sendMessage(list, LVM_INSERTCOLUMN, static_cast<WParam>(c), reinterpret_cast<LParam>(&column));
        }
    }
    sendMessage(list, LVM_DELETEALLITEMS, 0, 0);
    int current = -1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string name = (rows[i].current ? kCurrentMark : "") + rows[i].name;
        LVITEM item;
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = name.data();
        const auto index = static_cast<int>(sendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LParam>(&item)));
        std::string section = rows[i].section;
        LVITEM sub;
        sub.iSubItem = 1;
        sub.pszText = section.data();
        sendMessage(list, LVM_SETITEMTEXT, static_cast<WParam>(index), reinterpret_cast<LParam>(&sub));
        if (rows[i].current)
            current = index;
    }
    // The newest step in sight (the list grows at the bottom).
    if (!rows.empty())
        sendMessage(list, LVM_ENSUREVISIBLE, static_cast<WParam>(current >= 0 ? current : 0), 0);
}

std::vector<int> SelectedRows(WindowHandle list)
{
    std::vector<int> rows;
    if (!list)
        return rows;
    for (int at = -1;;) {
        at = static_cast<int>(sendMessage(list, LVM_GETNEXTITEM, static_cast<WParam>(at), LVNI_SELECTED));
        if (at < 0 || (!rows.empty() && at <= rows.back()))
            break;
        rows.push_back(at);
    }
    return rows;
}

} // namespace quen::ui::history
