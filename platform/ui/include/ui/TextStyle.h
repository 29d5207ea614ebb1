#pragma once

#include <ui/Color.h>
#include <ui/Geometry.h>
#include <ui/UiExport.h>

#include <string>

namespace ui {

/// A font by family name, size in points and weight (100 thin … 400 regular
/// … 700 bold … 900 black).
struct Font {
    std::string family = "DejaVu Sans";
    double size = 12;
    int weight = 400;
    bool italic = false;
    /// Digits of equal width (the time displays use it).
    bool monospacedDigits = false;
    bool operator==(const Font&) const = default;
};

enum class TextAlignment : unsigned char { left, centre, right };
/// What a line too long for its box does: cut off, or shortened with an
/// ellipsis at its end or in its middle.
enum class LineBreak : unsigned char { clip, truncateTail, truncateMiddle };

/// The attributes of one run of text.
struct TextAttributes {
    Font font;
    Color color = Color::white(0);
    /// Extra space after each character, in points.
    double kern = 0;
    bool underline = false;
    /// Moves the baseline up (positive) in y-up terms.
    double baselineOffset = 0;
    TextAlignment alignment = TextAlignment::left;
    LineBreak lineBreak = LineBreak::clip;
    /// The least height of a line, in points (0: the font's own). The kit's
    /// text cells give a line that is lower the extra height above it.
    double minimumLineHeight = 0;
    /// A shadow under the text; none when its alpha is 0.
    Color shadowColor = Color::clear();
    Size shadowOffset;
    double shadowBlur = 0;
};

/// What a run of text measures: its advance width and the font's line metrics.
struct TextMetrics {
    double width = 0;
    double ascent = 0;
    double descent = 0;
    double height() const { return ascent + descent; }
};

} // namespace ui
