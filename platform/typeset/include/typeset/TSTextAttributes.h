#pragma once

#include <typeset/TypesetExport.h>

#include <any>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

/// The vocabulary of attributed strings beyond the typesetter's own font and
/// kern: colours, shadows, strokes, baseline offsets, ligatures, paragraph
/// styles and the keys a host adds. Values of one attribute name cover
/// ranges of the text; the names below are the ones the text framework and
/// the rich-text reader and writer use. The typesetter's font (the one lines
/// are set in) stays TSAttributedString::setFont; kTSFontAttribute is the
/// interface font a rich text carries beside it.

/// A colour: red, green, blue and alpha in [0, 1], in sRGB.
struct TS_EXPORT TSColor {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 1.0;
    friend bool operator==(const TSColor&, const TSColor&) = default;
};

/// A shadow under the text: its offset (x right, y up), blur radius and colour.
struct TS_EXPORT TSShadow {
    double offsetX = 0.0;
    double offsetY = 0.0;
    double blurRadius = 0.0;
    TSColor color{0.0, 0.0, 0.0, 1.0 / 3.0};
    friend bool operator==(const TSShadow&, const TSShadow&) = default;
};

/// A tab stop of a paragraph style: its kind in the style's own codes (the
/// interface style: 0 left, 1 right, 2 centre, 3 decimal; the layout style:
/// 0 left, 1 right, 2 centre, 3 justified, 4 natural) and its location.
struct TS_EXPORT TSTabStop {
    unsigned type = 0;
    double location = 0.0;
    friend bool operator==(const TSTabStop&, const TSTabStop&) = default;
};

/// A paragraph style: alignment (0 left, 1 right, 2 centre, 3 justified,
/// 4 natural), tab stops, line spacing and tail indent.
struct TS_EXPORT TSParagraphStyle {
    unsigned alignment = 0;
    std::vector<TSTabStop> tabs;
    double lineSpacing = 0.0;
    double tailIndent = 0.0;
    friend bool operator==(const TSParagraphStyle&, const TSParagraphStyle&) = default;
};

/// An interface font: a face by name at a point size.
struct TS_EXPORT TSFontName {
    std::u16string name;
    double size = 12.0;
    friend bool operator==(const TSFontName&, const TSFontName&) = default;
};

/// The value of an attribute over a range. std::any holds what only a host
/// understands (material descriptions, setter functions, channel wrappers):
/// two such values are never equal, so each keeps its own range.
using TSAttributeValue =
    std::variant<double, bool, std::u16string, TSColor, TSShadow, TSParagraphStyle, TSFontName, std::any>;

/// Whether two values are the same (values holding std::any never are).
TS_EXPORT bool TSAttributeValuesEqual(const TSAttributeValue& a, const TSAttributeValue& b);

// Attribute names.
/// The interface font (TSFontName).
inline constexpr const char kTSFontAttribute[] = "font";
/// The text colour of the interface (TSColor).
inline constexpr const char kTSForegroundColorAttribute[] = "foregroundColor";
/// The text colour of the layout (TSColor); wins over the interface's.
inline constexpr const char kTSLayoutForegroundColorAttribute[] = "layoutForegroundColor";
/// The ligature level (double: 0 none, 1 standard, 2 all).
inline constexpr const char kTSLigatureAttribute[] = "ligature";
/// A shadow (TSShadow).
inline constexpr const char kTSShadowAttribute[] = "shadow";
/// Stroke width in percent of the font size (double): positive strokes
/// only, negative strokes and fills.
inline constexpr const char kTSStrokeWidthAttribute[] = "strokeWidth";
inline constexpr const char kTSStrokeColorAttribute[] = "strokeColor";
/// The layout's stroke width and colour; the pair wins over the interface's.
inline constexpr const char kTSLayoutStrokeWidthAttribute[] = "layoutStrokeWidth";
inline constexpr const char kTSLayoutStrokeColorAttribute[] = "layoutStrokeColor";
/// Baseline offset in points (double).
inline constexpr const char kTSBaselineOffsetAttribute[] = "baselineOffset";
/// The interface's paragraph style (TSParagraphStyle, tab kinds in the
/// interface's codes).
inline constexpr const char kTSParagraphStyleAttribute[] = "paragraphStyle";
/// The layout's paragraph style (TSParagraphStyle, tab kinds in the
/// layout's codes); wins over the interface's.
inline constexpr const char kTSLayoutParagraphStyleAttribute[] = "layoutParagraphStyle";
/// Whether black text becomes white (bool; absent: yes).
inline constexpr const char kTSInvertBlackAttribute[] = "InvertBlack";
