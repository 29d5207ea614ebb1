#pragma once

// MD5 (RFC 1321), for digests that name content (colour spaces in cache
// keys, program texts). Not for anything security related.

#include <array>
#include <cstddef>
#include <cstdint>

#include <kernwell/KernwellExport.h>

class KW_EXPORT KWMD5 {
public:
    using Digest = std::array<std::uint8_t, 16>;

    KWMD5();

    void update(const void* data, std::size_t size);
    /// The digest of everything given so far. The object must not be updated
    /// afterwards.
    Digest finish();

    /// The digest of one block of bytes.
    static Digest of(const void* data, std::size_t size);

private:
    void transform(const std::uint8_t block[64]);

    std::uint32_t _state[4];
    std::uint64_t _length = 0; // bytes given so far
    std::uint8_t _buffer[64];
    std::size_t _buffered = 0;
};
