// Questions the layout asks about the laid-out text (do the words and lines
// fit a width, did a break leave punctuation at a line's start, is a glyph
// an emoji, is the text all white space) and the report of glyphs that
// could not be built.

#include <Letterloom/TXTextLayout.h>

#include <Letterloom/TXCharacterSet.h>
#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextObject.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVShowErrorDialog.h>

#include <typeset/TSAttributedString.h>
#include <typeset/TSTextBoundaries.h>
#include <typeset/TSTypesetter.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

// The layer's object lock, held for a whole question.
class TxfitObjectLock {
public:
    explicit TxfitObjectLock(QVLocking& holder) : _holder(holder) { _holder.acquireObjectLock(); }
    ~TxfitObjectLock() { _holder.releaseObjectLock(); }
    TxfitObjectLock(const TxfitObjectLock&) = delete;
    TxfitObjectLock& operator=(const TxfitObjectLock&) = delete;

private:
    QVLocking& _holder;
};

// The first "%@" of a localised format replaced by the argument (never
// handed to printf: the argument is the user's text).
KWString txfitFill(const KWString& format, const KWString& argument)
{
    std::u16string text = format.utf16();
    const std::size_t at = text.find(u"%@");
    if (at != std::u16string::npos)
        text.replace(at, 2, argument.utf16());
    return KWString(std::move(text));
}

// The process's record of reported glyphs: how often each (font, character)
// pair was reported.
struct TxGlyphReports {
    std::mutex mutex;
    std::map<std::u16string, std::uint32_t> counts;
};

TxGlyphReports& txfitGlyphReports()
{
    static TxGlyphReports* const reports = new TxGlyphReports;
    return *reports;
}

} // namespace

bool TXTextLayout::wordsFitInParagraphWidth(double width)
{
    TxfitObjectLock lock(*this);
    for (const auto& paragraph : _paragraphStyles) {
        const std::shared_ptr<const TSAttributedString>& laidOut = paragraph->getAttributedString();
        if (!laidOut || laidOut->length() == 0)
            continue;
        const TSTypesetter typesetter(*laidOut);
        TSTextBoundaries words(TSTextBoundaries::Kind::words,
                               std::u16string_view(laidOut->text().data(), static_cast<std::size_t>(laidOut->length())));
        if (!words.isValid())
            continue;
        for (std::int32_t from = words.first(), to = words.next(); to != TSTextBoundaries::kDone;
             from = to, to = words.next())
            if (typesetter.suggestLineBreak(from, width) < to - from)
                return false;
    }
    return true;
}

bool TXTextLayout::linesFitInParagraphWidth(double width) const
{
    for (const auto& paragraph : _paragraphStyles)
        for (double line : paragraph->getLineWidths())
            if (line > width)
                return false;
    return true;
}

bool TXTextLayout::isPunctuationSeparatedByLineBreaks()
{
    TxfitObjectLock lock(*this);
    for (const auto& paragraph : _paragraphStyles) {
        const std::shared_ptr<const TSAttributedString>& laidOut = paragraph->getAttributedString();
        if (!laidOut)
            continue;
        if (paragraph->getLineCount() == 0)
            return false;
        // Each line starts where the one before it broke; the first at 0.
        const std::vector<std::uint64_t>& breaks = paragraph->getLineBreaks();
        for (std::uint32_t line = 0; line < paragraph->getLineCount(); ++line) {
            std::uint64_t offset = 0;
            if (line > 0 && line - 1 < breaks.size() && breaks[line - 1] >= paragraph->getStart())
                offset = breaks[line - 1] - paragraph->getStart();
            if (offset < static_cast<std::uint64_t>(laidOut->length()) && isCFPunctuation(laidOut->text()[offset]))
                return true;
        }
    }
    return false;
}

bool TXTextLayout::isEmoji(std::uint32_t offset)
{
    TxfitObjectLock lock(*this);
    for (const auto& glyph : _textObjects)
        if (glyph && glyph->charIndex == offset)
            return glyph->getIsEmoji();
    return false;
}

bool TXTextLayout::isAllWhitespace()
{
    TxfitObjectLock lock(*this);
    return getString().isAllWhitespace();
}

void TXTextLayout::reportErrorWithGlyphs(const std::vector<std::pair<KWString, char16_t>>& pairs) const
{
    TxGlyphReports& reports = txfitGlyphReports();
    std::lock_guard<std::mutex> lock(reports.mutex);
    std::u16string characters;
    bool anyNew = false;
    for (const auto& [font, character] : pairs) {
        if (!characters.empty())
            characters += u", ";
        characters.push_back(character);
        std::u16string key = font.utf16();
        key.push_back(character);
        std::uint32_t& count = reports.counts[key];
        if (count == 0) {
            anyNew = true;
            std::fprintf(stderr, "plexa: the 3D text of %s cannot build the character U+%04X\n", font.toUTF8().c_str(),
                         static_cast<unsigned>(character));
        }
        ++count;
    }
    if (!anyNew || pairs.empty())
        return;
    const KWString title = txfitFill(QVLocalizedString("ErrorWith3DGlyphAlertTitle"), pairs.front().first);
    const KWString message = txfitFill(QVLocalizedString("ErrorWith3DGlyphAlertMessage"), KWString(characters));
    const KWString button = QVLocalizedString("ErrorWith3DGlyphAlertContinue");
    QVShowErrorDialog(title, message, true, &button);
}
