#pragma once
// The edit history bar's list: one row per step, oldest first: the steps that can be undone,
// then those that can be redone. The row of the state the document is in now is marked.
// A row's level is the document as it was after that row's step.

#include <cstdint>
#include <string>
#include <vector>

#include "editor/ui/history/EditHistory.h"
#include "platform/winsys/core/Types.h"

namespace quen::ui::history {

struct HistoryRow {
    std::string name;
    std::string section; // the step's selection as "start - end"
    bool current = false;
    bool redo = false;   // a step that was undone
};

// The rows of a history; rate gives the times of the sections.
std::vector<HistoryRow> HistoryRows(const CEditHistory& history, std::uint32_t rate);
// The steps to go (−n undoes, +n redoes) from the current state to the level of row.
int StepsToRow(const CEditHistory& history, int row);

// Fills a report list view (its two columns made on the first fill): the current row gets
// a mark in front of its name.
void FillHistoryList(winsys::WindowHandle list, const std::vector<HistoryRow>& rows,
    const std::string& commandColumn, const std::string& sectionColumn);
// The selected rows of the list, in order.
std::vector<int> SelectedRows(winsys::WindowHandle list);

} // namespace quen::ui::history
