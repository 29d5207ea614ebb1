#pragma once

#include <reelbase/ReelbaseExport.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// The name of the ProRes 4444 format, the format of a movie share whose
/// setting names no codec.
inline constexpr const char* RBRenderFormatProRes4444 = "RBRenderFormatProRes4444";
inline constexpr const char* RBRenderFormatProRes422HQ = "RBRenderFormatProRes422HQ";
inline constexpr const char* RBRenderFormatProRes422 = "RBRenderFormatProRes422";
inline constexpr const char* RBRenderFormatH264 = "RBRenderFormatH264";
inline constexpr const char* RBRenderFormatPNG = "RBRenderFormatPNG";

/// A video format the in-process movie exporter writes: a four-character
/// codec type, a name and the codec's short name (the one `plexa render
/// --codec` takes). The formats are fixed values that live for the process.
class RB_EXPORT RBRenderFormat {
public:
    /// The four-character code as a number, first character in the most
    /// significant byte: at most four bytes of `text`, shorter texts filled
    /// with zero bytes at the low end; 0 for an empty text or one longer
    /// than four bytes.
    static std::uint32_t codeForText(std::string_view text);
    /// The four characters of a code (zero bytes at the end dropped).
    static std::string textForCode(std::uint32_t code);

    /// The format of a codec type: 'ap4h' ProRes 4444, 'apch' ProRes 422 HQ,
    /// 'apcn' ProRes 422, 'avc1' H.264, 'png ' PNG; null for any other code.
    static const RBRenderFormat* formatForCodecType(std::uint32_t codecType);
    /// The format of one of the names above; null for any other name.
    static const RBRenderFormat* formatForName(std::string_view name);
    /// Every format, in the order above.
    static const std::vector<const RBRenderFormat*>& allFormats();

    std::uint32_t codecType() const { return _codecType; }
    const std::string& name() const { return _name; }
    /// "prores4444", "prores422hq", "prores422", "h264" or "png".
    const std::string& codecName() const { return _codecName; }
    /// Whether the codec keeps an alpha channel (ProRes 4444 and PNG).
    bool hasAlpha() const { return _hasAlpha; }

    RBRenderFormat(std::uint32_t codecType, std::string name, std::string codecName, bool hasAlpha);

private:
    std::uint32_t _codecType;
    std::string _name;
    std::string _codecName;
    bool _hasAlpha;
};
