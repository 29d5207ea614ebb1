#pragma once

// The little-endian archive fields the interface's own cache files are made
// of (the font menu's images, the text style previews): writers that append
// a field, and a reader that fails at the first field that does not fit.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qvarchive {

inline void putU32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

inline void putF64(std::string& out, double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

inline void putBytes(std::string& out, std::string_view bytes)
{
    putU32(out, static_cast<std::uint32_t>(bytes.size()));
    out.append(bytes);
}

// Reads the archive's fields, failing at the first that does not fit.
class Reader {
public:
    explicit Reader(const std::string& bytes) : _bytes(bytes) {}
    bool u32(std::uint32_t& value)
    {
        if (_bytes.size() - _at < 4)
            return false;
        value = 0;
        for (int i = 0; i < 4; ++i)
            value |= std::uint32_t(static_cast<unsigned char>(_bytes[_at + i])) << (8 * i);
        _at += 4;
        return true;
    }
    bool f64(double& value)
    {
        if (_bytes.size() - _at < 8)
            return false;
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= std::uint64_t(static_cast<unsigned char>(_bytes[_at + i])) << (8 * i);
        _at += 8;
        std::memcpy(&value, &bits, sizeof value);
        return true;
    }
    bool bytes(std::string_view& value, std::size_t limit)
    {
        std::uint32_t length = 0;
        if (!u32(length) || length > limit || length > _bytes.size() - _at)
            return false;
        value = std::string_view(_bytes).substr(_at, length);
        _at += length;
        return true;
    }
    bool raw(std::size_t length, std::string_view& value)
    {
        if (length > _bytes.size() - _at)
            return false;
        value = std::string_view(_bytes).substr(_at, length);
        _at += length;
        return true;
    }
    bool atEnd() const { return _at == _bytes.size(); }
    std::size_t remaining() const { return _bytes.size() - _at; }

private:
    const std::string& _bytes;
    std::size_t _at = 0;
};

} // namespace qvarchive
