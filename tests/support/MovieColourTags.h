#pragma once

// The colour tags a movie carries, read where players read them and not by
// a reader of ours: the container's 'colr' atom (its bytes), the ProRes
// frame header (its bytes) and the H.264 sequence header (ffprobe of the
// stream copied out of the container, which has no container to fall back
// on).

#include "support/FFprobe.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace plexa::test {

/// Three H.273 code points: colour primaries, transfer, matrix; -1 where
/// the place holds none.
struct ColourTags {
    int primaries = -1, transfer = -1, matrix = -1;
    friend bool operator==(const ColourTags& a, const ColourTags& b)
    {
        return a.primaries == b.primaries && a.transfer == b.transfer && a.matrix == b.matrix;
    }
};

inline std::ostream& operator<<(std::ostream& out, const ColourTags& t)
{
    return out << "(" << t.primaries << ", " << t.transfer << ", " << t.matrix << ")";
}

inline std::string fileBytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline int bigEndian16(const std::string& bytes, std::size_t at)
{
    return std::uint8_t(bytes[at]) << 8 | std::uint8_t(bytes[at + 1]);
}

/// The first 'colr' atom of a QuickTime or MP4 file: its kind ("nclc",
/// "nclx") in kind, and its codes.
inline ColourTags colrAtomOf(const std::string& file, std::string* kind = nullptr)
{
    const std::string bytes = fileBytes(file);
    const std::size_t at = bytes.find("colr");
    ColourTags tags;
    if (at == std::string::npos || at + 14 > bytes.size())
        return tags;
    if (kind)
        *kind = bytes.substr(at + 4, 4);
    tags.primaries = bigEndian16(bytes, at + 8);
    tags.transfer = bigEndian16(bytes, at + 10);
    tags.matrix = bigEndian16(bytes, at + 12);
    return tags;
}

/// The codes of the first ProRes frame header ('icpf', then the header
/// size, version, creator, width, height, flags and a reserved byte before
/// the three codes).
inline ColourTags proResHeaderOf(const std::string& file)
{
    const std::string bytes = fileBytes(file);
    const std::size_t at = bytes.find("icpf");
    ColourTags tags;
    if (at == std::string::npos || at + 21 > bytes.size())
        return tags;
    tags.primaries = std::uint8_t(bytes[at + 18]);
    tags.transfer = std::uint8_t(bytes[at + 19]);
    tags.matrix = std::uint8_t(bytes[at + 20]);
    return tags;
}

/// What the H.264 stream's own sequence header says: ffprobe's
/// color_primaries, color_transfer and color_space names of the raw
/// stream ("unknown" where it says nothing).
inline std::map<std::string, std::string> h264HeaderOf(const std::string& file)
{
    return probeFacts(commandOutput("ffmpeg -v error -i " + shellQuoted(file) +
                                    " -map 0:v:0 -c copy -f h264 - | ffprobe -v error -f h264 -i - "
                                    "-show_streams -of default=noprint_wrappers=1"));
}

} // namespace plexa::test
