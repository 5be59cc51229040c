#pragma once
// Carries out a scripted editing run (the host's --do) in an editor window: each command
// goes to the window as its menu item or key would send it, through the same handlers;
// dialogs are not shown (values come from the arguments, else from the stored settings).
// The first command that fails ends the run with the editor's message.

#include <string>
#include <vector>

#include "editor/host/ScriptParser.h"

namespace quen::ui {
class CMainFrame;
}

namespace quen::host {

class CScriptRunner {
public:
    explicit CScriptRunner(ui::CMainFrame& frame) : m_frame(frame) {}

    // Runs commands in order; false at the first failure, with the message in Error().
    bool Run(const std::vector<ScriptCommand>& commands);
    const std::string& Error() const { return m_error; }

    // The command names, as scripts spell them.
    static const std::vector<std::string>& CommandNames();

private:
    bool RunOne(const ScriptCommand& command);
    bool Fail(const ScriptCommand& command, const std::string& message);
    // Sends a menu command to the window as the menu would.
    void SendCommand(unsigned id);
    // Keeps the window's messages flowing until done() holds (or the window is gone).
    template <class Done>
    void PumpUntil(Done done);
    bool Select(const ScriptCommand& command);
    bool Save(const ScriptCommand& command);
    bool Play(const ScriptCommand& command);
    bool Edit(const ScriptCommand& command);
    bool History(const ScriptCommand& command);

    ui::CMainFrame& m_frame;
    std::string m_error;
};

} // namespace quen::host
