#pragma once
// Opening a web address or a local file (a help page) in the desktop's program for it: the
// system's ShellExecute "open". The default launcher runs xdg-open; tests put a fake in its
// place (CKelvoWinApp::SetLauncher, CHyperLink::SetLauncher).

#include <memory>
#include <string>

namespace quen::framework {

class CUrlLauncher {
public:
    virtual ~CUrlLauncher() = default;
    // A URL ("https://...", "file:///...") or a local path. False when it could not be started.
    virtual bool Open(const std::string& target) = 0;
};

// Starts "xdg-open target". False when it cannot be started or ends with a failure within
// the first second (no program for the target, no desktop); a run that lasts longer is taken
// as working and reaped in the background.
class CXdgOpenLauncher : public CUrlLauncher {
public:
    static constexpr int kFailWindowMs = 1000;
    bool Open(const std::string& target) override;
};

// The process's launcher (an xdg-open launcher unless one was set); never null.
std::shared_ptr<CUrlLauncher> AfxGetLauncher();
void AfxSetLauncher(std::shared_ptr<CUrlLauncher> launcher);

} // namespace quen::framework
