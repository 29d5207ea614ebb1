// Paragraph settings under the cursor: the channels and values of the
// paragraph at the cursor or of the paragraphs the selection touches, and
// the alignment set on them.

#include <Letterloom/TXTextLayout.h>

#include <Letterloom/TXParagraphStyle.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>

#include <algorithm>

namespace {

using TxLock = std::lock_guard<QVLockingGroupMutex>;

// The index of the paragraph at offset x: the first that covers it, else
// the last.
std::size_t txpsParagraphAt(const std::vector<std::unique_ptr<TXParagraphStyle>>& paragraphs, std::uint64_t x)
{
    // The end is exclusive. With paragraphs 0 to 6 and 6 to 11, offset 6 gives index 1, and 11,
    // which neither covers, also gives 1 through the fallback. An empty list yields 0, which is
    // not a valid index, so callers that go on to index the list must test for empty first.
    for (std::size_t i = 0; i < paragraphs.size(); ++i)
        if (x >= paragraphs[i]->getStart() && x < paragraphs[i]->getEnd())
            return i;
    return paragraphs.empty() ? 0 : paragraphs.size() - 1;
}

} // namespace

// With a selection, the paragraph at its start answers. The returned pointer refers into a
// paragraph the layer owns: it must not be kept past an edit that removes that paragraph, and the
// lock no longer covers it after the return.
QVChannelDouble* TXTextLayout::getLineSpacingChannel()
{
    TxLock lock(getGroupMutex());
    if (_paragraphStyles.empty())
        return nullptr;
    return &_paragraphStyles[txpsParagraphAt(_paragraphStyles, getSelectionStart())]->getLineSpacingChannel();
}

QVChannelEnum* TXTextLayout::getHorizontalAlignmentChannel()
{
    TxLock lock(getGroupMutex());
    if (_paragraphStyles.empty())
        return nullptr;
    return &_paragraphStyles[txpsParagraphAt(_paragraphStyles, getSelectionStart())]->getAlignmentChannel();
}

QVChannelEnum* TXTextLayout::getJustificationChannel()
{
    TxLock lock(getGroupMutex());
    if (_paragraphStyles.empty())
        return nullptr;
    return &_paragraphStyles[txpsParagraphAt(_paragraphStyles, getSelectionStart())]->getJustificationChannel();
}

// Without paragraphs the result is 0.0, which a caller cannot tell apart from an alignment whose
// value is 0.
double TXTextLayout::getAlignmentAtCursor()
{
    TxLock lock(getGroupMutex());
    if (_paragraphStyles.empty())
        return 0.0;
    return static_cast<double>(_paragraphStyles[txpsParagraphAt(_paragraphStyles, getSelectionStart())]->getAlignment());
}

// The line number is the zero-based paragraph index, so soft-wrapped lines do not count. A layer
// without paragraphs also answers 0.
unsigned TXTextLayout::getHardLineAtCursor()
{
    TxLock lock(getGroupMutex());
    return static_cast<unsigned>(txpsParagraphAt(_paragraphStyles, getSelectionStart()));
}

void TXTextLayout::getLineSpacingChannels(std::vector<QVChannelDouble*>* out)
{
    if (!out)
        return;
    TxLock lock(getGroupMutex());
    const std::u16string text = getString().utf16();
    const std::uint64_t lo = getSelectionStart();
    const std::uint64_t hi = getSelectionEnd();
    // The last selected character, as the selection's end is exclusive. Selecting 2 to 6 gives 5,
    // so a paragraph starting at 6 is not touched. A bare cursor stays as it is.
    const std::uint64_t h = hi != lo ? hi - 1 : hi;
    for (const auto& p : _paragraphStyles) {
        // Leaves out the closing line break when text follows it. In "Hello\nWorld" the first
        // paragraph then reaches 5: a cursor at 5 picks the first paragraph, a cursor at 6 only
        // the second.
        std::uint64_t e = p->getEnd();
        if (e > 0 && e < text.size() && (text[e - 1] == u'\r' || text[e - 1] == u'\n'))
            e -= 1;
        if (h < p->getStart() || e < lo)
            continue;
        out->push_back(&p->getLineSpacingChannel());
    }
}

void TXTextLayout::getHorizontalAlignmentChannels(std::vector<QVChannelEnum*>* out)
{
    if (!out)
        return;
    TxLock lock(getGroupMutex());
    const std::uint64_t lo = getSelectionStart();
    const std::uint64_t hi = getSelectionEnd();
    // Both ends count as touching here, unlike in getLineSpacingChannels: a cursor at 6 between
    // paragraphs 0 to 6 and 6 to 11 adds both channels.
    for (const auto& p : _paragraphStyles)
        if (!(hi < p->getStart() || p->getEnd() < lo))
            out->push_back(&p->getAlignmentChannel());
}

// Compares each paragraph in the range with the first one, so a range within one paragraph is
// true. No paragraphs at all gives false.
bool TXTextLayout::areAllSelectedAlignmentsEqual(bool all)
{
    TxLock lock(getGroupMutex());
    if (_paragraphStyles.empty())
        return false;
    const std::uint64_t from = all ? 0 : getSelectionStart();
    const std::uint64_t to = all ? _textObjects.size() : getSelectionEnd();
    const std::size_t i = txpsParagraphAt(_paragraphStyles, from);
    // The end offset is looked up as it is, so a selection that stops exactly at a paragraph's
    // start takes that paragraph in as well.
    const std::size_t j = txpsParagraphAt(_paragraphStyles, to);
    for (std::size_t k = i; k <= j; ++k)
        if (_paragraphStyles[k]->getAlignment() != _paragraphStyles[i]->getAlignment())
            return false;
    return true;
}

// Appends one value per paragraph in text order, repeats included, over the same range that
// areAllSelectedAlignmentsEqual compares.
void TXTextLayout::getSelectedAlignments(std::vector<int>* out, bool all)
{
    if (!out)
        return;
    TxLock lock(getGroupMutex());
    if (_paragraphStyles.empty())
        return;
    const std::uint64_t from = all ? 0 : getSelectionStart();
    const std::uint64_t to = all ? _textObjects.size() : getSelectionEnd();
    const std::size_t i = txpsParagraphAt(_paragraphStyles, from);
    const std::size_t j = txpsParagraphAt(_paragraphStyles, to);
    for (std::size_t k = i; k <= j; ++k)
        out->push_back(_paragraphStyles[k]->getAlignment());
}

void TXTextLayout::setAlignmentAtCursor(double alignment, bool all)
{
    TxLock lock(getGroupMutex());
    if (_paragraphStyles.empty())
        return;
    // The fraction is cut off, not rounded: 1.9 is stored as 1.
    const int value = static_cast<int>(alignment);
    const std::uint64_t length = getLength();
    const std::uint64_t from = all ? 0 : getSelectionStart();
    const std::uint64_t to = all ? length : getSelectionEnd();
    std::uint64_t a = from;
    // Starts at an index no paragraph has, so the first pass cannot be mistaken for a repeat.
    std::size_t previous = _paragraphStyles.size();
    while (a <= to) {
        const std::size_t index = txpsParagraphAt(_paragraphStyles, a);
        // The last paragraph answers for every offset past the text: once.
        if (index == previous)
            break;
        previous = index;
        TXParagraphStyle& p = *_paragraphStyles[index];
        p.setAlignment(value);
        p.dirty(true);
        // Jumps straight to the next paragraph. For "Hello\nWorld" with all set, a goes 0, 6, 11;
        // as 11 is the text's length it becomes 12, which is past the end offset and stops the
        // loop.
        a = p.getEnd();
        if (a == length)
            a += 1;
    }
    // Realigned lines move, so bounds cached for the old alignment must not be reused.
    clearLayerBoundsCaches();
}
