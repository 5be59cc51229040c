// Compiled into the shared library only: the application object is made when the library
// is loaded, as the host expects (the instance lock is taken at load).

#include "editor/host/EditorApp.h"

namespace {

__attribute__((constructor)) void startEditorLibrary()
{
    quen::host::CWaveEditorApp::instance();
}

} // namespace
