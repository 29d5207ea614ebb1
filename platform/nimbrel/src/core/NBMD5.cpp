/*
 * Pads a copy of the input to whole 64-byte blocks, folds each block into four 32-bit words
 * through 64 steps, and writes those words low byte first as the 16-byte digest. Nothing is kept
 * between calls, so threads can call it at once.
 */
#include "NBMD5.h"

#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t kMD5K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kMD5S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9,  14, 20, 5, 9,
                           14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                           4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// Needs c from 1 to 31, since a 32-bit shift by 32 is undefined; the counts in kMD5S run from 4 to
// 23.
std::uint32_t md5Rotl(std::uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

} // namespace

std::array<std::uint8_t, 16> nbMD5(std::string_view data)
{
    std::vector<std::uint8_t> msg(data.begin(), data.end());
    const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
    msg.push_back(0x80);
    // Stops 8 bytes short of a block to leave room for the length. A 3-byte input becomes 4 with
    // the marker, then 56, then 64; a 56-byte input has no room left and grows to 128, two blocks.
    while (msg.size() % 64 != 56)
        msg.push_back(0);
    // The length in bits, not bytes, low byte first: a 3-byte input writes 24 and seven zeros.
    for (int i = 0; i < 8; ++i)
        msg.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    std::uint32_t a0 = 0x67452301, b0 = 0xefcdab89, c0 = 0x98badcfe, d0 = 0x10325476;
    for (std::size_t off = 0; off < msg.size(); off += 64) {
        std::uint32_t m[16];
        for (int i = 0; i < 16; ++i)
            m[i] = static_cast<std::uint32_t>(msg[off + 4 * i]) | (static_cast<std::uint32_t>(msg[off + 4 * i + 1]) << 8) |
                   (static_cast<std::uint32_t>(msg[off + 4 * i + 2]) << 16) |
                   (static_cast<std::uint32_t>(msg[off + 4 * i + 3]) << 24);
        std::uint32_t a = a0, b = b0, c = c0, d = d0;
        // Each group of 16 steps has its own mixing function and reads all 16 words of the block
        // in its own order; step 16 takes word 1, step 17 word 6.
        for (int i = 0; i < 64; ++i) {
            std::uint32_t f;
            int g;
            if (i < 16) {
                f = (b & c) | (~b & d);
                g = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
            }
            // Must be summed before a is overwritten below. The additions rely on unsigned
            // arithmetic wrapping at 32 bits.
            f = f + a + kMD5K[i] + m[g];
            a = d;
            d = c;
            c = b;
            b = b + md5Rotl(f, kMD5S[i]);
        }
        // The block's result is added to the state it started from, which carries every earlier
        // block into the next.
        a0 += a;
        b0 += b;
        c0 += c;
        d0 += d;
    }
    std::array<std::uint8_t, 16> out{};
    const std::uint32_t words[4] = {a0, b0, c0, d0};
    for (int w = 0; w < 4; ++w)
        for (int i = 0; i < 4; ++i)
            out[static_cast<std::size_t>(4 * w + i)] = static_cast<std::uint8_t>(words[w] >> (8 * i));
    return out;
}
