#pragma once
// Ogg Vorbis headers checked before libsndfile sees them: libsndfile 1.2 leaks the codec
// setup of every file whose secondary Vorbis headers it cannot read, so such a file is
// refused here instead.

#include <string>

#include "components/filemgr/src/ByteSource.h"

namespace apm::impl {

// For an Ogg stream whose first packet is a Vorbis identification header: whether its three
// header packets (identification, comments, codebooks) can be read; why not in reason.
// Anything else passes (true).
bool checkVorbisHeaders(ByteSource& source, std::string& reason);

} // namespace apm::impl
