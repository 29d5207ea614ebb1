#pragma once

#include <kernwell/KWString.h>
#include <kernwell/KernwellExport.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// A 128-bit hash, the key of image, glyph and environment-map caches, held
/// as four unsigned 32-bit words. Read as a number, w0 is the most
/// significant word and w3 the least, so KWHash128(0, 0, 0, n) is n.
///
/// All zero means "not computed" (a default-constructed hash is zero).
///
/// `+=` is 128-bit addition with carry (so sums do not depend on the order of
/// their terms); it combines hashes, it does not re-hash.
class KW_EXPORT KWHash128 {
public:
    constexpr KWHash128() = default;
    constexpr KWHash128(std::uint32_t word0, std::uint32_t word1, std::uint32_t word2,
                        std::uint32_t word3)
        : w0(word0), w1(word1), w2(word2), w3(word3)
    {
    }
    /// Reads the text form of getString; malformed text gives zero ("not
    /// computed"), so a damaged stored hash is simply recomputed. Use
    /// fromString where the two must be told apart.
    explicit KWHash128(const KWString& text);

    /// The hash written as getString writes it (32 hexadecimal digits, either
    /// case), or nothing for any other text. Never throws.
    static std::optional<KWHash128> fromString(std::string_view text);
    static std::optional<KWHash128> fromString(const KWString& text);
    static std::optional<KWHash128> fromString(const char* text);

    /// 32 upper-case hexadecimal digits, w0 first: distinct for distinct
    /// hashes, and made only of letters and digits, so it serves as an
    /// identifier in generated text. Stored in files: frozen.
    KWString getString() const;
    std::string getUTF8String() const;

    constexpr bool isZero() const { return (w0 | w1 | w2 | w3) == 0; }

    constexpr KWHash128& operator+=(const KWHash128& other)
    {
        std::uint64_t sum = std::uint64_t(w3) + other.w3;
        w3 = static_cast<std::uint32_t>(sum);
        sum = (sum >> 32) + w2 + other.w2;
        w2 = static_cast<std::uint32_t>(sum);
        sum = (sum >> 32) + w1 + other.w1;
        w1 = static_cast<std::uint32_t>(sum);
        sum = (sum >> 32) + w0 + other.w0;
        w0 = static_cast<std::uint32_t>(sum);
        return *this;
    }
    friend constexpr KWHash128 operator+(KWHash128 a, const KWHash128& b) { return a += b; }

    friend constexpr bool operator==(const KWHash128& a, const KWHash128& b)
    {
        return a.w0 == b.w0 && a.w1 == b.w1 && a.w2 == b.w2 && a.w3 == b.w3;
    }
    friend constexpr bool operator!=(const KWHash128& a, const KWHash128& b) { return !(a == b); }
    /// Numeric order (w0 first).
    friend constexpr bool operator<(const KWHash128& a, const KWHash128& b)
    {
        if (a.w0 != b.w0)
            return a.w0 < b.w0;
        if (a.w1 != b.w1)
            return a.w1 < b.w1;
        if (a.w2 != b.w2)
            return a.w2 < b.w2;
        return a.w3 < b.w3;
    }

    /// For unordered containers; the words are already well mixed.
    constexpr std::size_t hash() const
    {
        return static_cast<std::size_t>((std::uint64_t(w0) << 32 | w1) ^ (std::uint64_t(w2) << 32 | w3));
    }

    std::uint32_t w0 = 0;
    std::uint32_t w1 = 0;
    std::uint32_t w2 = 0;
    std::uint32_t w3 = 0;
};

/// The XXH3 128-bit digest of size bytes at data, as a KWHash128 whose number
/// is the digest's (high 64 bits in w0 and w1). Hashes reach files, so the
/// digest is frozen. data may be null only when size is 0; otherwise a null
/// data throws KWNullPointerException.
KW_EXPORT KWHash128 KWHashBytes(const void* data, std::size_t size);

template <>
struct std::hash<KWHash128> {
    std::size_t operator()(const KWHash128& h) const noexcept { return h.hash(); }
};
