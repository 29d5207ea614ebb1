#include <kernwell/KWHashWriteStream.h>

#include <kernwell/KWException.h>
#include <kernwell/KWString.h>
#include <kernwell/KWUUID.h>

#include <cmtime/CMTime.h>

#include <xxhash.h>

#include <bit>
#include <type_traits>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr std::uint8_t kElementStart = 0xFE;
constexpr std::uint8_t kElementEnd = 0xFF;

// Little-endian bytes of an integer, whatever the host order.
template <class T>
void putLE(std::uint8_t* out, T value)
{
    using U = std::make_unsigned_t<T>;
    U bits = static_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out[i] = static_cast<std::uint8_t>(bits & 0xFF);
        bits = static_cast<U>(bits >> 8);
    }
}

// A small encoder: one value (with its attribute code) goes to the digest in
// one update call.
class Bytes {
public:
    template <class T>
    Bytes& put(T value)
    {
        putLE(_data + _size, value);
        _size += sizeof(T);
        return *this;
    }
    Bytes& putByte(std::uint8_t value)
    {
        _data[_size++] = value;
        return *this;
    }
    const std::uint8_t* data() const { return _data; }
    std::size_t size() const { return _size; }

private:
    std::uint8_t _data[32];
    std::size_t _size = 0;
};

Bytes& putTime(Bytes& bytes, const CMTime& time)
{
    return bytes.put(std::int64_t(time.value)).put(std::int32_t(time.timescale)).put(std::uint32_t(time.flags));
}

Bytes& putWords(Bytes& bytes, std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, std::uint32_t w3)
{
    return bytes.put(w0).put(w1).put(w2).put(w3);
}

} // namespace

struct KWHashWriteStream::State {
    State() : xxh(XXH3_createState())
    {
        if (xxh == nullptr)
            KW_THROW(KWOutOfMemoryException, "cannot allocate a hash state");
    }
    ~State() { XXH3_freeState(xxh); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    XXH3_state_t* xxh;
    // Set by setHash until the next write.
    bool hasPreset = false;
    KWHash128 preset;
};

KWHashWriteStream::KWHashWriteStream() : _state(std::make_unique<State>())
{
    reset();
}

KWHashWriteStream::~KWHashWriteStream() = default;

bool KWHashWriteStream::isHashStream() const
{
    return true;
}

void KWHashWriteStream::reset()
{
    XXH3_128bits_reset(_state->xxh);
    _state->hasPreset = false;
}

void KWHashWriteStream::close() {}

KWHash128 KWHashWriteStream::getHash() const
{
    if (_state->hasPreset)
        return _state->preset;
    const XXH128_hash_t digest = XXH3_128bits_digest(_state->xxh);
    return KWHash128(static_cast<std::uint32_t>(digest.high64 >> 32), static_cast<std::uint32_t>(digest.high64),
                     static_cast<std::uint32_t>(digest.low64 >> 32), static_cast<std::uint32_t>(digest.low64));
}

void KWHashWriteStream::setHash(const KWHash128& hash)
{
    reset();
    Bytes bytes;
    putWords(bytes, hash.w0, hash.w1, hash.w2, hash.w3);
    feed(bytes.data(), bytes.size());
    _state->hasPreset = true;
    _state->preset = hash;
}

void KWHashWriteStream::feed(const void* data, std::size_t size)
{
    _state->hasPreset = false;
    if (size != 0)
        XXH3_128bits_update(_state->xxh, data, size);
}

void KWHashWriteStream::feedString(std::string_view utf8)
{
    if (utf8.size() > std::numeric_limits<std::uint32_t>::max())
        KW_THROW(KWIllegalArgumentException, "a string of 4 GiB or more cannot be hashed");
    Bytes length;
    length.put(static_cast<std::uint32_t>(utf8.size()));
    feed(length.data(), length.size());
    feed(utf8.data(), utf8.size());
}

void KWHashWriteStream::startElement(std::uint32_t tag)
{
    Bytes bytes;
    bytes.putByte(kElementStart).put(tag);
    feed(bytes.data(), bytes.size());
}

void KWHashWriteStream::endElement()
{
    feed(&kElementEnd, 1);
}

void KWHashWriteStream::writeBlankLine() {}

void KWHashWriteStream::writeValue(std::int32_t value)
{
    Bytes bytes;
    bytes.put(value);
    feed(bytes.data(), bytes.size());
}

void KWHashWriteStream::writeValue(std::uint32_t value)
{
    Bytes bytes;
    bytes.put(value);
    feed(bytes.data(), bytes.size());
}

void KWHashWriteStream::writeValue(std::uint64_t value)
{
    Bytes bytes;
    bytes.put(value);
    feed(bytes.data(), bytes.size());
}

void KWHashWriteStream::writeValue(std::int64_t value)
{
    Bytes bytes;
    bytes.put(value);
    feed(bytes.data(), bytes.size());
}

void KWHashWriteStream::writeValue(std::uint16_t value)
{
    Bytes bytes;
    bytes.put(value);
    feed(bytes.data(), bytes.size());
}

void KWHashWriteStream::writeValue(bool value)
{
    const std::uint8_t byte = value ? 1 : 0;
    feed(&byte, 1);
}

void KWHashWriteStream::writeValue(double value)
{
    writeValue(std::bit_cast<std::uint64_t>(value));
}

void KWHashWriteStream::writeValue(float value)
{
    writeValue(std::bit_cast<std::uint32_t>(value));
}

void KWHashWriteStream::writeValue(const CMTime& value)
{
    Bytes bytes;
    putTime(bytes, value);
    feed(bytes.data(), bytes.size());
}

void KWHashWriteStream::writeValue(const KWString& value)
{
    feedString(value.toUTF8());
}

void KWHashWriteStream::writeValue(const char* utf8)
{
    if (utf8 == nullptr)
        throw_KWNullPointerException(false);
    feedString(utf8);
}

void KWHashWriteStream::writeValue(const KWHash128& value)
{
    Bytes bytes;
    putWords(bytes, value.w0, value.w1, value.w2, value.w3);
    feed(bytes.data(), bytes.size());
}

void KWHashWriteStream::writeData(const void* data, std::size_t size)
{
    if (data == nullptr && size != 0)
        throw_KWNullPointerException(false);
    feed(data, size);
}

void KWHashWriteStream::writeValueText(std::string_view utf8)
{
    feedString(utf8);
}

void KWHashWriteStream::writeAttributeText(std::uint32_t code, std::string_view utf8)
{
    writeValue(code);
    feedString(utf8);
}

void KWHashWriteStream::writeAttribute(std::uint32_t code, const KWString& value)
{
    writeAttributeText(code, value.toUTF8());
}

void KWHashWriteStream::writeAttribute(std::uint32_t code, const char* utf8)
{
    if (utf8 == nullptr)
        throw_KWNullPointerException(false);
    writeAttributeText(code, utf8);
}

void KWHashWriteStream::writeAttribute(std::uint32_t code, std::uint32_t value)
{
    Bytes bytes;
    bytes.put(code).put(value);
    feed(bytes.data(), bytes.size());
}

void KWHashWriteStream::writeAttribute(std::uint32_t code, std::int32_t value)
{
    Bytes bytes;
    bytes.put(code).put(value);
    feed(bytes.data(), bytes.size());
}

void KWHashWriteStream::writeAttribute(std::uint32_t code, std::uint64_t value)
{
    Bytes bytes;
    bytes.put(code).put(value);
    feed(bytes.data(), bytes.size());
}

void KWHashWriteStream::writeAttribute(std::uint32_t code, bool value)
{
    Bytes bytes;
    bytes.put(code).putByte(value ? 1 : 0);
    feed(bytes.data(), bytes.size());
}

void KWHashWriteStream::writeAttribute(std::uint32_t code, double value)
{
    writeAttribute(code, std::bit_cast<std::uint64_t>(value));
}

void KWHashWriteStream::writeAttribute(std::uint32_t code, float value)
{
    writeAttribute(code, std::bit_cast<std::uint32_t>(value));
}

void KWHashWriteStream::writeAttribute(std::uint32_t code, const CMTime& value)
{
    Bytes bytes;
    bytes.put(code);
    putTime(bytes, value);
    feed(bytes.data(), bytes.size());
}

void KWHashWriteStream::writeAttribute(std::uint32_t code, const KWUUID& value)
{
    Bytes bytes;
    bytes.put(code);
    putWords(bytes, value.w0, value.w1, value.w2, value.w3);
    feed(bytes.data(), bytes.size());
}
