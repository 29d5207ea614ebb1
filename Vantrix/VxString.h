#pragma once

#include <Vantrix/VantrixExport.h>

#include <cstdarg>
#include <iosfwd>
#include <string>

class KWString;

/// The renderer's reference-counted string: the type of every name, printed
/// form and generated text of the shading library.
///
/// Its only member points at the characters, null for the empty string. The
/// characters end with a zero byte and are preceded, in the same heap block,
/// by three 32-bit integers: the reference count, the length and the capacity
/// of the character area. Copies share the block (the count changes
/// atomically); the characters of a shared block never change.
class VX_EXPORT VxString {
public:
    VxString() noexcept = default;
    VxString(const char* text); // NOLINT: implicit from literals by design
    VxString(const char* text, int length);
    VxString(const std::string& text); // NOLINT
    explicit VxString(const KWString& text);
    VxString(const VxString& other) noexcept;
    VxString(VxString&& other) noexcept : _chars(other._chars) { other._chars = nullptr; }
    ~VxString() { dec(); }

    VxString& operator=(const VxString& other) noexcept;
    VxString& operator=(VxString&& other) noexcept;
    /// Takes the characters of text; in place when this string holds its block
    /// alone and the block is large enough.
    VxString& operator=(const char* text);

    /// Drops one reference; the last one frees the block. Leaves the string empty.
    void dec() noexcept;

    /// The characters; "" for the empty string (never null).
    const char* c_str() const noexcept { return _chars ? _chars : ""; }
    int length() const noexcept;
    bool empty() const noexcept { return _chars == nullptr; }
    /// Reference count of the block (0 for the empty string).
    int refCount() const noexcept;
    int capacity() const noexcept;
    std::string str() const { return std::string(c_str(), static_cast<std::size_t>(length())); }

    /// Appends count characters of text (nothing for null text or count 0).
    void append(const char* text, int count);
    void append(const VxString& text) { append(text._chars, text.length()); }

    /// The prefix up to and including index i (the whole string when i is at
    /// or beyond the last index; empty for i < 0).
    VxString to(int i) const;
    VxString ltrim() const;
    VxString rtrim() const;
    VxString trim() const;
    bool startsWith(const char* prefix) const;

    /// printf formatting into a 2048-byte buffer; longer results are cut.
    static VxString format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    static VxString vformat(const char* fmt, va_list args);
    static VxString format(int value);
    static VxString format(short value);
    static VxString format(long value);
    static VxString format(float value);
    static VxString format(double value);
    /// "%lf" without trailing zeros and without a trailing ".".
    static VxString formatDouble(double value);

    /// @throws KWIllegalArgumentException "VxString.toLong: length zero" or
    ///         "VxString.toLong: failed"
    long toLong(int base) const;
    /// @throws KWIllegalArgumentException "VxString.toDouble: length zero" or
    ///         "VxString.toDouble: failed"
    double toDouble() const;

    friend VX_EXPORT bool operator==(const VxString& a, const VxString& b) noexcept;
    friend bool operator!=(const VxString& a, const VxString& b) noexcept { return !(a == b); }
    /// Byte-wise order as strcmp gives it, the empty string first.
    friend VX_EXPORT bool operator<(const VxString& a, const VxString& b) noexcept;
    friend VX_EXPORT VxString operator+(const VxString& a, const VxString& b);
    friend VX_EXPORT VxString operator+(const VxString& a, const char* b);
    friend VX_EXPORT VxString operator+(const VxString& a, char c);

private:
    static char* makeBlock(const char* text, int length);
    char* _chars = nullptr;
};

VX_EXPORT std::ostream& operator<<(std::ostream& out, const VxString& s);
