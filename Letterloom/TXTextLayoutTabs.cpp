// Tab editing of a text layer: the ruler and the inspector edit the tab
// stops of every paragraph of the selection at once.

#include <Letterloom/TXTextLayout.h>

#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTabStop.h>

#include <set>
#include <stdexcept>

// Applies tab stop edits to the paragraphs the selection touches and answers which paragraph is
// current. Character offsets are mapped to paragraph indices here, and the other methods build on
// that mapping. An edit given a tab index first turns it into a position using the current
// paragraph, the one at the selection's start, then applies that position to each selected
// paragraph. Edits end by marking the layer dirty.
std::size_t TXTextLayout::tabParagraphIndex(std::uint64_t offset) const
{
    // Without this check, size() - 1 below would wrap around on an empty list.
    if (_paragraphStyles.empty())
        throw std::out_of_range("the text layer has no paragraph");
    for (std::size_t i = 0; i < _paragraphStyles.size(); ++i)
        if (_paragraphStyles[i]->getStart() <= offset && offset < _paragraphStyles[i]->getEnd())
            return i;
    // Offsets outside every range, such as the end of the text, fall to the last paragraph: with
    // ranges [0,5) and [5,9), offset 5 gives index 1 by the loop and 9 gives 1 here.
    return _paragraphStyles.size() - 1;
}

void TXTextLayout::forSelectedParagraphs(const std::function<void(TXParagraphStyle&)>& edit)
{
    const std::size_t first = tabParagraphIndex(_selection.min());
    const std::size_t last = tabParagraphIndex(_selection.max());
    for (std::size_t i = first; i <= last && i < _paragraphStyles.size(); ++i)
        edit(*_paragraphStyles[i]);
}

void TXTextLayout::insertTab(double x, TXTabType type)
{
    // Each paragraph met walking the selection, once, when it has no tab
    // there yet.
    std::set<TXParagraphStyle*> met;
    for (std::uint64_t c = _selection.min(); c <= _selection.max(); ++c) {
        TXParagraphStyle* paragraph = _paragraphStyles.at(tabParagraphIndex(c)).get();
        if (!met.insert(paragraph).second)
            continue;
        if (!paragraph->containsTabAt(x)) {
            paragraph->insertTab(x, type);
            paragraph->dirty(true);
        }
    }
    dirty();
}

void TXTextLayout::setTabToType(unsigned index, TXTabType type)
{
    // The index counts only in the current paragraph; the others are matched by position, since
    // their tabs may be numbered differently.
    const double p = getCurrentParagraphStyle()->getTabAtIndex(index)->getPosition();
    forSelectedParagraphs([&](TXParagraphStyle& paragraph) { paragraph.setTabAtPosToType(p, type); });
    dirty();
}

void TXTextLayout::setTabToPos(unsigned index, double x)
{
    // Read before the loop, because the edit moves this very tab.
    const double p = getCurrentParagraphStyle()->getTabAtIndex(index)->getPosition();
    forSelectedParagraphs([&](TXParagraphStyle& paragraph) { paragraph.setTabFromPosToPos(p, x); });
    dirty();
}

void TXTextLayout::deleteTab(unsigned index)
{
    deleteTab(getCurrentParagraphStyle()->getTabAtIndex(index)->getPosition());
    dirty();
}

void TXTextLayout::deleteTab(double x)
{
    forSelectedParagraphs([&](TXParagraphStyle& paragraph) { paragraph.deleteTab(x); });
    dirty();
}

void TXTextLayout::cycleTabType(unsigned index)
{
    // The current paragraph's next type goes to the matching tab of every
    // selected paragraph.
    const int type = getCurrentParagraphStyle()->getTabAtIndex(index)->getTypeAsIndex();
    // Types 0 to 3 wrap, so 2 becomes 3 and 3 becomes 0; a value outside that range is kept.
    const int next = type >= 0 && type <= 3 ? (type + 1) % 4 : type;
    setTabToType(index, static_cast<TXTabType>(next));
}

std::vector<TXTabStop*> TXTextLayout::getTabs() const { return getCurrentParagraphStyle()->getTabs(); }

TXParagraphStyle* TXTextLayout::getCurrentParagraphStyle() const
{
    return _paragraphStyles.at(tabParagraphIndex(_selection.min())).get();
}

unsigned TXTextLayout::getCurrentParagraphStyleIndex() const
{
    return static_cast<unsigned>(tabParagraphIndex(_selection.min()));
}

// Read at time zero; a nonzero value means shown.
bool TXTextLayout::getShowRulers() const { return layerValue(kShowRulersID, kCMTimeZero) != 0.0; }

bool TXTextLayout::getShowScrollBars() const { return layerValue(kShowScrollBarsID, kCMTimeZero) != 0.0; }
