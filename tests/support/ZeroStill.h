#pragma once

// A PNG file of transparent black pixels, compressed to a sliver of its
// decoded size (about a megabyte for 16384 x 16384, a gigabyte once decoded
// whole): the large still the memory tests render. Written here, never
// checked in. Tests that include it link zlib.

#include <zlib.h>

#include <cstdint>
#include <vector>

namespace plexa::test {

namespace zerostill_detail {

inline void appendBE32(std::vector<unsigned char>& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(v >> shift));
}

inline void appendChunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& body)
{
    appendBE32(out, static_cast<std::uint32_t>(body.size()));
    std::vector<unsigned char> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    appendBE32(out, static_cast<std::uint32_t>(crc32(0L, typed.data(), static_cast<uInt>(typed.size()))));
}

} // namespace zerostill_detail

/// An 8-bit RGBA PNG of width x height zero pixels, its rows compressed one
/// at a time (only one row is ever held uncompressed).
inline std::vector<unsigned char> zeroPNG(std::uint32_t width, std::uint32_t height)
{
    using namespace zerostill_detail;
    z_stream stream{};
    deflateInit(&stream, 9);
    std::vector<unsigned char> row(1 + std::size_t(width) * 4, 0);
    std::vector<unsigned char> packed, buffer(1 << 16);
    for (std::uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        stream.next_in = last ? nullptr : row.data();
        stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
        int status = Z_OK;
        do {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            packed.insert(packed.end(), buffer.data(), buffer.data() + (buffer.size() - stream.avail_out));
        } while (status == Z_OK && (stream.avail_out == 0 || last));
    }
    deflateEnd(&stream);
    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<unsigned char> header;
    appendBE32(header, width);
    appendBE32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", {});
    return png;
}

/// The same, side x side.
inline std::vector<unsigned char> zeroPNG(std::uint32_t side) { return zeroPNG(side, side); }

} // namespace plexa::test
