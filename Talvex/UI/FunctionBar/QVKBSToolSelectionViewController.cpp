/*
 * Offers the tools valid for the document as a row of segments and keeps the current one selected
 * and in view. A refresh rebuilds the models and the selection, and scrolling then works from
 * both, so it has to come second. Choosing a segment sends that tool's command and closes the
 * panel.
 */
#include <Talvex/UI/FunctionBar/QVKBSToolSelectionViewController.h>

#include <Talvex/UI/FunctionBar/QVKBSIdentifier.h>

#include <algorithm>
#include <cmath>
#include <numeric>

double QVKBSToolSelection_segmentWidthForIndex(std::size_t index, std::size_t lastIndex)
{
    // The end segments are 4 narrower: for a button width W, three segments measure W - 4, W and W
    // - 4. A lone segment is both first and last and is narrowed once.
    return index == 0 || index == lastIndex ? double(QVKBS_MinButtonWidth) - 4 : double(QVKBS_MinButtonWidth);
}

QVKBSToolSelectionViewController::QVKBSToolSelectionViewController(QVDocument* document)
    : QVKBSAbstractBaseViewController(document)
{
}

std::vector<double> QVKBSToolSelectionViewController::segmentWidths() const
{
    std::vector<double> widths;
    // The subtraction of 1 is reached only with at least one model, so it cannot wrap around.
    for (std::size_t i = 0; i < _models.size(); ++i)
        widths.push_back(QVKBSToolSelection_segmentWidthForIndex(i, _models.size() - 1));
    return widths;
}

void QVKBSToolSelectionViewController::viewWillAppear()
{
    updateToCurrentDocumentState();
    scrollSelectedSegmentToVisibleAnimated(false);
}

void QVKBSToolSelectionViewController::updateWithNotificationFlags(std::uint32_t flags)
{
    if (flags & 0x68) {
        updateToCurrentDocumentState();
        scrollSelectedSegmentToVisibleAnimated(true);
    }
}

void QVKBSToolSelectionViewController::updateToCurrentDocumentState()
{
    _models = QVKBSIdentifier::validToolIdentifierModelsWithDocument(document());
    const std::string current = QVKBSIdentifier::currentToolShortIdentifierWithDocument(document());
    // Segment 0 stays selected when no model matches the current tool or the list is empty.
    _selected = 0;
    for (std::size_t i = 0; i < _models.size(); ++i)
        if (_models[i]->shortIdentifier == current)
            _selected = int(i);
}

double QVKBSToolSelectionViewController::scrollSelectedSegmentToVisibleAnimated(bool animated)
{
    const std::vector<double> widths = segmentWidths();
    const double controlWidth = std::accumulate(widths.begin(), widths.end(), 0.0);
    const double w = widths.empty() ? 0 : QVKBSToolSelection_segmentWidthForIndex(std::size_t(_selected), widths.size() - 1);
    const double offset = _selected * w;
    // A row 400 wide in a 300 wide view can scroll by at most 100, so an offset of 180 becomes
    // 100. A row that fits gives 0. Right to left, the offset is mirrored: 30 becomes 70.
    const double largest = std::max(0.0, std::trunc(controlWidth - _scrollWidth));
    double x = std::min(offset, largest);
    if (rightToLeft)
        x = largest - x;
    _scrollOffset = x;
    return animated ? 0.4 : 0.0;
}

void QVKBSToolSelectionViewController::onSegmentChanged(int index)
{
    // The negative test comes first because -1 converted to size_t would be a huge number.
    if (index < 0 || std::size_t(index) >= _models.size())
        return;
    _selected = index;
    callSelectorWithShortIdentifier(_models[std::size_t(index)]->shortIdentifier);
    dismiss();
}
