#pragma once
// CExtFileDialog: the editor's save dialog. The file dialog with the writers' save filter
// and one more button, "Опции..." (id 100), which opens the options window of the writer
// for the file type chosen in the list. While the dialog is open it keeps exactly one
// writer, made for the current type with the document's format, so that the options the
// user sets belong to the writer that will save the file; after OK the caller takes that
// writer and saves with it. A type without a writer (the editor's own documents) keeps
// none, and its options button is disabled.

#include <cstdint>
#include <memory>
#include <string>

#include "editor/audio/FilteredIO.h"
#include "editor/audio/WaveFormat.h"
#include "editor/processing/PluginMgrLink.h"
#include "platform/winsys/core/Types.h"

namespace quen::processing {

class CExtFileDialog {
public:
    static constexpr int OptionsButtonId = 100;
    // Height added below the file dialog's own controls for the options button.
    static constexpr int ExtraHeight = 20;

    // format: the document's PCM format, handed to every writer the dialog makes.
    CExtFileDialog(const CPluginMgrLink& link, audio::WaveFormat format, winsys::WindowHandle parent);
    ~CExtFileDialog();
    CExtFileDialog(const CExtFileDialog&) = delete;
    CExtFileDialog& operator=(const CExtFileDialog&) = delete;

    void SetInitialFolder(std::string folder) { m_initialFolder = std::move(folder); }
    void SetFilterIndex(int index) { m_filterIndex = index; }
    void SetFileName(std::string name) { m_fileName = std::move(name); }

    // Runs the dialog (default extension ".wav", read-only box hidden, asking before a file
    // is replaced). True when a file was chosen; false for Cancel, which releases the writer.
    bool DoModal();

    const std::string& PathName() const { return m_path; }
    int FilterIndex() const { return m_filterIndex; }
    // The writer of the chosen type (null for a type without one); the dialog keeps none
    // afterwards.
    std::unique_ptr<audio::FilteredOutput> TakeWriter() { return std::move(m_writer); }
    audio::FilteredOutput* Writer() const { return m_writer.get(); }

    // The dialog's reactions, callable without a window for tests. A type change replaces
    // the writer by one for the 1-based filter index; the options button opens its window.
    void OnTypeChange(int filterIndex);
    apm::HResult OnOptions(winsys::WindowHandle owner);

private:
    const CPluginMgrLink& m_link;
    audio::WaveFormat m_format;
    winsys::WindowHandle m_parent;
    std::string m_initialFolder;
    std::string m_fileName;
    std::string m_path;
    int m_filterIndex = 1;
    std::unique_ptr<audio::FilteredOutput> m_writer;
};

} // namespace quen::processing
