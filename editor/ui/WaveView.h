#pragma once
// The wave view: the only pane of an editor window. It owns the document's path and the
// host's close sink, opens documents, and answers the save question. Drawing, selection
// and the document itself come with the view's own work; here the view is a plain child
// window that the frame and the entry points already talk to.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "include/quen_wave_editor.h"
#include "platform/winsys/core/Types.h"

namespace quen::ui {

class CWaveView {
public:
    static constexpr const char* ClassName = "QuenWaveView";

    // Opens a document file into a view; false after the user has been told why. The
    // editor installs the real opener as soon as documents can be read.
    using DocumentOpener = std::function<bool(CWaveView& view, const std::string& path)>;
    static void SetDocumentOpener(DocumentOpener opener);

    CWaveView() = default;
    ~CWaveView();
    CWaveView(const CWaveView&) = delete;
    CWaveView& operator=(const CWaveView&) = delete;

    bool Create(winsys::WindowHandle frame, int id);
    winsys::WindowHandle Handle() const { return m_hwnd; }

    // The open operation: false leaves the view empty.
    bool OpenDocument(const std::string& path);
    bool IsDocumentEmpty() const { return m_path.empty(); }
    const std::string& DocumentPath() const { return m_path; }
    void SetDocumentPath(const std::string& path) { m_path = path; }

    void SetCloseSink(WeCloseSink* sink) { m_closeSink = sink; }
    // Commands the view has received, in order (the frame routes commands here first).
    const std::vector<std::uint32_t>& ReceivedCommands() const { return m_commands; }

    // The class's window procedure: finds the object the window was created for.
    static winsys::LResult Procedure(winsys::WindowHandle hwnd, std::uint32_t message, winsys::WParam wParam, winsys::LParam lParam);

private:
    winsys::LResult OnMessage(std::uint32_t message, winsys::WParam wParam, winsys::LParam lParam);

    winsys::WindowHandle m_hwnd{};
    std::string m_path;
    WeCloseSink* m_closeSink = nullptr;
    std::vector<std::uint32_t> m_commands;
};

} // namespace quen::ui
