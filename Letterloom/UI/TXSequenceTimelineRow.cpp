/*
 * Works out which stretch of a timeline bar stands for a sequence behaviour's frame range and
 * paints an image over it. Once installed, the draw function recomputes the rectangle from the
 * object on each call and keeps nothing between calls. The one shared state is a process-wide
 * control test; until it is set, no region is drawn.
 */
#include <Letterloom/UI/TXSequenceTimelineRow.h>

#include <Letterloom/TXSequenceBehavior.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVTimelineRow.h>

#include <cmtime/KWTimeRange.h>

#include <ui/Image.h>
#include <ui/Painter.h>

#include <cmath>

std::optional<ui::Rect> TXSequenceTimelineRow::sequenceRegion(std::int64_t start, std::int64_t count, double duration,
                                                              const ui::Rect& barRect)
{
    if (!(duration > 0) || !std::isfinite(duration))
        return std::nullopt;
    const double w = barRect.width();
    // Both edges are rounded to whole units, not the width, so ranges that meet share an edge.
    // With start 10, count 20, duration 100 and a bar at x 50, 200 wide, the edges are 70 and 110,
    // giving a width of 40.
    const double x = barRect.minX();
    const double x0 = std::floor(static_cast<double>(start) / duration * w + x + 0.5 + 1e-7);
    const double x1 = std::floor(static_cast<double>(start + count) / duration * w + x + 0.5 + 1e-7);
    // A very small duration can still overflow the division, so the results are tested as well.
    if (!std::isfinite(x0) || !std::isfinite(x1))
        return std::nullopt;
    return ui::Rect(x0, barRect.minY(), x1 - x0, barRect.height());
}

namespace {

TXSequenceTimelineRow::ControlTest& sequenceRowControlTest()
{
    // Built on first use, so a test can be set during static initialisation too.
    static TXSequenceTimelineRow::ControlTest test;
    return test;
}

} // namespace

void TXSequenceTimelineRow::setSequenceControlTest(ControlTest test) { sequenceRowControlTest() = std::move(test); }

bool TXSequenceTimelineRow::isSequenceControlShown(QVCanvasModule& canvas)
{
    const ControlTest& test = sequenceRowControlTest();
    // Calling an empty std::function throws, hence the check first.
    return test && test(canvas);
}

std::optional<ui::Rect> TXSequenceTimelineRow::regionForSequencedObject(QVObjectManipulator* object,
                                                                       const ui::Rect& barRect)
{
    auto* behavior = dynamic_cast<TXSequenceBehavior*>(object);
    if (!behavior)
        return std::nullopt;
    auto* scene = dynamic_cast<QVScene*>(behavior->getScene());
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    QVObjCDocument* window = document ? document->getObjCDocument() : nullptr;
    if (!window)
        return std::nullopt;
    const auto windows = QVProjectWindowController::controllersOfDocument(window);
    // With several windows on the document, the first one's canvas decides.
    QVCanvasModule* canvas = windows.empty() ? nullptr : windows.front()->mainCanvasModule();
    if (!canvas || !isSequenceControlShown(*canvas))
        return std::nullopt;
    const auto [start, count] = behavior->getRange();
    const double frame = CMTimeGetSeconds(behavior->getFrameDuration());
    // Turns seconds into frames, the unit of start and count: 4 s at 0.04 s a frame gives 100. A
    // frame length of zero gives 0, which sequenceRegion answers with nothing.
    const double duration = frame > 0 ? CMTimeGetSeconds(behavior->getTimeExtent().duration) / frame : 0.0;
    return sequenceRegion(start, count, duration, barRect);
}

void TXSequenceTimelineRow::drawKeyframesForSequencedObject(QVTimelineRow&, ui::Painter& painter,
                                                            QVObjectManipulator* object, const ui::Rect& barRect)
{
    if (const std::optional<ui::Rect> region = regionForSequencedObject(object, barRect))
        painter.drawImage(KWImageForResource(kRegionImageName), *region);
}

void TXSequenceTimelineRow::install() { QVTimelineRow::setSequencedObjectDrawer(&drawKeyframesForSequencedObject); }
