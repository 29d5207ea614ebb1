#include <Talvex/UI/QVTimelineRowForViewer.h>

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/UI/QVTimelineViewForViewer.h>

#include <cmtime/CMTimeHelpers.h>

QVTimelineRowForViewer::QVTimelineRowForViewer(QVTimelineViewForViewer* timeline) : QVTimelineRow(timeline, 0) {}

QVTimelineRowForViewer::~QVTimelineRowForViewer() = default;

QVTimelineViewForViewer* QVTimelineRowForViewer::viewer() const
{
    return static_cast<QVTimelineViewForViewer*>(_timeline);
}

void QVTimelineRowForViewer::buildout()
{
    // Ghosts only during a trim or a slip, not a whole move.
    _built = true;
    _bars.clear();
    const std::uint32_t moving = _timeline->moving() & kQVTimelineBarDragBits;
    const bool ghosts = moving != 0 && moving != kQVTimelineBarDragBits;
    std::vector<QVTimelineBar> ghostBars;

    // Each selected object as one bar (a group too).
    std::vector<QVTimelineBar> bars;
    std::vector<QVTimelineBar> selectedBars;
    for (QVChannelObjectRoot* root : viewer()->selectedObjectRoots())
        addRootNoRecursion(root, &bars, &selectedBars, ghosts ? &ghostBars : nullptr, nullptr, nullptr);

    // Selected and unselected bars merge apart: no overlap between them.
    std::vector<QVTimelineOverlap> overlaps;
    std::vector<QVTimelineBar> mergedSelected;
    mergeBars(mergedSelected, &overlaps, selectedBars);
    mergeBars(_bars, &overlaps, bars);
    for (QVTimelineBar& b : mergedSelected)
        _bars.push_back(std::move(b));

    // Ghost bars, merged on their own, lie under all others.
    if (ghosts) {
        std::vector<QVTimelineBar> mergedGhosts;
        mergeBars(mergedGhosts, nullptr, ghostBars);
        _bars.insert(_bars.begin(), std::make_move_iterator(mergedGhosts.begin()),
                     std::make_move_iterator(mergedGhosts.end()));
    }

    // The overlaps are kept for drawing.
    if (overlaps.empty())
        _overlaps.reset();
    else
        _overlaps = std::make_unique<std::vector<QVTimelineOverlap>>(std::move(overlaps));

    // A drop shows as a selected bar of its own, with its overlaps.
    if (viewer()->dropping()) {
        QVTimelineBar drop;
        if (std::optional<std::string> name = _timeline->getDropName())
            drop.name = KWString(*name);
        drop.timeRange = _timeline->getDropRange();
        drop.colorIndex = _timeline->getDropColor();
        drop.alpha = 0.8f;
        drop.kind = kQVTimelineBarKindObject;
        drop.selected = true;
        std::vector<QVTimelineBar> one;
        one.push_back(drop);
        if (!_overlaps)
            _overlaps = std::make_unique<std::vector<QVTimelineOverlap>>();
        checkBarsForOverlaps(one, _bars, *_overlaps, frameDuration());
        _bars.push_back(std::move(drop));
    }

    // Children show as objects in the viewer's timeline.
    for (QVTimelineBar& b : _bars)
        if (b.kind == kQVTimelineBarKindChild)
            b.kind = kQVTimelineBarKindObject;
}

void QVTimelineRowForViewer::findRootsFrom(QVChannelObjectRoot* root, const KWTimeRange* matching, bool,
                                           std::set<QVChannelObjectRoot*>& rootList, bool selectedOnly)
{
    if (root) {
        QVTimelineRow::findRootsFrom(root, matching, true, rootList, selectedOnly);
        return;
    }
    for (QVChannelObjectRoot* object : viewer()->selectedObjectRoots())
        if (!selectedOnly || viewer()->isRootSelected(object))
            QVTimelineRow::findRootsFrom(object, matching, true, rootList, selectedOnly);
}

void QVTimelineRowForViewer::findRootsFrom(QVChannelObjectRoot* root, CMTime mouseTime,
                                           std::set<QVChannelObjectRoot*>& rootList)
{
    if (root) {
        QVTimelineRow::findRootsFrom(root, mouseTime, rootList);
        return;
    }
    for (QVChannelObjectRoot* object : viewer()->selectedObjectRoots())
        QVTimelineRow::findRootsFrom(object, mouseTime, rootList);
}

void QVTimelineRowForViewer::checkMouseInOverlaps(CMTime mouseTime, KWTimeRange& selectRange, KWTimeRange& dragRange)
{
    if (!_overlaps)
        return;
    const CMTime fd = frameDuration();
    // The overlap under the pointer, if any.
    const QVTimelineOverlap* hit = nullptr;
    for (const QVTimelineOverlap& overlap : *_overlaps)
        if (CMTimeCompare(overlap.range.start, mouseTime) <= 0 &&
            CMTimeCompare(mouseTime, overlap.range.getLast(fd)) <= 0) {
            hit = &overlap;
            break;
        }
    if (!hit)
        return;
    // A click there selects the overlap.
    selectRange = hit->range;
    dragRange = hit->range;
    // A drag takes along every selected object that touches the overlap.
    for (QVChannelObjectRoot* object : viewer()->selectedObjectRoots()) {
        const KWTimeRange extent = object->getTimeExtent();
        if (CMTimeCompare(extent.start, selectRange.getEnd()) <= 0 &&
            CMTimeCompare(extent.getEnd(), selectRange.start) >= 0)
            dragRange.setAsUnionWith(extent, fd);
    }
}
