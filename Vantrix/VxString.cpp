/*
 * Implements a string whose characters sit right behind a small header in one malloc block, so a
 * single character pointer is its whole state. Text enters through makeBlock or append, which fill
 * a block that allocate hands over with one reference. Copies then only raise the count, and dec
 * lowers it and frees the block at zero. No block is ever made for zero characters, so a null
 * pointer and length 0 mean the same thing throughout.
 */
#include <Vantrix/VxString.h>

#include <kernwell/KWException.h>
#include <kernwell/KWString.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>

namespace {

struct Header {
    std::int32_t count;
    std::int32_t length;
    std::int32_t capacity;
};

// Steps back over the header from the first character. The pointer must be non-null and come from
// allocate, so callers test for null first.
Header* headerOf(char* chars)
{
    return reinterpret_cast<Header*>(chars) - 1;
}

// The capacity counts the closing zero byte. The characters are left unset and the length is 0;
// the caller must write the text, the zero and the real length.
char* allocate(int capacity)
{
    void* block = std::malloc(sizeof(Header) + static_cast<std::size_t>(capacity));
    if (!block)
        throw std::bad_alloc();
    Header* h = static_cast<Header*>(block);
    h->count = 1;
    h->length = 0;
    h->capacity = capacity;
    return reinterpret_cast<char*>(h + 1);
}

void addRef(char* chars)
{
    // Relaxed order is enough because the caller already holds a reference, so the block cannot be
    // freed meanwhile.
    if (chars)
        __atomic_fetch_add(&headerOf(chars)->count, 1, __ATOMIC_RELAXED);
}

} // namespace

char* VxString::makeBlock(const char* text, int length)
{
    if (!text || length <= 0)
        return nullptr;
    char* chars = allocate(length + 1);
    std::memcpy(chars, text, static_cast<std::size_t>(length));
    chars[length] = 0;
    headerOf(chars)->length = length;
    return chars;
}

VxString::VxString(const char* text) : _chars(text ? makeBlock(text, static_cast<int>(std::strlen(text))) : nullptr) {}

VxString::VxString(const char* text, int length) : _chars(makeBlock(text, length)) {}

VxString::VxString(const std::string& text) : _chars(makeBlock(text.data(), static_cast<int>(text.size()))) {}

VxString::VxString(const KWString& text)
{
    if (text.empty())
        return;
    // The buffer is owned here and makeBlock copies out of it, so it is freed on both paths,
    // including when the allocation throws.
    char* c = text.createCStr();
    try {
        _chars = makeBlock(c, static_cast<int>(std::strlen(c)));
    } catch (...) {
        std::free(c);
        throw;
    }
    std::free(c);
}

VxString::VxString(const VxString& other) noexcept : _chars(other._chars)
{
    addRef(_chars);
}

VxString& VxString::operator=(const VxString& other) noexcept
{
    // Taking the new reference before dropping the old one makes self-assignment work: a count of
    // 1 goes to 2 and back to 1, and the saved pointer restores what dec set to null.
    char* taken = other._chars;
    addRef(taken);
    dec();
    _chars = taken;
    return *this;
}

VxString& VxString::operator=(VxString&& other) noexcept
{
    // Without this test a self-move would drop the string's own reference and leave it empty.
    if (this != &other) {
        dec();
        _chars = other._chars;
        other._chars = nullptr;
    }
    return *this;
}

VxString& VxString::operator=(const char* text)
{
    if (text == _chars && text)
        return *this;
    if (!text || !*text) {
        dec();
        return *this;
    }
    int n = static_cast<int>(std::strlen(text));
    if (_chars) {
        Header* h = headerOf(_chars);
        // A count of 1 means no other string can see the write. Capacity must exceed n to leave
        // room for the zero byte: the block of "hello" has capacity 6, so it takes 5 new
        // characters but not 6.
        if (__atomic_load_n(&h->count, __ATOMIC_ACQUIRE) == 1 && h->capacity > n) {
            // The text may be a tail of this same block, hence memmove instead of memcpy.
            std::memmove(_chars, text, static_cast<std::size_t>(n));
            _chars[n] = 0;
            h->length = n;
            return *this;
        }
    }
    // Copied before dec, since text may point into the block about to be released.
    char* fresh = makeBlock(text, n);
    dec();
    _chars = fresh;
    return *this;
}

void VxString::dec() noexcept
{
    if (!_chars)
        return;
    Header* h = headerOf(_chars);
    // Acquire-release order makes the other owners' accesses to the block finish before the last
    // one frees it.
    if (__atomic_sub_fetch(&h->count, 1, __ATOMIC_ACQ_REL) == 0) {
        _chars[0] = 0;
        std::free(h);
    }
    _chars = nullptr;
}

int VxString::length() const noexcept
{
    return _chars ? headerOf(_chars)->length : 0;
}

int VxString::refCount() const noexcept
{
    return _chars ? __atomic_load_n(&headerOf(_chars)->count, __ATOMIC_ACQUIRE) : 0;
}

int VxString::capacity() const noexcept
{
    return _chars ? headerOf(_chars)->capacity : 0;
}

void VxString::append(const char* text, int count)
{
    if (!text || count <= 0)
        return;
    int old = length();
    int joined = old + count;
    // A new block holds both texts, so strings sharing the old block keep
    // their characters.
    char* fresh = allocate(joined + 1);
    if (old)
        std::memcpy(fresh, _chars, static_cast<std::size_t>(old));
    std::memcpy(fresh + old, text, static_cast<std::size_t>(count));
    fresh[joined] = 0;
    headerOf(fresh)->length = joined;
    // The old block goes only after both copies, so a string can be appended to itself: "ab"
    // becomes "abab".
    dec();
    _chars = fresh;
}

VxString VxString::to(int i) const
{
    if (i < 0 || !_chars)
        return VxString();
    // Nothing would be cut, so the block is shared instead of copied. For "hello", index 4 or more
    // lands here, while index 1 gives "he".
    if (i >= length() - 1)
        return *this;
    return VxString(_chars, i + 1);
}

VxString VxString::ltrim() const
{
    int n = length();
    int b = 0;
    while (b < n && std::isspace(static_cast<unsigned char>(_chars[b])))
        ++b;
    if (b == 0)
        return *this;
    // For text that is all white space the remaining length is 0, which yields the empty string.
    return VxString(_chars + b, n - b);
}

VxString VxString::rtrim() const
{
    int n = length();
    int e = n;
    while (e > 0 && std::isspace(static_cast<unsigned char>(_chars[e - 1])))
        --e;
    if (e == n)
        return *this;
    return VxString(_chars, e);
}

VxString VxString::trim() const
{
    return ltrim().rtrim();
}

bool VxString::startsWith(const char* prefix) const
{
    std::size_t n = std::strlen(prefix);
    // The length test comes first so that memcmp stays inside the characters. An empty prefix
    // matches every string.
    return static_cast<std::size_t>(length()) >= n && std::memcmp(c_str(), prefix, n) == 0;
}

VxString VxString::vformat(const char* fmt, va_list args)
{
    char buffer[2048];
    int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    if (n < 0)
        return VxString();
    // The length is taken from the buffer's zero byte, not from n, because n is the untruncated
    // length and can exceed the buffer.
    return VxString(buffer);
}

VxString VxString::format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    VxString s = vformat(fmt, args);
    va_end(args);
    return s;
}

VxString VxString::format(int value)
{
    return format("%d", value);
}

VxString VxString::format(short value)
{
    return format("%d", static_cast<int>(value));
}

VxString VxString::format(long value)
{
    return format("%ld", value);
}

VxString VxString::format(float value)
{
    return format("%g", static_cast<double>(value));
}

VxString VxString::format(double value)
{
    return format("%lg", value);
}

VxString VxString::formatDouble(double value)
{
    char buffer[2048];
    std::snprintf(buffer, sizeof buffer, "%lf", value);
    // Zeros are stripped only after a decimal point is found, and the point stops the loop: 2.5
    // prints as "2.500000" and ends as "2.5", 100 ends as "100".
    if (std::strchr(buffer, '.')) {
        std::size_t n = std::strlen(buffer);
        while (n > 0 && buffer[n - 1] == '0')
            buffer[--n] = 0;
        if (n > 0 && buffer[n - 1] == '.')
            buffer[--n] = 0;
    }
    return VxString(buffer);
}

long VxString::toLong(int base) const
{
    if (empty())
        throw KWIllegalArgumentException("VxString.toLong: length zero");
    char* end = nullptr;
    long v = std::strtol(_chars, &end, base);
    // No character was converted. Text after a valid number is accepted and ignored, so "12px" in
    // base 10 gives 12.
    if (end == _chars)
        throw KWIllegalArgumentException("VxString.toLong: failed");
    return v;
}

double VxString::toDouble() const
{
    if (empty())
        throw KWIllegalArgumentException("VxString.toDouble: length zero");
    char* end = nullptr;
    double v = std::strtod(_chars, &end);
    if (end == _chars)
        throw KWIllegalArgumentException("VxString.toDouble: failed");
    return v;
}

bool operator==(const VxString& a, const VxString& b) noexcept
{
    // Covers shared blocks and two empty strings. If just one pointer is null the strings differ,
    // since a block holds at least one character.
    if (a._chars == b._chars)
        return true;
    if (!a._chars || !b._chars)
        return false;
    int n = a.length();
    return n == b.length() && std::memcmp(a._chars, b._chars, static_cast<std::size_t>(n)) == 0;
}

bool operator<(const VxString& a, const VxString& b) noexcept
{
    return std::strcmp(a.c_str(), b.c_str()) < 0;
}

VxString operator+(const VxString& a, const VxString& b)
{
    VxString r(a.c_str(), a.length());
    r.append(b.c_str(), b.length());
    return r;
}

VxString operator+(const VxString& a, const char* b)
{
    VxString r(a.c_str(), a.length());
    if (b)
        r.append(b, static_cast<int>(std::strlen(b)));
    return r;
}

VxString operator+(const VxString& a, char c)
{
    VxString r(a.c_str(), a.length());
    // The explicit count of 1 is what lets a lone character without a zero byte be appended.
    r.append(&c, 1);
    return r;
}

std::ostream& operator<<(std::ostream& out, const VxString& s)
{
    // Unformatted output, so the stream's width and fill settings have no effect.
    return out.write(s.c_str(), s.length());
}
