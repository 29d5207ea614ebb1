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

// The byte in front of every typed value: the same number written as two
// types must hash apart.
enum TypeTag : std::uint8_t {
    kTagInt32 = 0x01,
    kTagUInt32 = 0x02,
    kTagInt64 = 0x03,
    kTagUInt64 = 0x04,
    kTagUInt16 = 0x05,
    kTagBool = 0x06,
    kTagFloat = 0x07,
    kTagDouble = 0x08,
    kTagString = 0x09,
    kTagTime = 0x0A,
    kTagHash = 0x0B,
    kTagUUID = 0x0C,
};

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
        static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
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
    // Largest record: attribute code, type byte, 16 bytes of time or words.
    std::uint8_t _data[32];
    std::size_t _size = 0;
};

Bytes& putWords(Bytes& bytes, std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, std::uint32_t w3)
{
    return bytes.put(w0).put(w1).put(w2).put(w3);
}

// Typed values: the type byte, then the value's fixed-width bytes.
Bytes& putTyped(Bytes& bytes, std::int32_t value) { return bytes.putByte(kTagInt32).put(value); }
Bytes& putTyped(Bytes& bytes, std::uint32_t value) { return bytes.putByte(kTagUInt32).put(value); }
Bytes& putTyped(Bytes& bytes, std::int64_t value) { return bytes.putByte(kTagInt64).put(value); }
Bytes& putTyped(Bytes& bytes, std::uint64_t value) { return bytes.putByte(kTagUInt64).put(value); }
Bytes& putTyped(Bytes& bytes, std::uint16_t value) { return bytes.putByte(kTagUInt16).put(value); }
Bytes& putTyped(Bytes& bytes, bool value) { return bytes.putByte(kTagBool).putByte(value ? 1 : 0); }

Bytes& putTyped(Bytes& bytes, float value)
{
    return bytes.putByte(kTagFloat).put(std::bit_cast<std::uint32_t>(value));
}

Bytes& putTyped(Bytes& bytes, double value)
{
    return bytes.putByte(kTagDouble).put(std::bit_cast<std::uint64_t>(value));
}

Bytes& putTyped(Bytes& bytes, const CMTime& time)
{
    return bytes.putByte(kTagTime)
        .put(std::int64_t(time.value))
        .put(std::int32_t(time.timescale))
        .put(std::uint32_t(time.flags));
}

Bytes& putTyped(Bytes& bytes, const KWHash128& value)
{
    return putWords(bytes.putByte(kTagHash), value.w0, value.w1, value.w2, value.w3);
}

Bytes& putTyped(Bytes& bytes, const KWUUID& value)
{
    return putWords(bytes.putByte(kTagUUID), value.w0, value.w1, value.w2, value.w3);
}

template <class T>
Bytes encode(const T& value)
{
    Bytes bytes;
    putTyped(bytes, value);
    return bytes;
}

// An attribute: its code, then its typed value.
template <class T>
Bytes encode(std::uint32_t code, const T& value)
{
    Bytes bytes;
    bytes.put(code);
    putTyped(bytes, value);
    return bytes;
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

void KWHashWriteStream::feedString(const std::uint32_t* code, std::string_view utf8)
{
    if (utf8.size() > std::numeric_limits<std::uint32_t>::max())
        KW_THROW(KWIllegalArgumentException, "a string of 4 GiB or more cannot be hashed");
    Bytes head;
    if (code != nullptr)
        head.put(*code);
    head.putByte(kTagString).put(static_cast<std::uint32_t>(utf8.size()));
    feed(head.data(), head.size());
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
    const Bytes bytes = encode(value);
    feed(bytes.data(), bytes.size());
}

void KWHashWriteStream::writeValue(std::uint32_t value)
{
    const Bytes bytes = encode(value);
    feed(bytes.data(), bytes.size());
}

void KWHashWriteStream::writeValue(std::uint64_t value)
{
    const Bytes bytes = encode(value);
    feed(bytes.data(), bytes.size());
}

void KWHashWriteStream::writeValue(std::int64_t value)
{
    const Bytes bytes = encode(value);
    feed(bytes.data(), bytes.size());
}

void KWHashWriteStream::writeValue(std::uint16_t value)
{
    const Bytes bytes = encode(value);
    feed(bytes.data(), bytes.size());
}

void KWHashWriteStream::writeValue(bool value)
{
    const Bytes bytes = encode(value);
    feed(bytes.data(), bytes.size());
}

void KWHashWriteStream::writeValue(double value)
{
    const Bytes bytes = encode(value);
    feed(bytes.data(), bytes.size());
}

void KWHashWriteStream::writeValue(float value)
{
    const Bytes bytes = encode(value);
    feed(bytes.data(), bytes.size());
}

void KWHashWriteStream::writeValue(const CMTime& value)
{
    const Bytes bytes = encode(value);
    feed(bytes.data(), bytes.size());
}

void KWHashWriteStream::writeValue(const KWHash128& value)
{
    const Bytes bytes = encode(value);
    feed(bytes.data(), bytes.size());
}

void KWHashWriteStream::writeValue(const KWUUID& value)
{
    const Bytes bytes = encode(value);
    feed(bytes.data(), bytes.size());
}

void KWHashWriteStream::writeValue(const KWString& value)
{
    writeValueText(value.toUTF8());
}

void KWHashWriteStream::writeValue(const char* utf8)
{
    if (utf8 == nullptr)
        throw_KWNullPointerException(false);
    writeValueText(utf8);
}

void KWHashWriteStream::writeData(const void* data, std::size_t size)
{
    if (data == nullptr && size != 0)
        throw_KWNullPointerException(false);
    feed(data, size);
}

void KWHashWriteStream::writeValueText(std::string_view utf8)
{
    feedString(nullptr, utf8);
}

void KWHashWriteStream::writeAttributeText(std::uint32_t code, std::string_view utf8)
{
    feedString(&code, utf8);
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
    const Bytes bytes = encode(code, value);
    feed(bytes.data(), bytes.size());
}

void KWHashWriteStream::writeAttribute(std::uint32_t code, std::int32_t value)
{
    const Bytes bytes = encode(code, value);
    feed(bytes.data(), bytes.size());
}

void KWHashWriteStream::writeAttribute(std::uint32_t code, std::uint64_t value)
{
    const Bytes bytes = encode(code, value);
    feed(bytes.data(), bytes.size());
}

void KWHashWriteStream::writeAttribute(std::uint32_t code, bool value)
{
    const Bytes bytes = encode(code, value);
    feed(bytes.data(), bytes.size());
}

void KWHashWriteStream::writeAttribute(std::uint32_t code, double value)
{
    const Bytes bytes = encode(code, value);
    feed(bytes.data(), bytes.size());
}

void KWHashWriteStream::writeAttribute(std::uint32_t code, float value)
{
    const Bytes bytes = encode(code, value);
    feed(bytes.data(), bytes.size());
}

void KWHashWriteStream::writeAttribute(std::uint32_t code, const CMTime& value)
{
    const Bytes bytes = encode(code, value);
    feed(bytes.data(), bytes.size());
}

void KWHashWriteStream::writeAttribute(std::uint32_t code, const KWUUID& value)
{
    const Bytes bytes = encode(code, value);
    feed(bytes.data(), bytes.size());
}
