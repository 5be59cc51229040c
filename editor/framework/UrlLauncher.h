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

// Starts "xdg-open target" without waiting for it (the child is reaped in the background).
class CXdgOpenLauncher : public CUrlLauncher {
public:
    bool Open(const std::string& target) override;
};

// The process's launcher (an xdg-open launcher unless one was set); never null.
std::shared_ptr<CUrlLauncher> AfxGetLauncher();
void AfxSetLauncher(std::shared_ptr<CUrlLauncher> launcher);

} // namespace quen::framework
