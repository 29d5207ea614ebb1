/*
 * Computes MD5 digests, in one call or piece by piece. update collects input in a 64-byte buffer
 * and runs transform on each full block, which folds it into the four state words. finish appends
 * the padding through update as well, then writes the state out as bytes. Since that changes the
 * state, an object yields one digest and is then spent.
 */
#include <kernwell/KWMD5.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

constexpr int kShift[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};

std::uint32_t rotateLeft(std::uint32_t x, int n)
{
    // n must lie in 1 to 31, as a shift by 32 is undefined; kShift holds 4 to 23.
    return (x << n) | (x >> (32 - n));
}

} // namespace

KWMD5::KWMD5() : _state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, _buffer{} {}

void KWMD5::transform(const std::uint8_t block[64])
{
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        // Assembled byte by byte, so host byte order and alignment do not matter: 01 02 03 04
        // becomes 0x04030201.
        m[i] = std::uint32_t(block[4 * i]) | std::uint32_t(block[4 * i + 1]) << 8
            | std::uint32_t(block[4 * i + 2]) << 16 | std::uint32_t(block[4 * i + 3]) << 24;
    }
    std::uint32_t a = _state[0], b = _state[1], c = _state[2], d = _state[3];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // Each round visits all 16 words in its own order; here i = 16, 17, 18 read words 1,
            // 6, 11.
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        const std::uint32_t next = b + rotateLeft(a + f + kSine[i] + m[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    _state[0] += a;
    _state[1] += b;
    _state[2] += c;
    _state[3] += d;
}

void KWMD5::update(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    _length += size;
    while (size > 0) {
        // Takes what still fits in the block: with 60 bytes buffered and 10 given, 4 complete the
        // block and 6 start the next.
        const std::size_t take = std::min<std::size_t>(size, 64 - _buffered);
        std::memcpy(_buffer + _buffered, bytes, take);
        _buffered += take;
        bytes += take;
        size -= take;
        if (_buffered == 64) {
            transform(_buffer);
            _buffered = 0;
        }
    }
}

KWMD5::Digest KWMD5::finish()
{
    // Taken before padding, because update also adds the padding bytes to _length.
    const std::uint64_t bitLength = _length * 8;
    const std::uint8_t one = 0x80;
    update(&one, 1);
    const std::uint8_t zero = 0;
    // Stops 8 bytes short of a full block to leave room for the length. A 3-byte message gets 0x80
    // and 52 zeros; a 60-byte one fills its block and pads through a second.
    while (_buffered != 56)
        update(&zero, 1);
    std::uint8_t lengthBytes[8];
    for (int i = 0; i < 8; ++i)
        lengthBytes[i] = static_cast<std::uint8_t>(bitLength >> (8 * i));
    // These 8 bytes complete the block, so update runs the last transform before the state is
    // read.
    update(lengthBytes, 8);

    Digest digest;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<std::uint8_t>(_state[i] >> (8 * j));
    }
    return digest;
}

KWMD5::Digest KWMD5::of(const void* data, std::size_t size)
{
    KWMD5 md5;
    md5.update(data, size);
    return md5.finish();
}
