#include <Talvex/UI/QVTimelineRow.h>

#include <cmath>

TimelineBarFacets& TimelineBarFacets::shared()
{
    static TimelineBarFacets facets;
    return facets;
}

TimelineBarFacets::TimelineBarFacets() = default;

TimelineBarFacets::ImageList TimelineBarFacets::imageArray(const std::string&, const std::string&) { return {}; }

const ui::Image* TimelineBarFacets::imageAt(const ImageList& list, bool selected, bool active)
{
    const std::size_t index = (selected ? 1u : 0u) + (active ? 0u : 2u);
    return index < list.size() ? &list[index] : nullptr;
}

void TimelineBarFacets::draw(ui::Painter&, const QVTimelineBar&, const ui::Rect&, bool, bool, bool, bool, bool) const
{
}

const ui::Image* TimelineBarFacets::getLoopImage(const ui::Rect&, int, int, bool, bool, bool) const
{
    return nullptr;
}

QVTimelineRow::QVTimelineRow(QVTimelineView* timeline, int row) : _timeline(timeline), _row(row) {}

QVTimelineRow::~QVTimelineRow() { clearData(); }

void QVTimelineRow::clearData()
{
    _bars.clear();
    if (_overlaps)
        _overlaps->clear();
    _built = false;
}

void QVTimelineRow::clearKeyframeSelection() { _lastKeyframeMouse.reset(); }
QVChannelObjectRoot* QVTimelineRow::getRoot() const { return nullptr; }
bool QVTimelineRow::topped() const { return true; }
bool QVTimelineRow::showKeyframesGutter() const { return false; }
bool QVTimelineRow::shouldDrawActive() const { return true; }
int QVTimelineRow::colorIndexOf(QVChannelObjectRoot*) const { return kQVTimelineBarColorBlue; }
KWTimeRange QVTimelineRow::naturalMediaRange(QVChannelObjectRoot*) const { return {}; }

ui::Rect QVTimelineRow::barRectFrom(const QVTimelineBar&, const ui::Rect& rowRect, double, CMTime, CMTime) const
{
    return rowRect;
}

ui::Rect QVTimelineRow::barRectFrom(const QVTimelineBar& bar, const ui::Rect& rowRect, double pixelsPerSecond) const
{
    return barRectFrom(bar, rowRect, pixelsPerSecond, bar.timeRange.start, bar.timeRange.duration);
}

ui::Rect QVTimelineRow::markerRectFromBarRect(const ui::Rect& r)
{
    return ui::Rect(r.origin.x, r.origin.y - 4, r.size.width, r.size.height - 1);
}

void QVTimelineRow::buildout() {}

bool QVTimelineRow::addRoot(QVChannelObjectRoot*, std::vector<QVTimelineBar>*, std::vector<QVTimelineBar>*,
                            std::vector<QVTimelineBar>*, std::vector<QVTimelineBar>*, std::vector<QVTimelineBar>*,
                            std::vector<QVTimelineOverlap>*)
{
    return false;
}

void QVTimelineRow::addRootNoRecursion(QVChannelObjectRoot*, std::vector<QVTimelineBar>*,
                                       std::vector<QVTimelineBar>*, std::vector<QVTimelineBar>*,
                                       std::vector<QVTimelineBar>*, std::vector<QVTimelineBar>*)
{
}

void QVTimelineRow::getAllKeyframes(QVTimelineKeyframeMap&, QVChannelFolder*) const {}
TimelineBarFacets& QVTimelineRow::timelineBarFacets() { return TimelineBarFacets::shared(); }

void QVTimelineRow::drawRect(ui::Painter&, const ui::Rect&) {}
void QVTimelineRow::drawBackgroundAndGutters(ui::Painter&, const ui::Rect&) {}
void QVTimelineRow::drawBars(ui::Painter&, const std::vector<QVTimelineBar>&, const ui::Rect&, const ui::Rect&) {}
void QVTimelineRow::drawOverlaps(ui::Painter&, const std::vector<QVTimelineOverlap>&, const ui::Rect&,
                                 const ui::Rect&)
{
}
void QVTimelineRow::drawMarkers(ui::Painter&, const std::vector<QVTimelineBar>&, const ui::Rect&, const ui::Rect&) {}
void QVTimelineRow::drawSelectedRange(ui::Painter&, const ui::Rect&) {}
void QVTimelineRow::drawMidground(ui::Painter&, const QVTimelineBar&, const ui::Rect&, const ui::Rect&, double, CMTime)
{
}
void QVTimelineRow::drawName(ui::Painter&, const std::optional<KWString>&, const ui::Color&, const ui::Rect&) {}
void QVTimelineRow::drawKeyframesForSequencedObject(ui::Painter&, QVObjectManipulator*, const ui::Rect&) {}

double QVTimelineRow::edgeWidth(double width) { return width < 18 ? std::floor(width / 3 + 1e-7) : 6; }

int QVTimelineRow::checkMouseInBars(const ui::Event&, ui::Point, std::set<QVChannelObjectRoot*>&, signed char*,
                                    KWTimeRange&, KWTimeRange&)
{
    return 0;
}

void QVTimelineRow::checkMouseInOverlaps(CMTime, KWTimeRange&, KWTimeRange&) {}
int QVTimelineRow::checkMouseForKeyframes(const ui::Event&, const QVTimelineBar&, ui::Point) { return 0; }
void QVTimelineRow::findRootsFrom(QVChannelObjectRoot*, const KWTimeRange*, bool, std::set<QVChannelObjectRoot*>&,
                                  bool)
{
}
void QVTimelineRow::findRootsFrom(QVChannelObjectRoot*, CMTime, std::set<QVChannelObjectRoot*>&) {}
void QVTimelineRow::resetCursorRects() {}
void QVTimelineRow::findSnaps(std::vector<QVTimeSnap>&, bool) {}

void QVTimelineRow::mergeBars(std::vector<QVTimelineBar>& bars, std::vector<QVTimelineOverlap>* overlaps,
                              std::vector<QVTimelineBar>& childBars) const
{
    ::mergeBars(bars, overlaps, childBars, scene(), frameDuration());
}

void QVTimelineRow::checkBarsForOverlaps(const std::vector<QVTimelineBar>& first,
                                         const std::vector<QVTimelineBar>& second,
                                         std::vector<QVTimelineOverlap>& overlaps, CMTime fd) const
{
    ::checkBarsForOverlaps(first, second, overlaps, fd);
}

void QVTimelineRow::updateOverlapCounts(QVChannelObjectRoot*, std::vector<QVTimelineOverlap>*) const {}

QVScene* QVTimelineRow::scene() const { return nullptr; }
CMTime QVTimelineRow::frameDuration() const { return CMTimeMake(1, 30); }
