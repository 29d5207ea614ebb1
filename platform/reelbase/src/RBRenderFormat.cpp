/*
 * Converts between four-character codec codes and text, and looks formats up in a fixed table by
 * code or name. The table is built on first use; both lookups walk it in order and return a
 * pointer into it, or null when nothing matches. Callers must not delete those pointers.
 */
#include <reelbase/RBRenderFormat.h>

std::uint32_t RBRenderFormat::codeForText(std::string_view text)
{
    if (text.empty() || text.size() > 4)
        return 0;
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // The first character lands in the top byte and short text is padded with zero bytes: "ab"
        // becomes 0x61620000.
        code <<= 8;
        if (i < text.size())
            code |= static_cast<unsigned char>(text[i]);
    }
    return code;
}

std::string RBRenderFormat::textForCode(std::uint32_t code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text.push_back(static_cast<char>((code >> shift) & 0xFFu));
    // Trailing zero bytes count as padding, so 0x61620000 reads back as "ab" and code 0 as an
    // empty string; a zero byte before the last character is kept.
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

RBRenderFormat::RBRenderFormat(std::uint32_t codecType, std::string name, std::string codecName, bool hasAlpha)
    : _codecType(codecType), _name(std::move(name)), _codecName(std::move(codecName)), _hasAlpha(hasAlpha)
{
}

const std::vector<const RBRenderFormat*>& RBRenderFormat::allFormats()
{
    static const RBRenderFormat prores4444(codeForText("ap4h"), RBRenderFormatProRes4444, "prores4444", true);
    static const RBRenderFormat prores422hq(codeForText("apch"), RBRenderFormatProRes422HQ, "prores422hq", false);
    static const RBRenderFormat prores422(codeForText("apcn"), RBRenderFormatProRes422, "prores422", false);
    static const RBRenderFormat h264(codeForText("avc1"), RBRenderFormatH264, "h264", false);
    // The trailing space belongs to the code: without it the fourth byte would be 0 instead of
    // 0x20.
    static const RBRenderFormat png(codeForText("png "), RBRenderFormatPNG, "png", true);
    static const std::vector<const RBRenderFormat*> formats{&prores4444, &prores422hq, &prores422, &h264, &png};
    return formats;
}

const RBRenderFormat* RBRenderFormat::formatForCodecType(std::uint32_t codecType)
{
    for (const RBRenderFormat* format : allFormats())
        if (format->codecType() == codecType)
            return format;
    return nullptr;
}

const RBRenderFormat* RBRenderFormat::formatForName(std::string_view name)
{
    for (const RBRenderFormat* format : allFormats())
        if (format->name() == name)
            return format;
    return nullptr;
}
