/*
 * Keeps bytes as hexadecimal text, two digits each with the high half first; `write` appends to
 * the text and `read` decodes all of it.
 */
#include <kernwell/KWAsciiStream.h>

#include <kernwell/KWHexDigits.h>

#include <string>

KWAsciiStream::KWAsciiStream(const KWString& text) : _text(text) {}

void KWAsciiStream::write(const void* bytes, std::size_t count)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = _text.toUTF8();
    text.reserve(text.size() + 2 * count);
    const auto* b = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < count; ++i) {
        // 0x3F becomes "3F".
        text.push_back(kDigits[b[i] >> 4]);
        text.push_back(kDigits[b[i] & 0xF]);
    }
    _text = KWString(text);
}

// An odd length or a non-digit gives false and leaves `bytes` empty, because decoding goes into a
// local vector that is handed over only on success.
bool KWAsciiStream::read(std::vector<unsigned char>& bytes) const
{
    bytes.clear();
    const std::string text = _text.toUTF8();
    if (text.size() % 2 != 0)
        return false;
    std::vector<unsigned char> out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = KWHex::decode_hex_digit(text[i]), low = KWHex::decode_hex_digit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        out.push_back(static_cast<unsigned char>(high << 4 | low));
    }
    bytes = std::move(out);
    return true;
}
