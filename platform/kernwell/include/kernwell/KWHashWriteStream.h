#pragma once

#include <kernwell/KWHash128.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KernwellExport.h>

#include <cstddef>
#include <cstdint>
#include <memory>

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
/// consulted.
class KW_EXPORT KWHashWriteStream : public KWSerializerWriteStream {
public:
    KWHashWriteStream();
    ~KWHashWriteStream() override;

    bool isHashStream() const override;
    /// Starts over: the hash of nothing.
    void reset() override;
    /// Nothing to release; the hash stays readable and writing may go on.
    void close() override;

    KWHash128 getHash() const;
    void setHash(const KWHash128& hash);

    void startElement(std::uint32_t tag) override;
    void endElement() override;
    void writeBlankLine() override;

    using KWSerializerWriteStream::writeAttribute;
    using KWSerializerWriteStream::writeValue;

    void writeValue(std::int32_t value) override;
    void writeValue(std::uint32_t value) override;
    void writeValue(std::uint64_t value) override;
    void writeValue(bool value) override;
    void writeValue(double value) override;
    void writeValue(float value) override;
    void writeValue(const CMTime& value) override;
    void writeValue(const KWString& value) override;
    /// @throws KWNullPointerException for a null string.
    void writeValue(const char* utf8) override;
    void writeValue(std::int64_t value);
    void writeValue(std::uint16_t value);
    void writeValue(const KWHash128& value);
    void writeValue(const KWUUID& value);
    /// Raw bytes, in memory order. data may be null only when size is 0.
    void writeData(const void* data, std::size_t size);

    void writeAttribute(std::uint32_t code, const KWString& value) override;
    void writeAttribute(std::uint32_t code, const char* utf8) override;
    void writeAttribute(std::uint32_t code, std::uint32_t value) override;
    void writeAttribute(std::uint32_t code, std::int32_t value) override;
    void writeAttribute(std::uint32_t code, std::uint64_t value) override;
    void writeAttribute(std::uint32_t code, bool value) override;
    void writeAttribute(std::uint32_t code, double value) override;
    void writeAttribute(std::uint32_t code, float value) override;
    void writeAttribute(std::uint32_t code, const CMTime& value) override;
    void writeAttribute(std::uint32_t code, const KWUUID& value) override;

protected:
    /// Text reaches a hash stream only through a subclass; it is hashed as a
    /// string.
    void writeValueText(std::string_view utf8) override;
    void writeAttributeText(std::uint32_t code, std::string_view utf8) override;

private:
    struct State;

    void feed(const void* data, std::size_t size);
    /// A string value, preceded by the attribute code when code is not null.
    void feedString(const std::uint32_t* code, std::string_view utf8);

    std::unique_ptr<State> _state;
};
