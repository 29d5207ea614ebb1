#pragma once

#include <typeset/TSAttributedString.h>
#include <typeset/TypesetExport.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// The character formatting of a run of rich text.
struct TS_EXPORT TSRichTextStyle {
    /// The font's name as the document's font table gives it; empty when
    /// the text names no font (or one the table lacks).
    std::string fontName;
    /// Points (\fs gives half points).
    double fontSize = 12.0;
    bool bold = false;
    bool italic = false;
    /// False: the automatic colour (colour 0, or an index the table lacks).
    bool hasColor = false;
    /// Red, green, blue in [0, 1].
    std::array<double, 3> color{0.0, 0.0, 0.0};
    /// Extra space after each character, in points (\expnd in quarter
    /// points, \expndtw in twips).
    double expansion = 0.0;
    /// Pair kerning from this size on, in half points; 0 is off.
    int kerning = 0;

    friend bool operator==(const TSRichTextStyle&, const TSRichTextStyle&) = default;
};

/// A stretch of the text with one character formatting.
struct TS_EXPORT TSRichTextRun {
    TSRange range;
    TSRichTextStyle style;
};

/// How a paragraph's lines align (the platform's codes).
enum class TSRichTextAlignment : std::uint8_t { kLeft = 0, kRight = 1, kCenter = 2, kJustified = 3 };

/// One paragraph: the text up to and including its line feed, its
/// alignment and tab stops (locations in points; a decimal tab is a left
/// tab ending its column at ".").
struct TS_EXPORT TSRichTextParagraph {
    TSRange range;
    TSRichTextAlignment alignment = TSRichTextAlignment::kLeft;
    std::vector<TSTextTab> tabs;
};

/// What an RTF document holds: its text (paragraphs end with a line feed,
/// a line break inside one is a line feed too), the runs of character
/// formatting covering the text in order, the paragraphs, and the view and
/// paper sizes in points when the document states them.
struct TS_EXPORT TSRichTextDocument {
    std::u16string text;
    std::vector<TSRichTextRun> runs;
    std::vector<TSRichTextParagraph> paragraphs;
    bool hasViewSize = false;
    double viewWidth = 0.0;
    double viewHeight = 0.0;
    bool hasPaperSize = false;
    double paperWidth = 0.0;
    double paperHeight = 0.0;
};

/// Reads the RTF subset of styled text: text with \par, \line and \tab,
/// escaped characters (\'hh in the code page of the current font's
/// character set, else the document's), Unicode characters (\uN with the
/// \ucN fallback skipped), the font and colour tables, \b \i \fs \cf \plain
/// \expnd \expndtw \kerning, \ql \qc \qr \qj, \tx with \tqc \tqr \tqdec,
/// \pard, \paperw \paperh and \vieww \viewh. Groups that hold no document
/// text (document information, style sheets, pictures, fields'
/// instructions, headers and footers, destinations marked ignorable) are
/// left out.
///
/// Outside input: groups nest at most kMaxDepth deep (deeper documents are
/// refused), \binN skips at most the bytes that are left, table indices
/// the tables lack take the defaults, and the tables hold at most
/// kMaxTableEntries entries each.
///
/// Threads: no shared state; any number of readers at once.
class TS_EXPORT TSRichTextReader {
public:
    static constexpr int kMaxDepth = 256;
    static constexpr std::size_t kMaxTableEntries = 4096;

    /// False, with the reason, when the bytes are not an RTF document (they
    /// must start with "{\rtf") or nest groups too deep.
    static bool read(std::string_view bytes, TSRichTextDocument& document, std::string* reason = nullptr);

    /// The document as an attributed string: per run the font (kTSFontAttribute;
    /// bold and italic through the catalogue's faces of the same family, the
    /// plain face when the family has none with the traits), the colour
    /// (kTSForegroundColorAttribute, none for the automatic colour) and the
    /// expansion as kern; per paragraph its alignment and tab stops
    /// (kTSParagraphStyleAttribute, the interface's codes).
    static TSAttributedString attributedString(const TSRichTextDocument& document);

};
