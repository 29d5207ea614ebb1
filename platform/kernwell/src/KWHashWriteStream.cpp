/*
 * Gathers serialized values in a byte buffer and answers the XXH3-128 digest of those bytes. Input
 * that has never been flushed is hashed from the buffer in one call; after a flush, a State
 * carries the running digest and getHash finishes from there. Both ways give the same result for
 * the same bytes, so where flushes fall does not matter. setHash instead makes the stream answer a
 * given hash until more is written.
 */
#include <kernwell/KWHashWriteStream.h>

#include <kernwell/KWException.h>
#include <kernwell/KWString.h>
#include <kernwell/KWUUID.h>

#include <xxhash.h>

#include <algorithm>
#include <limits>
#include <string>

// The digest's streaming state, made when the input outgrows the buffer.
struct KWHashWriteStream::State {
    State() : xxh(XXH3_createState())
    {
        // Failing here lets the other methods use xxh without a null check.
        if (xxh == nullptr)
            KW_THROW(KWOutOfMemoryException, "cannot allocate a hash state");
    }
    ~State() { XXH3_freeState(xxh); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    XXH3_state_t* xxh;
    // The state holds bytes written since the last reset.
    bool streaming = false;
};

namespace {

KWHash128 toHash128(const XXH128_hash_t& digest)
{
    return KWHash128(static_cast<std::uint32_t>(digest.high64 >> 32), static_cast<std::uint32_t>(digest.high64),
                     static_cast<std::uint32_t>(digest.low64 >> 32), static_cast<std::uint32_t>(digest.low64));
}

// The four 32-bit words that setHash writes.
constexpr std::size_t kPresetSize = 16;

}  // namespace

KWHashWriteStream::KWHashWriteStream()
    : KWSerializerWriteStream(this), _cursor(_buffer), _bufferEnd(_buffer + kBufferSize)
{
}

KWHashWriteStream::~KWHashWriteStream() = default;

bool KWHashWriteStream::isHashStream() const
{
    return true;
}

void KWHashWriteStream::reset()
{
    _cursor = _buffer;
    // The State is kept for reuse and only marked idle; the next flush restarts its digest.
    if (_state)
        _state->streaming = false;
    _hasPreset = false;
}

void KWHashWriteStream::close() {}

void KWHashWriteStream::flush() const
{
    // This changes the state and the cursor although the method is const, so getHash must not run
    // on one stream from two threads at once.
    if (!_state)
        _state = std::make_unique<State>();
    if (!_state->streaming) {
        XXH3_128bits_reset(_state->xxh);
        _state->streaming = true;
    }
    if (_cursor != _buffer) {
        XXH3_128bits_update(_state->xxh, _buffer, static_cast<std::size_t>(_cursor - _buffer));
        _cursor = _buffer;
    }
}

void KWHashWriteStream::feedDirect(const void* data, std::size_t size)
{
    // Buffered bytes come earlier in the input, so they must go in first. This also makes sure
    // that _state exists.
    flush();
    XXH3_128bits_update(_state->xxh, data, size);
}

KWHash128 KWHashWriteStream::getHash() const
{
    const bool streaming = _state && _state->streaming;
    const auto gathered = static_cast<std::size_t>(_cursor - _buffer);
    // The preset holds only while its own 16 bytes are all there is. Write a 17-byte hash value
    // after it and the 33 bytes are digested instead, with the preset as their prefix.
    if (_hasPreset && !streaming && gathered == kPresetSize)
        return _preset;
    if (!streaming)
        return toHash128(XXH3_128bits(_buffer, gathered));
    flush();
    // Taking the digest leaves the running state as it was, so writing may go on afterwards.
    return toHash128(XXH3_128bits_digest(_state->xxh));
}

void KWHashWriteStream::setHash(const KWHash128& hash)
{
    reset();
    // Has to follow reset(), which clears the preset and rewinds the cursor.
    std::uint8_t* p = room(kPresetSize);
    p = put(p, hash.w0);
    p = put(p, hash.w1);
    p = put(p, hash.w2);
    _cursor = put(p, hash.w3);
    _hasPreset = true;
    _preset = hash;
}

void KWHashWriteStream::putLongString(const std::uint32_t* code, std::string_view utf8)
{
    // The length is stored in 32 bits; a larger one would be cut short.
    if (utf8.size() > std::numeric_limits<std::uint32_t>::max())
        KW_THROW(KWIllegalArgumentException, "a string of 4 GiB or more cannot be hashed");
    // At most 4 bytes of code, 1 of tag and 4 of length.
    std::uint8_t* p = room(9);
    if (code != nullptr)
        p = put(p, *code);
    *p = 0x09;
    _cursor = put(p + 1, static_cast<std::uint32_t>(utf8.size()));
    feedDirect(utf8.data(), utf8.size());
}

void KWHashWriteStream::putString(const std::uint32_t* code, const KWString& text)
{
    // ASCII text is its own UTF-8: hashed from the UTF-16 units without a
    // conversion. Anything else goes through the conversion of toUTF8, so
    // that the bytes are the same whatever the text holds.
    const std::u16string& units = text.utf16();
    const std::size_t n = units.size();
    if (n < kDirectSize) {
        // Any bit at 0x80 or above in any unit survives the OR, so one comparison covers the whole
        // string: a single 0xE9 sends it to the conversion.
        char16_t any = 0;
        for (char16_t c : units)
            any |= c;
        if (any < 0x80) {
            std::uint8_t* p = room(9 + n);
            if (code != nullptr)
                p = put(p, *code);
            *p = 0x09;
            // The length keeps neighbouring strings apart: "ab" then "c" gives other bytes than
            // "a" then "bc".
            p = put(p + 1, static_cast<std::uint32_t>(n));
            for (std::size_t i = 0; i < n; ++i)
                p[i] = static_cast<std::uint8_t>(units[i]);
            _cursor = p + n;
            return;
        }
    }
    // The temporary from toUTF8 lives until this call returns, so the view stays valid.
    putString(code, std::string_view(text.toUTF8()));
}

void KWHashWriteStream::writeValue(const KWHash128& value)
{
    // One tag byte and 16 bytes of value. The tag differs from that of KWUUID, so equal words of
    // the two types are written as different bytes.
    std::uint8_t* p = room(17);
    *p = 0x0B;
    p = put(p + 1, value.w0);
    p = put(p, value.w1);
    p = put(p, value.w2);
    _cursor = put(p, value.w3);
}

void KWHashWriteStream::writeValue(const KWUUID& value)
{
    std::uint8_t* p = room(17);
    *p = 0x0C;
    p = put(p + 1, value.w0);
    p = put(p, value.w1);
    p = put(p, value.w2);
    _cursor = put(p, value.w3);
}

void KWHashWriteStream::writeValue(const KWString& value)
{
    putString(nullptr, value);
}

void KWHashWriteStream::writeValue(const char* utf8)
{
    if (utf8 == nullptr)
        throw_KWNullPointerException(false);
    putString(nullptr, std::string_view(utf8));
}

// Adds raw bytes with neither tag nor length: writing "ab" and then "c" hashes the same as "abc".
void KWHashWriteStream::writeData(const void* data, std::size_t size)
{
    if (data == nullptr && size != 0)
        throw_KWNullPointerException(false);
    // Even an empty write ends a preset hash.
    _hasPreset = false;
    // Through the buffer, so that the digest takes whole buffers: it is
    // slower on the short pieces that feeding long data directly would leave
    // between them (the writes around the data).
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size != 0) {
        std::size_t n = static_cast<std::size_t>(_bufferEnd - _cursor);
        // Flushes only when more bytes are waiting, so input that exactly fills the buffer can
        // still be hashed in one call.
        if (n == 0) {
            flush();
            n = kBufferSize;
        }
        n = std::min(n, size);
        std::memcpy(_cursor, bytes, n);
        _cursor += n;
        bytes += n;
        size -= n;
    }
}

void KWHashWriteStream::writeAttribute(std::uint32_t code, const KWString& value)
{
    putString(&code, value);
}

void KWHashWriteStream::writeAttribute(std::uint32_t code, const char* utf8)
{
    if (utf8 == nullptr)
        throw_KWNullPointerException(false);
    putString(&code, std::string_view(utf8));
}

void KWHashWriteStream::writeAttribute(std::uint32_t code, const KWUUID& value)
{
    std::uint8_t* p = room(21);
    p = put(p, code);
    *p = 0x0C;
    p = put(p + 1, value.w0);
    p = put(p, value.w1);
    p = put(p, value.w2);
    _cursor = put(p, value.w3);
}
