/*
 * Converts 128-bit hashes to and from 32-digit hexadecimal text, and computes the 128-bit and
 * 64-bit XXH3 digests of a block of bytes.
 */
#include <kernwell/KWHash128.h>
#include <kernwell/KWHash64.h>

#include <kernwell/KWException.h>
#include <kernwell/KWHexDigits.h>

#include <xxhash.h>

#include <cstdio>

// Text that does not parse becomes a default-constructed hash without any error; use fromString
// where the difference matters.
KWHash128::KWHash128(const KWString& text) : KWHash128(fromString(text).value_or(KWHash128())) {}

std::optional<KWHash128> KWHash128::fromString(std::string_view text)
{
    if (text.size() != 32)
        return std::nullopt;
    std::uint32_t words[4] = {0, 0, 0, 0};
    if (!KWHex::readWords128(text, words))
        return std::nullopt;
    return KWHash128(words[0], words[1], words[2], words[3]);
}

std::optional<KWHash128> KWHash128::fromString(const KWString& text)
{
    const std::string utf8 = text.toUTF8();
    return fromString(std::string_view(utf8));
}

std::optional<KWHash128> KWHash128::fromString(const char* text)
{
    if (text == nullptr)
        return std::nullopt;
    return fromString(std::string_view(text));
}

std::string KWHash128::getUTF8String() const
{
    char buffer[40];
    // Zero padding keeps each word at 8 digits, so 0x1F prints as 0000001F and the text has the 32
    // characters fromString demands.
    std::snprintf(buffer, sizeof buffer, "%08X%08X%08X%08X", w0, w1, w2, w3);
    return std::string(buffer);
}

KWString KWHash128::getString() const { return KWString(getUTF8String()); }

KWHash128 KWHashBytes(const void* data, std::size_t size)
{
    // Null is accepted with size 0 and gives the digest of empty input.
    if (data == nullptr && size != 0)
        throw_KWNullPointerException(false);
    // XXH3-128 (stable output since xxHash 0.8.0). The result is part of the
    // file format (freeze keys, cache file names): never change the digest.
    const XXH128_hash_t digest = XXH3_128bits(data, size);
    // The most significant half comes first: a high64 of 0x1122334455667788 gives w0 = 0x11223344
    // and w1 = 0x55667788.
    return KWHash128(static_cast<std::uint32_t>(digest.high64 >> 32),
                     static_cast<std::uint32_t>(digest.high64),
                     static_cast<std::uint32_t>(digest.low64 >> 32),
                     static_cast<std::uint32_t>(digest.low64));
}

std::uint64_t KWHashBytes64(const void* data, std::size_t size)
{
    if (data == nullptr && size != 0)
        throw_KWNullPointerException(false);
    // Names made from it are kept between runs: never change the digest.
    return XXH3_64bits(data, size);
}
