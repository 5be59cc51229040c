// The clipboard on the CLIPBOARD selection against other programs (xclip, and a small owner
// of our own that sends in INCR pieces): text and WAV images both ways, large images in
// pieces, and WAV data from another program that is no valid WAV image refused clearly.

#include "X11TestSupport.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "../../../support/TempFolder.h"
#include "platform/winsys/core/Clipboard.h"
#include "tests/platform/winsys/gdi/Utf8Cases.h"

using namespace quen::winsys;
using namespace quen::test::x11;
namespace x11 = quen::winsys::x11;
using Bytes = std::vector<std::uint8_t>;

namespace {

// FAIL() records a fatal failure and returns from this helper only, so the calling test goes on
// running after it.
void requireXclip()
{
    if (!haveProgram("xclip"))
        FAIL() << "xclip is missing (Debian package xclip)";
}

// The stream is closed when this returns, so the whole file is on disk before the xclip started
// next reads it.
void writeFile(const std::string& path, const Bytes& data)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// Prints the clipboard as converted to the given target; stderr and the exit status are dropped,
// so a refused conversion reads as an empty string. The quotes keep targets such as
// "text/plain;charset=utf-8" whole, since the shell would otherwise split them at the ';'.
std::string xclipOut(const std::string& target)
{
    return runCommand("xclip -selection clipboard -o -t '" + target + "' 2>/dev/null").first;
}

// The clipboard is opened without an owner window and emptied before setting, so afterwards it
// holds only this one format; the data is published to other programs when it is closed.
void putOnClipboard(std::uint32_t format, const Bytes& data)
{
    ASSERT_TRUE(openClipboard(WindowHandle{}));
    ASSERT_TRUE(emptyClipboard());
    ASSERT_TRUE(setClipboardData(format, data));
    ASSERT_TRUE(closeClipboard());
}

// Gives nullopt both when the clipboard cannot be opened and when getClipboardData has nothing; it
// is closed whatever the result, so the next call can open it again.
std::optional<Bytes> readClipboard(std::uint32_t format)
{
    if (!openClipboard(WindowHandle{}))
        return std::nullopt;
    std::optional<Bytes> data = getClipboardData(format);
    closeClipboard();
    return data;
}

// Another program that owns the CLIPBOARD and sends its data in INCR pieces of 64 KiB.
class IncrOwner {
public:
    // The owner has its own connection and an unmapped 1x1 window that claims CLIPBOARD. The sync
    // makes the ownership take effect on the server before the constructor returns, so a test may
    // ask for the clipboard at once; the answering thread starts only after every field is set.
    IncrOwner(const std::string& target, Bytes data) : m_data(std::move(data))
    {
        Display* d = m_client.display();
        m_target = m_client.atom(target.c_str());
        m_window = XCreateSimpleWindow(d, m_client.root(), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(d, m_client.atom("CLIPBOARD"), m_window, CurrentTime);
        m_client.sync();
        m_thread = std::thread([this] { run(); });
    }
    // The loop checks m_stop at least every 20 ms, so the join returns soon after.
    ~IncrOwner()
    {
        m_stop.store(true);
        m_thread.join();
    }
    int piecesSent() const { return m_pieces.load(); }

private:
    // Answers SelectionRequest events. A TARGETS request gets a list of two atoms; a request for
    // the target gets an INCR property, and each time the requestor deletes that property the next
    // piece is written. Any other target is refused.
    void run()
    {
        Display* d = m_client.display();
        const Atom incr = m_client.atom("INCR");
        const Atom targets = m_client.atom("TARGETS");
        while (!m_stop.load()) {
            // Polling the connection's socket with a timeout, instead of blocking in XNextEvent,
            // lets the loop see m_stop.
            if (!XPending(d)) {
                pollfd fd{ConnectionNumber(d), POLLIN, 0};
                ::poll(&fd, 1, 20);
                continue;
            }
            XEvent event;
            XNextEvent(d, &event);
            if (event.type == SelectionRequest) {
                const XSelectionRequestEvent& r = event.xselectionrequest;
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = r.requestor;
                reply.xselection.selection = r.selection;
                reply.xselection.target = r.target;
                reply.xselection.time = r.time;
                reply.xselection.property = r.property;
                if (r.target == targets) {
                    const long list[2] = {static_cast<long>(targets), static_cast<long>(m_target)};
                    XChangeProperty(d, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(list), 2);
                } else if (r.target == m_target) {
                    // The requestor deletes the property to ask for the next piece; that deletion
                    // reaches this connection as PropertyNotify only if it watches the requestor's
                    // window.
                    XSelectInput(d, r.requestor, PropertyChangeMask);
                    // The INCR property holds the byte count as one 32-bit item.
                    const long size = static_cast<long>(m_data.size());
                    XChangeProperty(d, r.requestor, r.property, incr, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(&size), 1);
                    // There is one transfer at a time: a new request for the target starts again
                    // from offset 0 and replaces the requestor being served.
                    m_requestor = r.requestor;
                    m_property = r.property;
                    m_offset = 0;
                    m_finished = false;
                } else {
                    reply.xselection.property = XNone;
                }
                XSendEvent(d, r.requestor, XFalse, NoEventMask, &reply);
                XFlush(d);
            } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete &&
                       event.xproperty.window == m_requestor && event.xproperty.atom == m_property && !m_finished) {
                // Example with makeWave(3.0): 132300 frames, so 529200 data bytes and 529244 in
                // all. That makes eight pieces of 65536 bytes and one of 4956, then an empty one.
                const std::size_t piece = std::min<std::size_t>(65536, m_data.size() - m_offset);
                XChangeProperty(d, m_requestor, m_property, m_target, 8, PropModeReplace, m_data.data() + m_offset,
                                static_cast<int>(piece));
                m_offset += piece;
                // The empty piece ends the INCR transfer. After it, further deletions get no
                // answer.
                m_finished = piece == 0;
                ++m_pieces;
                XFlush(d);
            }
        }
    }

    XClient m_client;
    Bytes m_data;
    Atom m_target = 0;
    ::Window m_window = 0;
    ::Window m_requestor = 0;
    Atom m_property = 0;
    // The transfer fields are used only on the owner thread; m_pieces and m_stop are atomic
    // because the test thread reads or sets them.
    std::size_t m_offset = 0;
    bool m_finished = false;
    std::atomic<int> m_pieces{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

TEST(X11Clipboard, TextGoesToAnotherProgram)
{
    requireXclip();
    const std::string text = "Привет, буфер обмена! Hello";
    Bytes data(text.begin(), text.end());
    // CF_TEXT carries its terminating zero, but xclip's output is compared with the text alone, so
    // the zero is not given to other programs.
    data.push_back(0);
    putOnClipboard(CF_TEXT, data);
    EXPECT_EQ(xclipOut("UTF8_STRING"), text);
    EXPECT_EQ(xclipOut("text/plain;charset=utf-8"), text);
    const std::string targets = xclipOut("TARGETS");
    EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos) << targets;
    EXPECT_NE(targets.find("TIMESTAMP"), std::string::npos) << targets;
    // Still ours inside the program.
    EXPECT_EQ(readClipboard(CF_TEXT), data);
    EXPECT_TRUE(isClipboardFormatAvailable(CF_TEXT));
    // The other text form is given by conversion, so it is listed too.
    EXPECT_TRUE(isClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_TRUE(readClipboard(CF_UNICODETEXT).has_value());
}

// Broken UTF-8 put on the clipboard reads as the window system's decoder reads it: the same
// characters as a UTF-16 text of our own and as UTF-8 for other programs, never the broken
// bytes themselves.
TEST(X11Clipboard, BrokenUtf8TextReadsAsTheDecoderReadsIt)
{
    requireXclip();
    // Each case is put on the clipboard as zero-terminated CF_TEXT, then read back both as UTF-16
    // and through xclip as UTF-8.
    for (const quen::test::Utf8Case& c : quen::test::utf8Cases()) {
        Bytes data(c.bytes.begin(), c.bytes.end());
        data.push_back(0);
        putOnClipboard(CF_TEXT, data);
        std::u16string expected;
        for (const char32_t ch : c.reads) {
            // Code points above the BMP become a surrogate pair. For example, U+1F600 gives
            // 0xF600, which splits into 0xD83D and 0xDE00.
            if (ch >= 0x10000) {
                expected.push_back(static_cast<char16_t>(0xD800 + ((ch - 0x10000) >> 10)));
                expected.push_back(static_cast<char16_t>(0xDC00 + ((ch - 0x10000) & 0x3FF)));
            } else {
                expected.push_back(static_cast<char16_t>(ch));
            }
        }
        const std::optional<Bytes> utf16 = readClipboard(CF_UNICODETEXT);
        ASSERT_TRUE(utf16) << c.what;
        std::u16string got;
        // CF_UNICODETEXT is read as little-endian pairs of bytes; a lone last byte is ignored. The
        // expected text ends with a zero unit.
        for (std::size_t i = 0; i + 1 < utf16->size(); i += 2)
            got.push_back(static_cast<char16_t>((*utf16)[i] | ((*utf16)[i + 1] << 8)));
        EXPECT_EQ(got, expected + u'\0') << c.what;
        EXPECT_EQ(xclipOut("UTF8_STRING"), quen::test::encodeUtf8(c.reads)) << c.what;
    }
}

TEST(X11Clipboard, AWaveImageGoesToAnotherProgramInPieces)
{
    requireXclip();
    const Bytes wave = makeWave(10.0); // 1.7 MB: more than one request, so INCR
    putOnClipboard(CF_WAVE, wave);
    const std::string targets = xclipOut("TARGETS");
    EXPECT_NE(targets.find("audio/x-wav"), std::string::npos) << targets;
    EXPECT_NE(targets.find("audio/wav"), std::string::npos) << targets;
    const std::string got = xclipOut("audio/x-wav");
    ASSERT_EQ(got.size(), wave.size());
    // The sizes are asserted equal first, so std::equal stays within the bytes of wave.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), reinterpret_cast<const char*>(wave.data())));
    EXPECT_EQ(xclipOut("audio/wav").size(), wave.size());
}

TEST(X11Clipboard, TextComesFromAnotherProgram)
{
    requireXclip();
    quen::test::TempFolder folder;
    const std::string text = "Съешь же ещё этих мягких французских булок";
    writeFile(folder / "text.txt", Bytes(text.begin(), text.end()));
    // With -quiet, xclip stays in the foreground serving the selection until it is killed when
    // xclip goes out of scope; its output goes to /dev/null.
    Spawned xclip({"xclip", "-selection", "clipboard", "-t", "UTF8_STRING", "-quiet", "-i", folder / "text.txt"}, {}, "/dev/null");
    Bytes expected(text.begin(), text.end());
    expected.push_back(0);
    // Text this program put there earlier is available at once: wait for the other
    // program's text itself.
    ASSERT_TRUE(waitUntil([&] { return isClipboardFormatAvailable(CF_TEXT) && readClipboard(CF_TEXT) == expected; }));
    EXPECT_EQ(readClipboard(CF_TEXT), expected);
    const std::optional<Bytes> utf16 = readClipboard(CF_UNICODETEXT);
    ASSERT_TRUE(utf16);
    EXPECT_EQ(utf16->size(), (std::u16string(u"Съешь же ещё этих мягких французских булок").size() + 1) * 2);
    // A successful read leaves no clipboard error behind.
    EXPECT_EQ(x11::lastClipboardError(), "");
}

TEST(X11Clipboard, AWaveImageComesFromAnotherProgram)
{
    requireXclip();
    quen::test::TempFolder folder;
    const Bytes wave = makeWave(10.0);
    writeFile(folder / "in.wav", wave);
    Spawned xclip({"xclip", "-selection", "clipboard", "-t", "audio/x-wav", "-quiet", "-i", folder / "in.wav"}, {}, "/dev/null");
    // xclip claims the selection some time after it starts, so the format is awaited before the
    // read. Equality with the file shows that no byte was added or lost.
    ASSERT_TRUE(waitUntil([&] { return isClipboardFormatAvailable(CF_WAVE); }));
    EXPECT_EQ(readClipboard(CF_WAVE), wave);
    EXPECT_EQ(x11::lastClipboardError(), "");
}

TEST(X11Clipboard, AWaveImageComesInIncrPieces)
{
    // The owner is the test's own X client, so this test runs without xclip.
    const Bytes wave = makeWave(3.0);
    IncrOwner owner("audio/x-wav", wave);
    ASSERT_TRUE(waitUntil([&] { return isClipboardFormatAvailable(CF_WAVE); }));
    EXPECT_EQ(readClipboard(CF_WAVE), wave);
    // With the numbers above, ten pieces are sent, including the empty last one.
    EXPECT_GT(owner.piecesSent(), 5);
}

// Each case runs in its own scope, so its xclip is killed before the next one takes the clipboard.
TEST(X11Clipboard, DataThatIsNoWaveImageIsRefused)
{
    requireXclip();
    quen::test::TempFolder folder;
    {
        const std::string junk = "this is not a wave at all";
        writeFile(folder / "junk.wav", Bytes(junk.begin(), junk.end()));
        Spawned xclip({"xclip", "-selection", "clipboard", "-t", "audio/x-wav", "-quiet", "-i", folder / "junk.wav"}, {}, "/dev/null");
        ASSERT_TRUE(waitUntil([&] { return isClipboardFormatAvailable(CF_WAVE); }));
        // The format is reported as available even though its data is refused; it is the read that
        // fails and sets the error.
        EXPECT_EQ(readClipboard(CF_WAVE), std::nullopt);
        EXPECT_NE(x11::lastClipboardError().find("not a WAV image"), std::string::npos) << x11::lastClipboardError();
    }
    {
        // A damaged image: the header promises more than there is.
        Bytes wave = makeWave(1.0);
        // makeWave(1.0) is 176444 bytes. Cut to 88222, its header still claims 176400 bytes of
        // samples.
        wave.resize(wave.size() / 2);
        writeFile(folder / "cut.wav", wave);
        Spawned xclip({"xclip", "-selection", "clipboard", "-t", "audio/x-wav", "-quiet", "-i", folder / "cut.wav"}, {}, "/dev/null");
        // The junk case's error also made the read fail, so the wait keys on "damaged" to be sure
        // the cut image is the one being read.
        ASSERT_TRUE(waitUntil([&] { return isClipboardFormatAvailable(CF_WAVE) && readClipboard(CF_WAVE) == std::nullopt &&
                                           x11::lastClipboardError().find("damaged") != std::string::npos; }));
        EXPECT_NE(x11::lastClipboardError().find("claims"), std::string::npos) << x11::lastClipboardError();
    }
    // A good one after it clears the error.
    const Bytes good = makeWave(0.5);
    writeFile(folder / "good.wav", good);
    Spawned xclip({"xclip", "-selection", "clipboard", "-t", "audio/x-wav", "-quiet", "-i", folder / "good.wav"}, {}, "/dev/null");
    // The wait ends only once the new image itself is read back, after which the error has to be
    // empty.
    ASSERT_TRUE(waitUntil([&] { return readClipboard(CF_WAVE) == good; }));
    EXPECT_EQ(x11::lastClipboardError(), "");
}

// Offsets in makeWave's header: 0 "RIFF", 4 RIFF size, 12 "fmt ", 16 fmt size, 22 channels, 36
// "data", 40 data size, and the samples from 44.
TEST(X11Clipboard, WaveImagesAreCheckedWithoutReadingPastTheirEnd)
{
    const Bytes good = makeWave(0.1);
    std::string why;
    EXPECT_TRUE(x11::checkWaveImage(good.data(), good.size(), &why)) << why;
    // Eight bytes hold only the RIFF tag and its size.
    EXPECT_FALSE(x11::checkWaveImage(good.data(), 8, &why));
    EXPECT_FALSE(x11::checkWaveImage(nullptr, 0, &why));
    Bytes bad = good;
    bad[0] = 'X';
    EXPECT_FALSE(x11::checkWaveImage(bad.data(), bad.size(), &why));
    bad = good;
    bad[16] = 8; // "fmt " of 8 bytes
    EXPECT_FALSE(x11::checkWaveImage(bad.data(), bad.size(), &why));
    bad = good;
    bad[22] = 0; // no channels
    bad[23] = 0;
    EXPECT_FALSE(x11::checkWaveImage(bad.data(), bad.size(), &why));
    EXPECT_NE(why.find("0 channels"), std::string::npos) << why;
    bad = good;
    // Written little-endian, these bytes claim 0x7FFFFFFF bytes of samples.
    bad[40] = 0xFF; // the data chunk claims more than follows
    bad[41] = 0xFF;
    bad[42] = 0xFF;
    bad[43] = 0x7F;
    EXPECT_FALSE(x11::checkWaveImage(bad.data(), bad.size(), &why));
    EXPECT_NE(why.find("\"data\" chunk"), std::string::npos) << why;
    // The first 36 bytes end with the fmt chunk. A RIFF size of 28 (36 minus 8) matches them, so
    // the missing data chunk is the only fault.
    Bytes noData(good.begin(), good.begin() + 36);
    noData[4] = 28; // RIFF size of the header alone
    noData[5] = noData[6] = noData[7] = 0;
    EXPECT_FALSE(x11::checkWaveImage(noData.data(), noData.size(), &why));
    EXPECT_NE(why.find("no \"data\" chunk"), std::string::npos) << why;
    // A LIST entry whose size wraps the list parser of a decoder: the file manager's rules.
    Bytes listed = good;
    // The LIST chunk is 20 bytes: "INFO", an entry id, the entry size 0xFFFFFFF4 (little-endian)
    // and 8 bytes, far fewer than the entry claims.
    const std::uint8_t list[] = {'L', 'I', 'S', 'T', 20, 0, 0, 0, 'I', 'N', 'F', 'O', 'X', 'X', 'X', 'X', 0xF4, 0xFF, 0xFF,
                                 0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    listed.insert(listed.end(), list, list + sizeof list);
    // The RIFF size is made to cover the appended chunk, so only the LIST entry is at fault. It is
    // copied in host byte order.
    const auto riffSize = static_cast<std::uint32_t>(listed.size() - 8);
    std::memcpy(listed.data() + 4, &riffSize, 4);
    EXPECT_FALSE(x11::checkWaveImage(listed.data(), listed.size(), &why));
    EXPECT_NE(why.find("\"LIST\" chunk"), std::string::npos) << why;
}
