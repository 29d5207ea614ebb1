#include <Letterloom/TXHelperFunctions.h>

#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>

#include <mutex>

namespace TXHelperFunctions {

TXParagraphStyle* GetParagraphContainingCursorIndex(const TXTextLayout& layer, std::uint64_t c)
{
    const auto& paragraphs = layer.getParagraphStyles();
    for (const auto& paragraph : paragraphs)
        if (paragraph->getStart() <= c && c < paragraph->getEnd())
            return paragraph.get();
    return paragraphs.empty() ? nullptr : paragraphs.back().get();
}

std::shared_ptr<TXTextObject> GetTextObjectContainingCharIndex(TXTextLayout& layer, std::uint64_t o)
{
    std::lock_guard<QVLockingGroupMutex> lock(layer.getGroupMutex());
    for (const auto& glyph : layer.getTextObjects())
        if (glyph && glyph->charIndex <= o && o < static_cast<std::uint64_t>(glyph->charIndex) + glyph->charCount)
            return glyph;
    return {};
}

void SetCaretMovementMap(TXParagraphStyle& paragraph, const std::vector<std::vector<std::uint64_t>>& lines)
{
    paragraph.clearLeftRightCaretPositionMaps();
    const bool rightToLeft = paragraph.isRightToLeft();
    auto lastOf = [&](std::size_t line) {
        return line < lines.size() && !lines[line].empty() ? lines[line].back() : kNoCaretNeighbour;
    };
    auto firstOf = [&](std::size_t line) {
        return line < lines.size() && !lines[line].empty() ? lines[line].front() : kNoCaretNeighbour;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::uint64_t>& line = lines[i];
        for (std::size_t j = 0; j < line.size(); ++j) {
            std::uint64_t left = 0, right = 0;
            if (j > 0)
                left = line[j - 1];
            else if (rightToLeft)
                left = lastOf(i + 1);
            else
                left = i > 0 ? lastOf(i - 1) : kNoCaretNeighbour;
            if (j + 1 < line.size())
                right = line[j + 1];
            else if (!rightToLeft)
                right = firstOf(i + 1);
            else
                right = i > 0 ? firstOf(i - 1) : kNoCaretNeighbour;
            paragraph.setCaretPositionPair(line[j], static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(right));
        }
    }
}

} // namespace TXHelperFunctions
