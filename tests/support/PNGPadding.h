#pragma once

// Making a test picture large without changing what it shows.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

/// The PNG file at path grown by a private ancillary chunk of `extra` zero
/// bytes before its end chunk: readers skip the chunk, so the picture stays
/// valid while the file becomes large.
inline void padPNG(const std::string& path, std::size_t extra)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    if (bytes.size() < 12)
        return;
    std::string chunk = "prVt" + std::string(extra, '\0');
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : chunk) {
        crc ^= c;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    auto bigEndian = [](std::uint32_t v) {
        return std::string{char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
    };
    const std::string end = bytes.substr(bytes.size() - 12);
    bytes.resize(bytes.size() - 12);
    bytes += bigEndian(std::uint32_t(extra)) + chunk + bigEndian(crc) + end;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
