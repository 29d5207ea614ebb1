#pragma once

#include <typeset/TSTextAttributes.h>
#include <typeset/TypesetExport.h>

#include <kernwell/KWString.h>

#include <map>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// The font attribute of a stretch of text: a face by name at a point size,
/// optionally with every advance made the same (monospace), and a 2×2
/// matrix (a, b, c, d) applied to outlines, advances and offsets.
struct TS_EXPORT TSFontAttribute {
    KWString name;
    double size = 12.0;
    bool monospace = false;
    std::array<double, 4> matrix{1.0, 0.0, 0.0, 1.0};

    friend bool operator==(const TSFontAttribute&, const TSFontAttribute&) = default;
};

/// How a tab stop aligns the text that follows it.
enum class TSTabAlignment : std::uint8_t { kLeft = 0, kCenter = 1, kRight = 2 };

/// One tab stop: its location from the line start and its alignment; a
/// decimal tab is a left tab whose column terminators hold ".".
struct TS_EXPORT TSTextTab {
    TSTabAlignment alignment = TSTabAlignment::kLeft;
    double location = 0.0;
    /// Characters that end a tab's column (a decimal tab: "."); the text
    /// up to the first of them aligns right at the location.
    std::u16string columnTerminators;

    friend bool operator==(const TSTextTab&, const TSTextTab&) = default;
};

/// The paragraph-style attribute: tab stops and the interval of the
/// default tab stops after the last one.
struct TS_EXPORT TSParagraphAttribute {
    std::vector<TSTextTab> tabs;
    double defaultTabInterval = 28.0;

    friend bool operator==(const TSParagraphAttribute&, const TSParagraphAttribute&) = default;
};

/// A range of UTF-16 code units: [location, location + length).
struct TS_EXPORT TSRange {
    std::int64_t location = 0;
    std::int64_t length = 0;
    std::int64_t end() const { return location + length; }
    friend bool operator==(const TSRange&, const TSRange&) = default;
};

/// Text with attribute spans, the input of the typesetter: UTF-16 text;
/// per code unit a font (an index into the string's font table) and a kern
/// value (extra space after the composed character that starts there);
/// for the whole string a paragraph style, vertical forms with their
/// orientation, and the ligature level.
///
/// Ranges are held to the text; an empty or outside range changes nothing.
/// Characters without a font are laid out with the first font set, or
/// with nothing (no glyphs) when no font was ever set.
///
/// Threads: a plain value; one writer or many readers.
class TS_EXPORT TSAttributedString {
public:
    TSAttributedString() = default;
    explicit TSAttributedString(std::u16string text);

    const std::u16string& text() const { return _text; }
    std::int64_t length() const { return static_cast<std::int64_t>(_text.size()); }
    /// Replaces the text; every attribute is cleared.
    void setText(std::u16string text);

    /// The font over the range.
    void setFont(TSRange range, const TSFontAttribute& font);
    /// The font at a code unit (nullptr outside the text or when none is set).
    const TSFontAttribute* fontAt(std::int64_t index) const;
    /// The index of the font at a code unit in fonts() (-1: none).
    int fontIndexAt(std::int64_t index) const;
    const std::vector<TSFontAttribute>& fonts() const { return _fonts; }
    /// The longest range around index with the same font.
    TSRange effectiveFontRange(std::int64_t index) const;

    /// The kern value over the range (each code unit of it).
    void setKern(TSRange range, double kern);
    /// Removes the kern values of the range.
    void clearKern(TSRange range);
    /// The kern at a code unit (0 when none).
    double kernAt(std::int64_t index) const;
    bool hasKern(std::int64_t index) const;

    void setParagraphStyle(std::optional<TSParagraphAttribute> style) { _paragraph = std::move(style); }
    const std::optional<TSParagraphAttribute>& paragraphStyle() const { return _paragraph; }

    /// Vertical glyph forms; orientation 2 lays glyphs top to bottom.
    void setVerticalForms(bool on) { _verticalForms = on; }
    bool verticalForms() const { return _verticalForms; }
    void setOrientation(int orientation) { _orientation = orientation; }
    int orientation() const { return _orientation; }

    /// 0: only the ligatures the script requires; 1 (the default): also the
    /// standard and contextual ones; 2: also the discretionary ones.
    void setLigatureLevel(int level) { _ligatures = level; }
    int ligatureLevel() const { return _ligatures; }

    /// The same text and attributes over a copy of [range).
    TSAttributedString substring(TSRange range) const;

    /// Named attributes (TSTextAttributes.h): the value over the range,
    /// replacing what the range held of that name.
    void setAttribute(const std::string& name, TSRange range, TSAttributeValue value);
    /// Removes the name's values over the range.
    void removeAttribute(const std::string& name, TSRange range);
    /// The name's value at a code unit (nullptr when none). With effective,
    /// the longest range around index, within limit, over which the value
    /// is the same (absent counts as a value).
    const TSAttributeValue* attributeAt(const std::string& name, std::int64_t index, TSRange* effective = nullptr,
                                        TSRange limit = {0, INT64_MAX}) const;
    /// Removes the characters of the range with their attributes; later
    /// attributes move back with their characters.
    void deleteCharacters(TSRange range);
    /// The names with at least one value, in name order.
    std::vector<std::string> attributeNames() const;

private:
    TSRange clip(TSRange range) const;

    std::u16string _text;
    std::vector<TSFontAttribute> _fonts;
    std::vector<std::int16_t> _fontIndex;
    std::vector<double> _kern;
    std::vector<std::uint8_t> _kernSet;
    std::optional<TSParagraphAttribute> _paragraph;
    bool _verticalForms = false;
    int _orientation = 0;
    int _ligatures = 1;

    // Per name, the values by range start: non-overlapping, non-empty.
    struct Span {
        std::int64_t end = 0;
        TSAttributeValue value;
    };
    std::map<std::string, std::map<std::int64_t, Span>> _attributes;
};
