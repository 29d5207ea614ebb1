// Style runs of the text layer: lookups, splitting, keeping runs in step with
// edits, naming their styles, and applying a style.

#include <Letterloom/TXSequenceBehaviorMaterials.h>
#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>

#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/CompositorObject/QVLightingFolder.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>

#include <algorithm>
#include <mutex>
#include <string>

namespace {

using TxLock = std::lock_guard<QVLockingGroupMutex>;

// Signed 32-bit comparisons of run and range ends, as the run walks make
// them (an empty run or range ends before it starts).
std::int64_t txLast(std::uint32_t start, std::uint32_t length)
{
    // The sum wraps as unsigned and is then read as signed, so a run at 0 with length 0 ends at
    // -1. Left unsigned it would end at 4294967295 and seem to overlap every range.
    return static_cast<std::int64_t>(static_cast<std::int32_t>(start + length - 1));
}

std::int64_t txSigned(std::uint32_t value) { return static_cast<std::int64_t>(static_cast<std::int32_t>(value)); }

} // namespace

// --- Lookups ---------------------------------------------------------------------------------------------

TXTextStyleRun* TXTextLayout::getStyleRunAtInsertionPoint(std::uint32_t offset)
{
    // Both ends count here, so at a boundary the earlier run wins: with runs {0,5} and {5,3},
    // offset 5 gives the first. Typed text therefore takes the style of the character before it.
    for (const auto& run : _styleRuns)
        if (run->start <= offset && offset <= run->end())
            return run.get();
    // An offset past every run falls back to the last one.
    if (!_styleRuns.empty())
        return _styleRuns.back().get();
    // With no runs at all, an empty run is made from a copy of the default style, so the result is
    // never null and the manager's own default style is not shared with this layout. The pointer
    // belongs to _styleRuns and lasts only as long as the run stays there.
    auto style = std::make_shared<TXTextStyle>(*TXTextStyleManager::getInstance()->getDefaultStyle());
    addStyle(style, true);
    _styleRuns.push_back(std::make_unique<TXTextStyleRun>(style, 0, 0));
    return _styleRuns.back().get();
}

std::shared_ptr<TXTextStyle> TXTextLayout::getStyleAtInsertionPoint(std::uint32_t offset)
{
    // A generator's render rewrites the runs under the layer's lock.
    TxLock lock(getGroupMutex());
    // The group mutex has to be re-entrant: getCurrentStyleForInsertion and
    // getCurrentSelectionStyle call this while they already hold it.
    return getStyleRunAtInsertionPoint(offset)->style;
}

TXTextStyleRun* TXTextLayout::getStyleRunAtCharOffset(std::uint32_t offset) const
{
    // The end is exclusive here, unlike at an insertion point: with runs {0,5} and {5,3}, offset 5
    // gives the second run. Empty runs never match.
    for (const auto& run : _styleRuns)
        if (run->start <= offset && offset < run->end())
            return run.get();
    // Offsets past the end give the last run, and an empty list gives null, since this lookup
    // never makes a run. It takes no lock itself.
    return _styleRuns.empty() ? nullptr : _styleRuns.back().get();
}

std::shared_ptr<TXTextStyle> TXTextLayout::getStyleAtCharOffset(std::uint32_t offset) const
{
    TxLock lock(const_cast<TXTextLayout*>(this)->getGroupMutex());
    TXTextStyleRun* run = getStyleRunAtCharOffset(offset);
    return run ? run->style : nullptr;
}

std::shared_ptr<TXTextStyle> TXTextLayout::getCurrentStyleForInsertion()
{
    TxLock lock(getGroupMutex());
    // A selection that covers exactly one run must yield that run's style. For runs {0,5} and
    // {5,3} with 5 to 8 selected, an anchor lookup at 5 would return the first run instead,
    // because insertion points include the end.
    if (!_selection.empty()) {
        const std::uint32_t min = _selection.min();
        const std::uint32_t length = _selection.max() - min;
        for (const auto& run : _styleRuns)
            if (run->start == min && run->length == length)
                return run->style;
    }
    return getStyleAtInsertionPoint(_selection.anchor);
}

std::shared_ptr<TXTextStyle> TXTextLayout::getCurrentSelectionStyle(bool* mixed)
{
    TxLock lock(getGroupMutex());
    if (_selection.empty()) {
        if (mixed)
            *mixed = false;
        return getStyleAtInsertionPoint(_selection.anchor);
    }
    std::vector<std::shared_ptr<TXTextStyle>> styles;
    getStylesInRange(styles, {_selection.min(), _selection.max() - _selection.min()});
    bool several = false;
    // Styles are compared by identity, not by content. Two runs whose styles look the same but are
    // separate objects, such as the copies a split makes, count as mixed.
    for (std::size_t i = 1; i < styles.size(); ++i)
        several = several || styles[i] != styles.front();
    if (mixed)
        *mixed = several;
    // Of several styles the first in text order stands for the selection; null means that no run
    // touches it.
    return styles.empty() ? nullptr : styles.front();
}

void TXTextLayout::getStylesInRange(std::vector<std::shared_ptr<TXTextStyle>>& styles, KWRange range)
{
    // An empty range still yields one style, that of the insertion point, and may create the first
    // run on the way.
    if (range.length == 0) {
        styles.push_back(getStyleAtInsertionPoint(range.start));
        return;
    }
    // Results are appended, one for each run touched, so the caller's earlier entries stay and a
    // style shared by two runs appears twice. An empty run strictly inside the range is included
    // too: {5,0} ends at 4 and so meets range {3,4}.
    for (const auto& run : _styleRuns)
        if (txSigned(run->start) <= txLast(range.start, range.length) &&
            txLast(run->start, run->length) >= txSigned(range.start))
            styles.push_back(run->style);
}

void TXTextLayout::getGlyphSelectedStyles(std::vector<std::shared_ptr<TXTextStyle>>& styles)
{
    for (std::uint32_t offset : _glyphSelection.offsets())
        if (std::shared_ptr<TXTextStyle> style = getStyleAtCharOffset(offset))
            styles.push_back(style);
    // The fallback tests the caller's vector, so it applies only if that came in empty and no
    // selected glyph had a style.
    if (styles.empty())
        styles.push_back(getStyleAtInsertionPoint(_selection.anchor));
}

// --- Splitting -----------------------------------------------------------------------------------------

std::unique_ptr<TXTextStyleRun> TXTextLayout::makeSplitPiece(const TXTextStyle& style, std::uint32_t start,
                                                             std::uint32_t length)
{
    // Each piece gets its own style object, so a later copyStyle on one piece leaves its
    // neighbours alone. The style is registered here, but the run is only returned: the caller has
    // to insert it at the right index.
    auto copy = std::make_shared<TXTextStyle>(style);
    addStyle(copy, true);
    return std::make_unique<TXTextStyleRun>(copy, start, length);
}

namespace {

// The part of range that overlaps run, grown over the second half of a
// surrogate pair when its last unit is a first half; the growth stays inside
// the run and the string. Empty (length 0) when they do not overlap.
KWRange txOverlap(const TXTextStyleRun& run, KWRange range, const std::u16string& text)
{
    const std::uint32_t start = std::max(range.start, run.start);
    const std::uint32_t end = std::min(range.start + range.length, run.end());
    if (end <= start)
        return {start, 0};
    // For example, with a pair at units 3 and 4, run {0,10} and range {2,2} give start 2 and end
    // 4. The last unit, 3, is a first half, so the length grows from 2 to 3 and the pair stays in
    // one run.
    std::uint32_t length = end - start;
    const std::uint32_t last = start + length - 1;
    if (last < text.size() && TXTextLayout::isHighSurrogatePair(text[last]) && end < run.end() &&
        end < text.size())
        ++length;
    return {start, length};
}

bool txOverlaps(const TXTextStyleRun& run, KWRange range)
{
    // This can be true where no character is shared: run {5,0} against range {3,4} passes, and so
    // does an empty range inside a run. Callers that cut runs must also check the length from
    // txOverlap.
    return !(txLast(run.start, run.length) < txSigned(range.start) ||
             txSigned(run.start) > txLast(range.start, range.length));
}

} // namespace

bool TXTextLayout::splitStyleRunsInRange(KWRange range)
{
    TxLock lock(getGroupMutex());
    const std::u16string text = getString().utf16();
    bool split = false;
    for (std::size_t i = 0; i < _styleRuns.size(); ++i) {
        TXTextStyleRun& run = *_styleRuns[i];
        if (!txOverlaps(run, range))
            continue;
        const KWRange overlap = txOverlap(run, range, text);
        // Drops the empty runs and empty ranges that txOverlaps lets through; without this, pieces
        // of length 0 would be made.
        if (overlap.length == 0)
            continue;
        const std::uint32_t end = run.end();
        const std::uint32_t overlapEnd = overlap.start + overlap.length;
        // The run already lies wholly within the range, so no cut is needed.
        if (overlap.start == run.start && overlapEnd == end)
            continue;
        // For run {0,10} and range {3,4}, the run shrinks to {0,3} and the pieces {3,4} and {7,3}
        // follow it. Total length and order are unchanged, so later runs need no shift.
        if (overlap.start > run.start) {
            // The run keeps the piece before the range; the range and the
            // piece after it follow, each with a copy of the style.
            std::vector<std::unique_ptr<TXTextStyleRun>> pieces;
            pieces.push_back(makeSplitPiece(*run.style, overlap.start, overlap.length));
            if (overlapEnd < end)
                pieces.push_back(makeSplitPiece(*run.style, overlapEnd, end - overlapEnd));
            run.length = overlap.start - run.start;
            // Text objects are pointed at the new runs before these move into the vector. Moving a
            // unique_ptr changes the owner but not the run's address, so the pointers handed out
            // here stay good.
            for (const auto& piece : pieces)
                updateStyleRun(piece.get());
            const std::size_t added = pieces.size();
            _styleRuns.insert(_styleRuns.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                              std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
            // Steps over the new pieces: one matches the overlap exactly and the other starts
            // after it.
            i += added;
        } else {
            // A new run takes the range; this run keeps its style for the
            // rest and is looked at again.
            auto head = makeSplitPiece(*run.style, overlap.start, overlap.length);
            // For run {0,10} and range {0,4}, the new head is {0,4} and this run becomes {4,6}.
            // The head goes in at index i, so the loop's next step lands on this run again, now
            // clear of the range.
            run.start = overlapEnd;
            run.length = end - overlapEnd;
            updateStyleRun(head.get());
            _styleRuns.insert(_styleRuns.begin() + static_cast<std::ptrdiff_t>(i), std::move(head));
        }
        split = true;
    }
    // Names carry the run's index, so inserted runs renumber those behind them.
    updateStyleNames();
    return split;
}

bool TXTextLayout::willSplitStyleRunsInRange(KWRange range)
{
    TxLock lock(getGroupMutex());
    const std::u16string text = getString().utf16();
    for (const auto& run : _styleRuns) {
        if (!txOverlaps(*run, range))
            continue;
        const KWRange overlap = txOverlap(*run, range, text);
        // Makes the same tests as splitStyleRunsInRange but changes nothing, so a caller can learn
        // beforehand whether a split would cut a run.
        if (overlap.length != 0 && (overlap.start != run->start || overlap.length != run->length))
            return true;
    }
    return false;
}

void TXTextLayout::insertStyleRun(const std::shared_ptr<TXTextStyle>& style, KWRange range)
{
    // The end is inclusive, so at a boundary the earlier run is found and the new run goes in
    // after it. Among contiguous runs, the case of equal starts below thus arises only for the
    // first run.
    const auto found = std::find_if(_styleRuns.begin(), _styleRuns.end(), [&](const auto& run) {
        return run->start <= range.start && range.start <= run->end();
    });
    if (found == _styleRuns.end() || !style)
        return;
    std::size_t index = static_cast<std::size_t>(found - _styleRuns.begin());
    TXTextStyleRun& run = **found;
    std::size_t shiftFrom = 0;
    if (range.start == run.start) {
        addStyle(style, true);
        _styleRuns.insert(found, std::make_unique<TXTextStyleRun>(style, range.start, range.length));
        // Shifting begins with the run that was found, which now sits behind the new one.
        shiftFrom = index + 1;
    } else if (range.start == run.end()) {
        addStyle(style, true);
        _styleRuns.insert(found + 1, std::make_unique<TXTextStyleRun>(style, range.start, range.length));
        shiftFrom = index + 2;
    } else {
        // Inserting {4,3} into run {0,10} leaves {0,4}, the new {4,3} and a tail {7,6}. The tail
        // is built with its start already moved, so shifting begins after it, at index + 3.
        const std::uint32_t end = run.end();
        run.length = range.start - run.start;
        std::shared_ptr<TXTextStyle> cut = run.style;
        addStyle(style, true);
        _styleRuns.insert(found + 1, std::make_unique<TXTextStyleRun>(style, range.start, range.length));
        auto tail = makeSplitPiece(*cut, range.start + range.length, end - range.start);
        // The position is worked out again from index because the previous insert invalidated
        // found.
        _styleRuns.insert(_styleRuns.begin() + static_cast<std::ptrdiff_t>(index) + 2, std::move(tail));
        shiftFrom = index + 3;
    }
    for (std::size_t i = shiftFrom; i < _styleRuns.size(); ++i)
        _styleRuns[i]->start += range.length;
}

void TXTextLayout::joinStyleRunsInRange(KWRange range)
{
    // An empty range, or one that starts at or past the end of the text, changes nothing.
    if (range.length == 0 || range.start >= getLength())
        return;
    const std::uint32_t rangeEnd = range.start + range.length;
    // Tracks the lowest index at which the joined run may go. Runs {0,4}, {4,4}, {8,4} with range
    // {2,8} trim to {0,2}, lose the middle run and keep {10,2}; insertAt is 1 and the result is
    // {0,2}, {2,8}, {10,2}.
    std::size_t insertAt = _styleRuns.size();
    for (std::size_t i = 0; i < _styleRuns.size();) {
        TXTextStyleRun& run = *_styleRuns[i];
        const std::uint32_t end = run.end();
        if (end <= range.start || run.start >= rangeEnd) {
            ++i;
            continue;
        }
        // The first run is never removed, even when the range covers it; it falls through to the
        // last branch and stays with length 0, behind the joined run.
        if (run.start >= range.start && end <= rangeEnd && i != 0) {
            // Wholly inside: taken out with its style.
            std::unique_ptr<TXTextStyleRun> gone = std::move(_styleRuns[i]);
            _styleRuns.erase(_styleRuns.begin() + static_cast<std::ptrdiff_t>(i));
            if (gone->style)
                removeStyle(gone->style);
            insertAt = std::min(insertAt, i);
            // The next run has moved into index i, so i does not advance.
            continue;
        }
        if (run.start < range.start && end > rangeEnd) {
            // The range lies inside this run: the run keeps its head and a
            // copy of its style takes the tail.
            run.length = range.start - run.start;
            _styleRuns.insert(_styleRuns.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                              makeSplitPiece(*run.style, rangeEnd, end - rangeEnd));
            insertAt = std::min(insertAt, i + 1);
            break;
        }
        if (run.start < range.start) {
            run.length = range.start - run.start;
            insertAt = std::min(insertAt, i + 1);
        } else {
            // Overlaps the range's end (or is the first run, wholly inside).
            const std::uint32_t keep = end > rangeEnd ? end - rangeEnd : 0;
            run.start = rangeEnd;
            run.length = keep;
            insertAt = std::min(insertAt, i);
        }
        ++i;
    }
    auto style = TXTextStyle::create(KWString(), QVChannelBase::nextID());
    addStyle(style, false);
    insertAt = std::min(insertAt, _styleRuns.size());
    _styleRuns.insert(_styleRuns.begin() + static_cast<std::ptrdiff_t>(insertAt),
                      std::make_unique<TXTextStyleRun>(style, range.start, range.length));
    // Starts follow the lengths again.
    std::uint32_t start = 0;
    // Rebuilding starts from the running total keeps the runs contiguous, so the order in the list
    // decides each run's position.
    for (const auto& run : _styleRuns) {
        run->start = start;
        start += run->length;
    }
}

// --- Edits -----------------------------------------------------------------------------------------------

void TXTextLayout::updateStyleRunsAfterTextInsert(std::uint32_t offset, std::uint32_t count)
{
    bool grown = false;
    for (const auto& run : _styleRuns) {
        if (grown) {
            // Just one run grows, the first to contain the offset with its end included; later
            // runs only move. Inserting 2 units at 5 turns {0,5}, {5,3} into {0,7}, {7,3}.
            run->start += count;
        } else if (run->start <= offset && offset <= run->end()) {
            run->length += count;
            grown = true;
        }
    }
}

void TXTextLayout::updateStyleRun(TXTextStyleRun* run)
{
    if (!run)
        return;
    TxLock lock(getGroupMutex());
    // Points each text object whose character lies in the run at that run. The run's start and
    // length must be final before the call, since they choose the objects.
    for (const auto& object : _textObjects)
        if (object && run->start <= object->charIndex && object->charIndex < run->end())
            object->setStyleRun(run);
}

void TXTextLayout::updateStyleRunsAfterTextDelete(std::uint32_t offset, std::uint32_t count)
{
    const KWRange deleted{offset, count};
    // Starts keep their values from before the deletion during this walk, so every overlap is
    // measured in the same coordinates. Deleting {3,6} from {0,5}, {5,3}, {8,4} takes 2 from the
    // first, removes the second and takes 1 from the third, leaving {0,3}, {3,3} after the
    // renumbering.
    for (std::size_t i = 0; i < _styleRuns.size();) {
        TXTextStyleRun& run = *_styleRuns[i];
        if (count == 0 || !txOverlaps(run, deleted)) {
            ++i;
            continue;
        }
        const std::uint32_t start = std::max(offset, run.start);
        const std::uint32_t end = std::min(offset + count, run.end());
        const std::uint32_t overlap = end > start ? end - start : 0;
        if (overlap == run.length) {
            // The first run survives at length 0, so after all text is deleted its style is still
            // there, and updateStyleRunsAfterTextInsert can grow it again at offset 0.
            if (i == 0) {
                run.length = 0;
                ++i;
                continue;
            }
            std::unique_ptr<TXTextStyleRun> gone = std::move(_styleRuns[i]);
            _styleRuns.erase(_styleRuns.begin() + static_cast<std::ptrdiff_t>(i));
            if (gone->style)
                removeStyle(gone->style);
            continue;
        }
        run.length -= overlap;
        ++i;
    }
    std::uint32_t start = 0;
    for (const auto& run : _styleRuns) {
        run->start = start;
        start += run->length;
    }
}

void TXTextLayout::clearStyleRuns()
{
    // The runs move to a local list first, so whatever removeStyle reaches already sees a layout
    // without runs, while the run objects live until this returns.
    std::vector<std::unique_ptr<TXTextStyleRun>> runs = std::move(_styleRuns);
    _styleRuns.clear();
    for (const auto& run : runs)
        if (run->style)
            removeStyle(run->style);
}

void TXTextLayout::clearStyleRunsWithoutAbort()
{
    std::vector<std::unique_ptr<TXTextStyleRun>> runs = std::move(_styleRuns);
    _styleRuns.clear();
    for (const auto& run : runs) {
        if (!run->style)
            continue;
        removeStyle(run->style);
        // The style can still be used after removeStyle because the run holds its own shared
        // reference.
        run->style->setNoAbort();
    }
}

void TXTextLayout::appendStyleRun(std::unique_ptr<TXTextStyleRun> run)
{
    // Takes ownership and ignores null. Runs must be appended in text order, since the start and
    // length are not checked here and the edit functions renumber by list order.
    if (run)
        _styleRuns.push_back(std::move(run));
}

void TXTextLayout::updateStyleNames()
{
    const std::string format = QVLocalizedString("Object Name Number").toUTF8();
    const KWString name = QVLocalizedString("Text Style Name");
    const std::size_t object = format.find("%@");
    const std::size_t number = format.find("%d");
    for (std::size_t i = 0; i < _styleRuns.size(); ++i) {
        const std::shared_ptr<TXTextStyle>& style = _styleRuns[i]->style;
        if (!style)
            continue;
        // The first run's style takes the plain name; later ones add their index. With the format
        // "%@ %d" and the name "Style", the run at index 2 becomes "Style 2".
        if (i == 0) {
            style->setName(name, false);
            continue;
        }
        std::string text = format;
        const std::string digits = std::to_string(i);
        // Replace the later placeholder first so the earlier one's position
        // holds.
        if (object != std::string::npos && number != std::string::npos) {
            if (number > object) {
                text.replace(number, 2, digits);
                text.replace(object, 2, name.toUTF8());
            } else {
                text.replace(object, 2, name.toUTF8());
                text.replace(number, 2, digits);
            }
        } else {
            // A localized format lacking either placeholder falls back to the name, a space and
            // the number.
            text = name.toUTF8() + " " + digits;
        }
        style->setName(KWString(text), false);
    }
}

void TXTextLayout::followWholeString()
{
    // Runs are dropped from the back, so the first run's style is the one that ends up covering
    // the whole string.
    while (_styleRuns.size() > 1) {
        std::unique_ptr<TXTextStyleRun> run = std::move(_styleRuns.back());
        _styleRuns.pop_back();
        if (run->style)
            removeStyle(run->style);
    }
    getStyleRunAtInsertionPoint(0); // makes the run when there is none
    _styleRuns.front()->start = 0;
    _styleRuns.front()->length = getLength();
    if (_paragraphStyles.empty())
        createParagraphStylesFromNewLines(true);
    rebuildParagraphStyles();
    for (const auto& paragraph : _paragraphStyles)
        paragraph->dirty(true);
}

// --- Applying a style ---------------------------------------------------------------------------------

void TXTextLayout::setStyle(const std::shared_ptr<TXTextStyle>& style, bool* replacedOut)
{
    // This early return leaves replacedOut unwritten, so callers should set it beforehand.
    if (_styleList.empty() || !style)
        return;
    const std::shared_ptr<TXTextStyle> first = _styleList.front();
    // A font-only copy leaves the layout flat or 3D as it is; any other copy brings the style's
    // own setting.
    const bool target3D = style->getCopyFlags() == TXTextStyle::kCopyFont ? is3D() : style->is3D();
    // Decided before the toggle and the default material below, while both styles are still as
    // they came in.
    const bool replaced = StyleWillReplaceMaterial(*style, *first);
    if (target3D != is3D())
        didToggleIs3D(target3D, false);
    if (style->getNumberOfMaterials() == 0)
        style->addDefaultMaterial();
    if (style->getNumberOfMaterials() > 0) {
        QVChannelUint32& id = style->getMaterials().front()->sequenceIDChannel();
        // A sequence ID of 0 counts as unassigned. The front material gets the next available ID
        // here, before its folders can be added or the style copied. This writes to the caller's
        // style object.
        if (id.getValueAsDouble(kCMTimeZero) == 0.0) {
            id.setValueAndIgnoreRecordOption(kCMTimeZero,
                                             static_cast<double>(NextAvailableMaterialSequenceID(_sequenceChannels)));
            id.setDefaultToCurrentValue();
        }
    }
    if (replacedOut)
        *replacedOut = replaced;

    // A style that brings other materials: the sequence folders of the old
    // ones go, every style takes copies of the new ones, and the folders are
    // made again from the new ones once the styles have them.
    auto stripMaterials = [&] {
        RemoveAllMaterialsFromSequenceBehaviors(*this);
        RemoveAllMaterialsFromSequenceChannels(_sequenceChannels);
        ReplaceAllMaterialsInStyles(*this, style->getMaterials());
    };
    auto addMaterialFolders = [&] {
        AddAllMaterialsToSequenceChannels(style, _sequenceChannels);
        AddAllMaterialsToSequenceBehaviors(*this, style);
    };

    if (_selection.empty()) {
        if (replaced)
            stripMaterials();
        // Without a selection, a preset changes only the style at the insertion point, while any
        // other style is copied onto every style of the layout.
        if (style->isPreset()) {
            if (std::shared_ptr<TXTextStyle> typing = getCurrentStyleForInsertion())
                typing->copyStyle(*style);
        } else {
            // Walks a snapshot, so a change to _styleList during the copying cannot upset the
            // loop.
            for (const auto& s : std::vector<std::shared_ptr<TXTextStyle>>(_styleList))
                s->copyStyle(*style);
        }
        if (replaced)
            addMaterialFolders();
        return;
    }
    const KWRange range{_selection.min(), _selection.max() - _selection.min()};
    // Splitting first means that the copy below reaches the selected characters and not the rest
    // of their runs. It must precede getStylesInRange, which then picks up the new pieces' styles.
    if (style->getCopyFlags() != TXTextStyle::kCopyAll)
        splitStyleRunsInRange(range);
    if (replaced)
        stripMaterials();
    std::vector<std::shared_ptr<TXTextStyle>> styles;
    getStylesInRange(styles, range);
    for (const auto& s : styles)
        s->copyStyle(*style);
    if (replaced)
        addMaterialFolders();
}

void TXTextLayout::didToggleIs3D(bool on, bool copyAppearance)
{
    // Extruded text draws no flat glow or drop shadow of its own colours:
    // their colour sources go back to plain colour and hide (0x400000) with
    // the glow's and shadow's scale and corner rows, and the face and outline
    // folders are hidden (flag 2) while 3D; the layer's specularity and
    // shininess rows show only then. These are inspector flags: what is drawn
    // does not change. With copyAppearance the flat face colour and the
    // front substance's colour follow each other. Render threads read the
    // styles' channels under the layer's lock.
    constexpr std::uint64_t kHidden3D = 0x400000;
    {
        TxLock lock(getGroupMutex());
        for (const auto& style : _styleList) {
            style->set3D(on);
            QVChannelEnum* glowSource = style->getGlowColorSource();
            QVChannelEnum* shadowSource = style->getDropShadowColorSource();
            for (QVChannelEnum* source : {glowSource, shadowSource}) {
                if (!source)
                    continue;
                // Only switching on resets the source. Switching off enables the channel again but
                // does not bring back the earlier choice.
                if (on)
                    source->setValue(kCMTimeZero, 0.0);
                source->enable(!on, false);
            }
            for (QVChannelFolder* folder : {style->getGlowFolder(), style->getDropShadowFolder()})
                if (folder)
                    folder->setFoldFlag(4, on);
            QVChannelBase* hidden[] = {glowSource,
                                       &style->getGlowScaleChannel(),
                                       style->getGlowFourCorner(),
                                       shadowSource,
                                       style->getDropShadowFixedSource(),
                                       &style->getDropShadowScaleChannel(),
                                       style->getDropShadowFourCorner()};
            for (QVChannelBase* channel : hidden)
                if (channel)
                    channel->setFlag(kHidden3D, on);
            if (copyAppearance) {
                if (on)
                    Copy2DAppearanceTo3D(style);
                else
                    Copy3DAppearanceTo2D(style);
            }
            for (QVChannelFolder* folder : {style->getFaceFolder(), style->getOutlineFolder()})
                if (folder)
                    folder->setFlag(2, on);
        }
        for (std::uint32_t id : {QVLightingFolder::kSpecularityID, QVLightingFolder::kShininessID})
            if (QVChannelBase* channel = getLightingFolder().getChildWithID(id))
                channel->setFlag(kHidden3D, on);
    }
    // Logged after the block above has released the lock.
    QVMsgTracerLogUIUsage("3D Text Toggle", "3D Text", on ? "1" : "0");
}

void TXTextLayout::followRestored3D(bool was)
{
    const bool on = is3D();
    // The caller passes the state from before the restore. Without a real change nothing happens,
    // which keeps the scene's count of 3D text objects from being adjusted twice for one state.
    if (on == was)
        return;
    didToggleIs3D(on, false);
    if (QVScene* scene = getScene()) {
        if (on)
            scene->incNum3DTextObjects();
        else
            scene->decNum3DTextObjects();
    }
}
