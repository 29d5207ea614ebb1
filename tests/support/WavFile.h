#pragma once

// A 16-bit PCM WAV file of interleaved samples, written by hand (no codec
// library): the sound fixtures of the tests that build their own.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace plexa::test {

inline void writeWav(const std::string& path, std::uint32_t rate, std::uint16_t channels,
                     const std::vector<std::int16_t>& s)
{
    std::ofstream out(path, std::ios::binary);
    const auto u32 = [&out](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&out](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const std::uint32_t bytes = static_cast<std::uint32_t>(s.size() * 2);
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * channels * 2);
    u16(static_cast<std::uint16_t>(channels * 2));
    u16(16);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char*>(s.data()), bytes);
}

} // namespace plexa::test
