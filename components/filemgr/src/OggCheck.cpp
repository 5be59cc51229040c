/*
 * Checks that an Ogg Vorbis file's three header packets decode before the file is decoded further.
 * The walk feeds 8 KiB blocks from the ByteSource into libogg's sync state and takes the first
 * page's serial number as the Vorbis stream. It then passes that stream's packets to
 * vorbis_synthesis_headerin until three are accepted. VorbisHeaders owns the libogg and libvorbis
 * states and clears them on every return path.
 */
#include "components/filemgr/src/OggCheck.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cstring>

namespace apm::impl {

namespace {

// Header packets are read from at most this many bytes (comments may hold cover art).
constexpr std::int64_t MaxHeaderBytes = std::int64_t{16} << 20;
constexpr long BlockBytes = 8192;

struct VorbisHeaders {
    ogg_sync_state sync{};
    ogg_stream_state stream{};
    vorbis_info info{};
    vorbis_comment comment{};
    bool streamOpen = false;
    VorbisHeaders()
    {
        ogg_sync_init(&sync);
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
    }
    ~VorbisHeaders()
    {
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
        // The stream state exists only after the first page was accepted, so it is cleared only in
        // that case.
        if (streamOpen)
            ogg_stream_clear(&stream);
        ogg_sync_clear(&sync);
    }
    VorbisHeaders(const VorbisHeaders&) = delete;
    VorbisHeaders& operator=(const VorbisHeaders&) = delete;
};

} // namespace

bool checkVorbisHeaders(ByteSource& source, std::string& reason)
{
    // libsndfile takes a file for Ogg by its first four bytes and the codec from the first
    // valid page it finds (skipping damaged ones), as the walk below does.
    unsigned char start[4];
    // Sources shorter than four bytes, or that do not start with the Ogg capture pattern, pass
    // unchecked. Ogg files whose first page is not Vorbis also pass at 866, so only Vorbis is
    // judged.
    if (source.readAt(start, sizeof start, 0) != static_cast<std::int64_t>(sizeof start) || std::memcmp(start, "OggS", 4) != 0)
        return true;
    VorbisHeaders headers;
    int packets = 0;
    std::int64_t offset = 0;
    // The scan stops after 16 MiB, that is 2048 blocks of 8192 bytes. If three headers have not
    // appeared by then, the check fails with the "ends before" reason even when the file is
    // longer.
    while (packets < 3 && offset < MaxHeaderBytes) {
        char* buffer = ogg_sync_buffer(&headers.sync, BlockBytes);
        const std::int64_t got = buffer ? source.readAt(buffer, BlockBytes, offset) : -1;
        if (got <= 0)
            break;
        ogg_sync_wrote(&headers.sync, static_cast<long>(got));
        offset += got;
        ogg_page page;
        while (packets < 3 && ogg_sync_pageout(&headers.sync, &page) == 1) {
            if (!headers.streamOpen) {
                if (page.body_len < 7 || std::memcmp(page.body, "\x01vorbis", 7) != 0)
                    return true; // not Vorbis
                ogg_stream_init(&headers.stream, ogg_page_serialno(&page));
                headers.streamOpen = true;
            }
            // Pages of other streams multiplexed into the file are skipped.
            if (ogg_page_serialno(&page) != headers.stream.serialno)
                continue;
            ogg_stream_pagein(&headers.stream, &page);
            ogg_packet packet;
            int result;
            while (packets < 3 && (result = ogg_stream_packetout(&headers.stream, &packet)) != 0) {
                // A negative result from packetout marks a gap in the stream. The packet count
                // picks the header named in the message: 0 is identification, 1 is comment and 2
                // is codebook.
                if (result < 0 || vorbis_synthesis_headerin(&headers.info, &headers.comment, &packet) != 0) {
                    reason = packets == 0 ? "its Vorbis identification header is damaged"
                                          : packets == 1 ? "its Vorbis comment header is damaged"
                                                         : "its Vorbis codebook header is damaged";
                    return false;
                }
                ++packets;
            }
        }
    }
    if (packets < 3) {
        reason = "the file ends before its Vorbis headers do";
        return false;
    }
    return true;
}

} // namespace apm::impl
