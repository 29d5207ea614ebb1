/*
 * Turns attributed text into RTF in two stages. document() cuts the text into style runs and
 * paragraphs, and write() serialises that structure. write() first scans the runs to fill the font
 * and colour tables, because RTF refers to both by number and the header precedes the body. It
 * then walks the UTF-16 units once, with one cursor into the runs and one into the paragraphs.
 * Each cursor moves on only when its entry's location equals the current index, so both lists must
 * be in ascending order with distinct locations inside the text.
 */
#include <typeset/TSRichTextWriter.h>

#include <typeset/TSFontCatalog.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace {

// RTF lengths are in twips, twenty to the point, rounded to the nearest: 72.0 points gives "1440"
// and 0.52 gives "10".
std::string tsTwips(double points)
{
    return std::to_string(static_cast<std::int64_t>(std::llround(points * 20.0)));
}

// The index of the value in the list, appended when new.
template <typename T>
std::size_t tsIndexOf(std::vector<T>& list, const T& value)
{
    // Matching is by exact equality, so two colours that differ in the last bit get separate
    // entries. An index stays valid because entries are only appended.
    const auto found = std::find(list.begin(), list.end(), value);
    if (found != list.end())
        return static_cast<std::size_t>(found - list.begin());
    list.push_back(value);
    return list.size() - 1;
}

} // namespace

std::string TSRichTextWriter::write(const TSRichTextDocument& document)
{
    std::vector<std::string> fonts;
    std::vector<std::array<double, 3>> colors;
    for (const TSRichTextRun& run : document.runs) {
        if (!run.style.fontName.empty())
            tsIndexOf(fonts, run.style.fontName);
        if (run.style.hasColor)
            tsIndexOf(colors, run.style.color);
    }

    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\uc0\n{\\fonttbl";
    for (std::size_t f = 0; f < fonts.size(); ++f) {
        out += "{\\f" + std::to_string(f) + "\\fnil\\fcharset0 ";
        // A semicolon ends a font table entry, and braces and backslashes are RTF syntax, so each
        // becomes an underscore: "A;B" is written as "A_B".
        for (char c : fonts[f])
            out += (c == ';' || c == '{' || c == '}' || c == '\\') ? '_' : c;
        out += ";}";
    }
    // The leading semicolon is an empty entry 0, the reader's automatic colour. Real colours
    // therefore start at 1, which is why the body adds one to the list index.
    out += "}\n{\\colortbl;";
    for (const std::array<double, 3>& color : colors) {
        const char* names[] = {"\\red", "\\green", "\\blue"};
        // Components are clamped before scaling, so 0.5 gives 128 and 1.2 gives 255.
        for (int k = 0; k < 3; ++k)
            out += names[k] + std::to_string(std::lround(std::clamp(color[k], 0.0, 1.0) * 255.0));
        out += ';';
    }
    out += "}\n";
    if (document.hasPaperSize)
        out += "\\paperw" + tsTwips(document.paperWidth) + "\\paperh" + tsTwips(document.paperHeight) + "\n";
    if (document.hasViewSize)
        out += "\\vieww" + tsTwips(document.viewWidth) + "\\viewh" + tsTwips(document.viewHeight) + "\n";

    std::size_t run = 0;
    std::size_t paragraph = 0;
    const std::u16string& text = document.text;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto at = static_cast<std::int64_t>(i);
        // The paragraph opener comes before the run opener when both fall on the same index. \pard
        // clears the previous paragraph's settings, so its tabs do not carry over.
        if (paragraph < document.paragraphs.size() && document.paragraphs[paragraph].range.location == at) {
            const TSRichTextParagraph& p = document.paragraphs[paragraph++];
            static const char* const kAlign[] = {"\\ql", "\\qr", "\\qc", "\\qj"};
            out += "\\pard";
            // The order of kAlign must follow the values of TSRichTextAlignment. Values above 3
            // are written as justified instead of reading past the array.
            out += kAlign[std::min<int>(static_cast<int>(p.alignment), 3)];
            for (const TSTextTab& tab : p.tabs) {
                // In RTF the tab kind comes before its position, and a left tab has no kind word.
                // A "." terminator wins over the alignment: such a tab at 36 points becomes
                // \tqdec\tx720.
                if (tab.columnTerminators == u".")
                    out += "\\tqdec";
                else if (tab.alignment == TSTabAlignment::kCenter)
                    out += "\\tqc";
                else if (tab.alignment == TSTabAlignment::kRight)
                    out += "\\tqr";
                out += "\\tx" + tsTwips(tab.location);
            }
            // The space ends the last control word and is swallowed by the reader. Without it, a
            // following digit or letter of the text would be read as part of that word.
            out += ' ';
        }
        if (run < document.runs.size() && document.runs[run].range.location == at) {
            const TSRichTextStyle& s = document.runs[run++].style;
            // \plain resets the character formatting, so only the attributes that are on need
            // writing; bold from the run before ends here.
            out += "\\plain";
            // The first pass has already listed each non-empty name, so this lookup cannot add an
            // entry after the table has been written.
            if (!s.fontName.empty())
                out += "\\f" + std::to_string(tsIndexOf(fonts, s.fontName));
            // Font sizes are in half points: 12.5 becomes \fs25.
            out += "\\fs" + std::to_string(std::llround(s.fontSize * 2.0));
            if (s.bold)
                out += "\\b";
            if (s.italic)
                out += "\\i";
            out += "\\cf" + std::to_string(s.hasColor ? tsIndexOf(colors, s.color) + 1 : 0);
            if (s.expansion != 0.0)
                out += "\\expndtw" + tsTwips(s.expansion);
            if (s.kerning != 0)
                out += "\\kerning" + std::to_string(s.kerning);
            out += ' ';
        }
        const char16_t c = text[i];
        if (c == u'\n')
            out += "\\par\n";
        else if (c == u'\t')
            out += "\\tab ";
        else if (c == u'\\' || c == u'{' || c == u'}')
            out += std::string("\\") + static_cast<char>(c);
        else if (c >= 0x20 && c < 0x7F)
            out += static_cast<char>(c);
        else
            out += "\\u" + std::to_string(static_cast<std::int16_t>(c)) + ' ';
    }
    // Closes the group opened by the \rtf1 header.
    out += "}\n";
    return out;
}

namespace {

// Tests for a substring, not a whole word, so a style named "SemiBold" counts as bold. Only ASCII
// letters are lowered, and the word passed in must already be lower case.
bool tsrwHasWord(const KWString& text, std::u16string_view word)
{
    std::u16string lower = text.utf16();
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return lower.find(word) != std::u16string::npos;
}

} // namespace

TSRichTextDocument TSRichTextWriter::document(const TSAttributedString& text)
{
    TSRichTextDocument out;
    out.text = text.text();
    // The length is used as an index limit into out.text, so it has to count UTF-16 units.
    const std::int64_t n = text.length();
    const TSFontCatalog& catalog = TSFontCatalog::shared();
    for (std::int64_t at = 0; at < n;) {
        TSRange font, color;
        const TSAttributeValue* f = text.attributeAt(kTSFontAttribute, at, &font);
        const TSAttributeValue* c = text.attributeAt(kTSForegroundColorAttribute, at, &color);
        std::int64_t end = std::min(font.end(), color.end());
        const double kern = text.kernAt(at);
        // Kerning is compared unit by unit up to the nearer end of the font and colour ranges.
        // With the font ending at 10, the colour at 6 and a kerning change at 4, the run is {0,
        // 4}. Starting at at + 1 gives each run at least one unit, so the outer loop advances.
        std::int64_t k = at + 1;
        while (k < end && text.kernAt(k) == kern)
            ++k;
        end = std::max(k, at + 1);
        TSRichTextRun run;
        run.range = {at, end - at};
        // Without a font attribute, or with one holding another type, the run keeps the default
        // name and size of its style.
        if (const auto* name = f ? std::get_if<TSFontName>(f) : nullptr) {
            run.style.fontName = KWString(name->name).toUTF8();
            run.style.fontSize = name->size;
            // Bold and italic are inferred from the style name of the catalogue's face; a font the
            // catalogue does not find leaves both at their defaults.
            if (const TSFontLookup found = catalog.find(KWString(name->name))) {
                const KWString& style = found.face.style;
                run.style.bold = tsrwHasWord(style, u"bold") || tsrwHasWord(style, u"black") || tsrwHasWord(style, u"heavy");
                run.style.italic = tsrwHasWord(style, u"italic") || tsrwHasWord(style, u"oblique");
            }
        }
        if (const auto* rgb = c ? std::get_if<TSColor>(c) : nullptr) {
            run.style.hasColor = true;
            run.style.color = {rgb->red, rgb->green, rgb->blue};
        }
        // The kern value goes to expansion, which write() emits as \expndtw, and not to the
        // separate kerning field.
        run.style.expansion = kern;
        out.runs.push_back(run);
        at = end;
    }
    for (std::int64_t start = 0; start < n || (start == 0 && n == 0);) {
        if (n == 0)
            break;
        std::int64_t end = start;
        while (end < n && out.text[static_cast<std::size_t>(end)] != u'\n')
            ++end;
        // A paragraph includes its newline: "ab\ncd" gives {0, 3} and {3, 2}. The minimum covers a
        // last paragraph without one, and a final newline does not open another, empty paragraph.
        end = std::min(end + 1, n);
        TSRichTextParagraph paragraph;
        paragraph.range = {start, end - start};
        // The style found at the first unit governs the whole paragraph.
        if (const TSAttributeValue* value = text.attributeAt(kTSParagraphStyleAttribute, start))
            if (const auto* style = std::get_if<TSParagraphStyle>(value)) {
                paragraph.alignment = static_cast<TSRichTextAlignment>(std::min(style->alignment, 3u));
                for (const TSTabStop& tab : style->tabs) {
                    TSTextTab t;
                    t.location = tab.location;
                    // Types 1, 2 and 3 are right, centre and decimal; other values keep the
                    // default alignment. The "." set for type 3 is what write() looks for.
                    if (tab.type == 1)
                        t.alignment = TSTabAlignment::kRight;
                    else if (tab.type == 2)
                        t.alignment = TSTabAlignment::kCenter;
                    else if (tab.type == 3)
                        t.columnTerminators = u".";
                    paragraph.tabs.push_back(t);
                }
            }
        out.paragraphs.push_back(paragraph);
        start = end;
    }
    return out;
}
