#pragma once

#include <footloom/FootloomExport.h>

#include <cstdint>

class KWRegularFile;

/// How much of a file is a RIFF WAVE sound, found by reading its chunk
/// headers one by one (each read skips to the next header; the chunks'
/// contents are never read). The sound's file ends at the first of: what
/// its RIFF chunk says, the end of the file, a chunk ID of four NULs (the
/// zeros a recorder that preallocated its file leaves after the sound), an
/// ID that is no four printable characters, or the last of `kMaxChunks`
/// chunks. A sound chunk of unknown size (0 or 0xFFFFFFFF) runs to the end
/// of the file, whatever the RIFF chunk says. The movie reader hands only that much to the demuxer, which would
/// otherwise walk zero padding eight bytes at a time.
struct FLWaveExtent {
    /// Chunk headers read before the walk gives up on a file.
    static constexpr unsigned kMaxChunks = 1024;

    bool isWave = false;        ///< "RIFF" ... "WAVE" at the start
    std::uint64_t end = 0;      ///< bytes from the start that belong to the sound
    bool tagsPastTheEnd = false; ///< a LIST chunk claims more than the file holds
    unsigned headersRead = 0;   ///< chunk headers read to find the end
};

/// Walks the chunks of `file` (opened as a regular file).
FL_EXPORT FLWaveExtent FLFindWaveExtent(KWRegularFile& file);
