#pragma once

#include <kernwell/KWHash128.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KernwellExport.h>

#include <cmtime/CMTime.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>

/// A write stream that stores nothing and folds everything written into a
/// 128-bit hash (`isHashStream` answers true).
///
/// Hashes made here reach files (freeze keys, cache file names), so the
/// digest and the encoding below are file format, frozen: never change them.
///
/// Digest: XXH3-128 over the bytes of the encoding, read into a KWHash128 as
/// KWHashBytes does (high 64 bits in w0 and w1), so that
/// getHash() == KWHashBytes(encoding) for everything written since `reset`.
///
/// Encoding, in write order. Integers are fixed width, little-endian.
/// Every typed value (writeValue, and the value of each attribute) starts
/// with one type byte, so the same number written as two types hashes apart:
/// - 0x01 int32: 4 bytes;
/// - 0x02 uint32: 4 bytes;
/// - 0x03 int64: 8 bytes;
/// - 0x04 uint64: 8 bytes;
/// - 0x05 uint16: 2 bytes;
/// - 0x06 bool: 1 byte, 0 or 1;
/// - 0x07 float: its IEEE-754 bits as uint32;
/// - 0x08 double: its IEEE-754 bits as uint64;
/// - 0x09 string (KWString and C strings alike): uint32 byte count of the
///   UTF-8 text, then the bytes (no terminator);
/// - 0x0A CMTime: value (int64), timescale (int32), flags (uint32); the
///   epoch is left out;
/// - 0x0B KWHash128: w0, w1, w2, w3 as uint32 each;
/// - 0x0C KWUUID: w0, w1, w2, w3 as uint32 each.
/// Untyped parts:
/// - writeData: the bytes as given, with no type byte;
/// - element start: the byte 0xFE, then the tag (uint32);
/// - element end: the byte 0xFF;
/// - attribute: the code (uint32, no type byte), then the typed value;
/// - blank lines and scopes: nothing.
///
/// setHash(h) restarts the stream at h: getHash answers h until something
/// more is written, and from then on the hash of h's raw words (w0..w3 as
/// uint32, 16 bytes, no type byte) followed by what was written after it.
///
/// Tags and codes are hashed as numbers; no scope is needed and none is
/// consulted, so writers may leave scopes out when they write to a hash
/// stream.
///
/// Speed: the encoding is gathered in a buffer inside the stream and handed
/// to the digest in large pieces; what fits in the buffer is digested in one
/// call at getHash, and the digest's state is made only for longer input.
/// The common writes are defined here, so code that holds the stream as a
/// KWHashWriteStream (KWSerializerWriteStream::asHashWriteStream) writes
/// without virtual calls. The class is final so that those calls are always
/// the ones documented here. Like every write stream, a hash stream serves
/// one thread at a time, getHash included (it may hand gathered bytes on).
class KW_EXPORT KWHashWriteStream final : public KWSerializerWriteStream {
public:
    /// Bytes gathered before they go to the digest.
    static constexpr std::size_t kBufferSize = 8192;

    KWHashWriteStream();
    ~KWHashWriteStream() override;

    bool isHashStream() const override;
    /// Starts over: the hash of nothing.
    void reset() override;
    /// Nothing to release; the hash stays readable and writing may go on.
    void close() override;

    KWHash128 getHash() const;
    void setHash(const KWHash128& hash);

    void startElement(std::uint32_t tag) override
    {
        std::uint8_t* p = room(5);
        *p = kElementStart;
        _cursor = put(p + 1, tag);
    }
    void endElement() override
    {
        std::uint8_t* p = room(1);
        *p = kElementEnd;
        _cursor = p + 1;
    }
    void writeBlankLine() override {}

    using KWSerializerWriteStream::writeAttribute;
    using KWSerializerWriteStream::writeValue;

    void writeValue(std::int32_t value) override { _cursor = putTyped(room(5), value); }
    void writeValue(std::uint32_t value) override { _cursor = putTyped(room(5), value); }
    void writeValue(std::uint64_t value) override { _cursor = putTyped(room(9), value); }
    void writeValue(bool value) override { _cursor = putTyped(room(2), value); }
    void writeValue(double value) override { _cursor = putTyped(room(9), value); }
    void writeValue(float value) override { _cursor = putTyped(room(5), value); }
    void writeValue(const CMTime& value) override { _cursor = putTyped(room(kTimeSize), value); }
    void writeValue(const KWString& value) override;
    /// @throws KWNullPointerException for a null string.
    void writeValue(const char* utf8) override;
    void writeValue(std::int64_t value) { _cursor = putTyped(room(9), value); }
    void writeValue(std::uint16_t value) { _cursor = putTyped(room(3), value); }
    void writeValue(const KWHash128& value);
    void writeValue(const KWUUID& value);
    /// Raw bytes, in memory order. data may be null only when size is 0.
    void writeData(const void* data, std::size_t size);

    void writeAttribute(std::uint32_t code, const KWString& value) override;
    void writeAttribute(std::uint32_t code, const char* utf8) override;
    void writeAttribute(std::uint32_t code, std::uint32_t value) override { putAttribute(code, value, 5); }
    void writeAttribute(std::uint32_t code, std::int32_t value) override { putAttribute(code, value, 5); }
    void writeAttribute(std::uint32_t code, std::uint64_t value) override { putAttribute(code, value, 9); }
    void writeAttribute(std::uint32_t code, bool value) override { putAttribute(code, value, 2); }
    void writeAttribute(std::uint32_t code, double value) override { putAttribute(code, value, 9); }
    void writeAttribute(std::uint32_t code, float value) override { putAttribute(code, value, 5); }
    void writeAttribute(std::uint32_t code, const CMTime& value) override
    {
        putAttribute(code, value, kTimeSize);
    }
    void writeAttribute(std::uint32_t code, const KWUUID& value) override;

    /// Records: several parts written after one check of the buffer, for
    /// writers of many small elements.
    ///     std::uint8_t* p = stream.reserve(n);
    ///     p = KWHashWriteStream::encodeElementStart(p, tag);
    ///     p = KWHashWriteStream::encodeAttribute(p, code, value);
    ///     stream.commit(p);
    /// The bytes are those of the matching write calls. reserve gives room for
    /// n bytes (n <= kMaxRecord); commit takes the end of what was written,
    /// at most n bytes on, and nothing else may be written in between.
    static constexpr std::size_t kMaxRecord = kBufferSize / 4;
    std::uint8_t* reserve(std::size_t n) { return room(n); }
    void commit(std::uint8_t* end) { _cursor = end; }
    static std::uint8_t* encodeElementStart(std::uint8_t* p, std::uint32_t tag)
    {
        *p = kElementStart;
        return put(p + 1, tag);
    }
    static std::uint8_t* encodeElementEnd(std::uint8_t* p)
    {
        *p = kElementEnd;
        return p + 1;
    }
    /// value: any type of the writeAttribute calls defined here (numbers,
    /// bool, CMTime).
    template <class T>
    static std::uint8_t* encodeAttribute(std::uint8_t* p, std::uint32_t code, const T& value)
    {
        return putTyped(put(p, code), value);
    }
    /// value: a number, bool or CMTime as writeValue writes it (type byte,
    /// then the value).
    template <class T>
    static std::uint8_t* encodeValue(std::uint8_t* p, const T& value)
    {
        return putTyped(p, value);
    }
    /// A KWHash128 as writeValue writes it.
    static std::uint8_t* encodeValue(std::uint8_t* p, const KWHash128& value)
    {
        *p = 0x0B;
        p = put(p + 1, value.w0);
        p = put(p, value.w1);
        p = put(p, value.w2);
        return put(p, value.w3);
    }
    /// What precedes the text of a string attribute: the code, the type byte
    /// and the byte count. A writer may put the text at
    /// p + kStringAttributeHeadSize first and write its head after.
    static constexpr std::size_t kStringAttributeHeadSize = 9;
    static std::uint8_t* encodeStringAttributeHead(std::uint8_t* p, std::uint32_t code, std::uint32_t size)
    {
        p = put(p, code);
        *p = kTagString;
        return put(p + 1, size);
    }

    /// UTF-8 text, hashed as a string, as a C string or KWString of the
    /// same text would be; writers that hold text in a buffer use these.
    void writeValueText(std::string_view utf8) override { putString(nullptr, utf8); }
    void writeAttributeText(std::uint32_t code, std::string_view utf8) override { putString(&code, utf8); }

private:
    static constexpr std::uint8_t kElementStart = 0xFE;
    static constexpr std::uint8_t kElementEnd = 0xFF;
    static constexpr std::uint8_t kTagString = 0x09;
    static constexpr std::size_t kTimeSize = 17;
    // Strings this long or longer bypass the buffer.
    static constexpr std::size_t kDirectSize = kBufferSize / 4;

    struct State;

    // Little-endian bytes of an integer at p; the position after them.
    template <class T>
    static std::uint8_t* put(std::uint8_t* p, T value)
    {
        static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(p, &value, sizeof(T));
        } else {
            auto bits = static_cast<std::make_unsigned_t<T>>(value);
            for (std::size_t i = 0; i < sizeof(T); ++i, bits = static_cast<decltype(bits)>(bits >> 8))
                p[i] = static_cast<std::uint8_t>(bits & 0xFF);
        }
        return p + sizeof(T);
    }

    // Typed values: the type byte, then the value's fixed-width bytes.
    static std::uint8_t* putTyped(std::uint8_t* p, std::int32_t v) { *p = 0x01; return put(p + 1, v); }
    static std::uint8_t* putTyped(std::uint8_t* p, std::uint32_t v) { *p = 0x02; return put(p + 1, v); }
    static std::uint8_t* putTyped(std::uint8_t* p, std::int64_t v) { *p = 0x03; return put(p + 1, v); }
    static std::uint8_t* putTyped(std::uint8_t* p, std::uint64_t v) { *p = 0x04; return put(p + 1, v); }
    static std::uint8_t* putTyped(std::uint8_t* p, std::uint16_t v) { *p = 0x05; return put(p + 1, v); }
    static std::uint8_t* putTyped(std::uint8_t* p, bool v)
    {
        p[0] = 0x06;
        p[1] = v ? 1 : 0;
        return p + 2;
    }
    static std::uint8_t* putTyped(std::uint8_t* p, float v)
    {
        *p = 0x07;
        return put(p + 1, std::bit_cast<std::uint32_t>(v));
    }
    static std::uint8_t* putTyped(std::uint8_t* p, double v)
    {
        *p = 0x08;
        return put(p + 1, std::bit_cast<std::uint64_t>(v));
    }
    static std::uint8_t* putTyped(std::uint8_t* p, const CMTime& t)
    {
        *p = 0x0A;
        p = put(p + 1, std::int64_t(t.value));
        p = put(p, std::int32_t(t.timescale));
        return put(p, std::uint32_t(t.flags));
    }

    template <class T>
    void putAttribute(std::uint32_t code, const T& value, std::size_t valueSize)
    {
        _cursor = putTyped(put(room(4 + valueSize), code), value);
    }

    // The write position, with at least n bytes free behind it
    // (n <= kBufferSize).
    std::uint8_t* room(std::size_t n)
    {
        if (static_cast<std::size_t>(_bufferEnd - _cursor) < n) [[unlikely]]
            flush();
        return _cursor;
    }

    // A string value, preceded by the attribute code when code is not null.
    void putString(const std::uint32_t* code, std::string_view utf8)
    {
        if (utf8.size() < kDirectSize) [[likely]] {
            std::uint8_t* p = room(9 + utf8.size());
            if (code != nullptr)
                p = put(p, *code);
            *p = kTagString;
            p = put(p + 1, static_cast<std::uint32_t>(utf8.size()));
            if (!utf8.empty())
                std::memcpy(p, utf8.data(), utf8.size());
            _cursor = p + utf8.size();
        } else {
            putLongString(code, utf8);
        }
    }
    void putLongString(const std::uint32_t* code, std::string_view utf8);
    // A KWString as putString would hash its UTF-8 text.
    void putString(const std::uint32_t* code, const KWString& text);

    // Hands the gathered bytes to the digest's state.
    void flush() const;
    // Bytes straight to the digest's state, after the gathered ones.
    void feedDirect(const void* data, std::size_t size);

    // Mutable: getHash hands the gathered bytes to the digest when there are
    // more than the buffer holds.
    mutable std::unique_ptr<State> _state;
    mutable std::uint8_t* _cursor;
    std::uint8_t* _bufferEnd;
    // Set by setHash until the next write (the 16 bytes of the preset are
    // then all the stream holds).
    bool _hasPreset = false;
    KWHash128 _preset;
    mutable std::uint8_t _buffer[kBufferSize];
};
