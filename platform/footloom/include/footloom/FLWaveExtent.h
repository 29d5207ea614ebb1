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

/// What an AIFF or AIFF-C sound says of its length and what it holds: the
/// sample frames its COMM chunk claims and those its SSND chunk's bytes
/// make (uncompressed samples only; 0 otherwise, or without an SSND
/// chunk). The demuxer keeps the claim in a signed 32-bit number, so that a
/// claim of 2^31 frames or more would come out of it as an error code.
struct FLAiffFrames {
    /// Chunk headers read before the walk gives up on a file.
    static constexpr unsigned kMaxChunks = 1024;

    bool isAiff = false;          ///< "FORM" ... "AIFF" or "AIFC" at the start, with a COMM chunk
    std::uint64_t claimed = 0;    ///< numSampleFrames of the COMM chunk
    std::uint64_t held = 0;       ///< the sample frames the SSND chunk's bytes hold
    bool heldKnown = false;       ///< uncompressed samples and an SSND chunk: held is meant
    /// The claim is more than the demuxer can count (2^31 frames or more).
    bool claimBeyondReader() const { return claimed > 0x7FFFFFFFu; }
};

/// Walks the chunks of `file` (opened as a regular file), as FLFindWaveExtent
/// does for a WAV.
FL_EXPORT FLAiffFrames FLReadAiffFrames(KWRegularFile& file);
