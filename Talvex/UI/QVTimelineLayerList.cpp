/*
 * Draws the outline rows and lays over them the mark of a drop that another view reports through
 * setExternalDropItem. A row of -1 frames the item itself, and another row gives a line between
 * two rows. The data source serves as the link to the rest of the timeline: coordinator() casts
 * it, and wheel events and drag exits go through it. Each caller tests the cast for null, so the
 * list also works with no data source or with one of another type.
 */
#include <Talvex/UI/QVTimelineLayerList.h>

#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVTimelineLayerCoordinator.h>
#include <Talvex/UI/QVTimelineViewMulti.h>

#include <ui/Painter.h>

#include <algorithm>

namespace {

constexpr double kDropLineWidth = 2;

} // namespace

QVTimelineLayerList::QVTimelineLayerList(const ui::Rect& frame) : QVLayerListOutlineView(frame) {}

QVTimelineLayerList::~QVTimelineLayerList() = default;

QVTimelineLayerCoordinator* QVTimelineLayerList::coordinator() const
{
    return dynamic_cast<QVTimelineLayerCoordinator*>(dataSource());
}

void QVTimelineLayerList::setExternalDropItem(WGOutlineItem* item, long row)
{
    _externalDropItem = item;
    _externalDropRow = row;
    setNeedsDisplay();
}

double QVTimelineLayerList::externalDropLineOffset() const
{
    WGTableColumn* outlineColumn = outlineTableColumn();
    const long level = _externalDropItem ? levelForItem(_externalDropItem) : 0;
    const long column = indexOfColumn(outlineColumn);
    // indexOfColumn may give a negative index, and the line then counts from 0. With a level of 0,
    // 16 points of indentation, a 20 point column and a start of 0, the offset is 16 * 1 + 1.5 *
    // 12 + 0 = 34.
    const double start = column >= 0 ? rectOfColumn(column).minX() : 0;
    // One and a half disclosure triangles in: the triangle is at most 12
    // points wide (a whole outline column would put the line past the list).
    const double triangle = outlineColumn ? std::min(12.0, outlineColumn->width()) : 0;
    return indentationPerLevel() * static_cast<double>(level + 1) + 1.5 * triangle + start;
}

void QVTimelineLayerList::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    // The enlarged rectangle keeps its bottom edge: y 10 with height 20 becomes y 9 with height
    // 21, which still ends at 30.
    if (_drawEntireFrame)
        QVLayerListOutlineView::draw(painter, bounds());
    else
        QVLayerListOutlineView::draw(painter, ui::Rect(dirty.minX(), dirty.minY() - 1, dirty.width(), dirty.height() + 1));
    if (!_externalDropItem)
        return;
    const long itemRow = rowForItem(_externalDropItem);
    painter.setStrokeColor(selectionColor());
    painter.setFillColor(selectionColor());
    if (_externalDropRow == -1) {
        if (itemRow < 0)
            return;
        // Onto the item: its row is framed.
        painter.setLineWidth(kDropLineWidth);
        painter.strokeRect(rectOfRow(itemRow).insetBy(1, 1));
        return;
    }
    // Between rows: a line under row _externalDropRow.
    const ui::Rect below = rectOfRowAssumingRowExists(_externalDropRow + 1);
    const double x = externalDropLineOffset();
    painter.fillRect(ui::Rect(x, below.minY() - kDropLineWidth / 2, std::max(0.0, bounds().maxX() - x), kDropLineWidth));
}

ui::Color QVTimelineLayerList::getRowColor(int kind)
{
    switch (kind) {
    case 1: return ContextSpecificAdditions::qvTimelineLayerListLayerRowColor();
    case 2: return ContextSpecificAdditions::qvTimelineLayerListBehaviorEffectRowColor();
    default: return ContextSpecificAdditions::qvTimelineLayerListRowColor();
    }
}

ui::Color QVTimelineLayerList::rowColorForKind(int kind) const { return getRowColor(kind); }

void QVTimelineLayerList::scrollWheel(const ui::Event& e)
{
    QVTimelineLayerCoordinator* c = coordinator();
    if (QVTimelineViewMulti* timeline = c ? c->timelineView() : nullptr)
        timeline->scrollWheel(e);
}

void QVTimelineLayerList::draggingExited()
{
    if (QVTimelineLayerCoordinator* c = coordinator())
        c->dropExited();
}

void QVTimelineLayerList::frameDidChange(const ui::Rect& old)
{
    QVLayerListOutlineView::frameDidChange(old);
    // The name column takes what the fixed columns leave.
    WGTableColumn* name = tableColumnWithIdentifier("Name");
    if (!name)
        return;
    double others = 0;
    int shown = 0;
    // Hidden columns count neither for width nor for spacing. In a frame 300 wide, with other
    // columns of 40 and 60 and a spacing of 3, the name column gets 300 - 100 - 3 * 3 = 191.
    for (const auto& column : tableColumns())
        if (!column->isHidden()) {
            ++shown;
            if (column.get() != name)
                others += column->width();
        }
    name->setWidth(frame().width() - others - shown * intercellSpacing().width);
}
