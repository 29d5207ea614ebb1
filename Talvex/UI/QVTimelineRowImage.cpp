/*
 * Draws the pictures and names of timeline bars and marks the matching areas for redraw when a
 * picture becomes available. drawMidground finds the scene object of a bar and of each overlay and
 * hands both to drawImage, which walks the positions from cellPositions, asks the view for a
 * picture per cell and sizes it with fitInSquare. imageReady works out the same rectangles as the
 * drawing path, so a change to the overlay edges in one has to be made in the other.
 */
#include <Talvex/UI/QVTimelineRowImage.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVTimelineViewImage.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <ui/Painter.h>

#include <cmath>

namespace {

// Halves round up for negative values too: -2.5 gives -2, where std::round gives -3. The extra
// 1e-7 lifts a value that floating-point error left just under a half.
double imageRowRound(double v) { return std::floor(v + 0.5 + 1e-7); }

double imageRowPoints(const CMTime& t, double pps) { return imageRowRound(CMTimeGetSeconds(CMTimeMultiplyByFloat64(t, pps))); }

} // namespace

QVTimelineRowImage::~QVTimelineRowImage() = default;

// Cells start 5 in from the left and must begin more than 5 before the right edge, so a bar 10
// wide or less gets none. A filmstrip bar at x 0, 100 wide and 30 high has H 24 and step 23,
// giving 5, 28, 51 and 74; 97 is past the limit of 95.
std::vector<double> QVTimelineRowImage::cellPositions(const ui::Rect& B, bool filmstrip)
{
    std::vector<double> cells;
    const double H = B.height() - 6;
    const double step = H - 1;
    for (double x = B.minX() + 5; x < B.minX() + B.width() - 5; x += step) {
        cells.push_back(x);
        // A step of zero or less would never reach the right edge, so the loop ends after one
        // cell, as it does without a filmstrip.
        if (!filmstrip || !(step > 0))
            break;
    }
    return cells;
}

ui::Size QVTimelineRowImage::fitInSquare(double W, double Ht, double H)
{
    // A picture without a size is drawn as the empty square (no 0 / 0).
    if (!(W > 0) || !(Ht > 0))
        return ui::Size{H, H};
    // The longer side takes H and the other is scaled and rounded: with H 24, 160 by 90 becomes 24
    // by 14 (from 13.5).
    if (W > Ht)
        return ui::Size{H, imageRowRound(H * Ht / W)};
    return ui::Size{imageRowRound(H * W / Ht), H};
}

void QVTimelineRowImage::drawMidground(ui::Painter& painter, const QVTimelineBar& bar, const ui::Rect& clipRect,
                                       const ui::Rect& barRect, double pixelsPerSecond, CMTime secondsPerPixel)
{
    QVScene* s = scene();
    // The bar's own object.
    if (bar.objectID != 0 && s)
        if (QVObjectManipulator* object = s->getObject(bar.objectID))
            if (QVChannelObjectRootBase* root = object->getRootChannel())
                drawImage(painter, root, bar.name, bar.colorIndex, bar.selected, clipRect, barRect, secondsPerPixel,
                          bar.kind == kQVTimelineBarKindGroup);
    // The objects laid over the bar, each over its own range.
    if (!bar.overlays || !s)
        return;
    for (const QVTimelineBarOverlay& overlay : *bar.overlays) {
        if (overlay.objectID == 0)
            continue;
        QVObjectManipulator* object = s->getObject(overlay.objectID);
        QVChannelObjectRootBase* root = object ? object->getRootChannel() : nullptr;
        if (!root)
            continue;
        const double x0 = imageRowPoints(overlay.range.start, pixelsPerSecond);
        // The right edge is where the last frame starts, one frame before the range's end. With
        // 1/30 s frames and 60 pixels per second, a range from 1 s lasting 2 s runs from x 60 to
        // 178.
        const double x1 = imageRowPoints(
            KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(overlay.range.start, overlay.range.duration), frameDuration()),
            pixelsPerSecond);
        drawImage(painter, root, root->getName(), 1, false, clipRect,
                  ui::Rect(x0, barRect.minY(), x1 - x0, barRect.height()), secondsPerPixel, false);
    }
}

void QVTimelineRowImage::drawImage(ui::Painter& painter, QVChannelObjectRootBase* root,
                                   const std::optional<KWString>& name, int colorIndex, bool selected,
                                   const ui::Rect& clipRect, const ui::Rect& B, CMTime secondsPerPixel, bool isGroup)
{
    const bool showName = _timeline->showName();
    const bool showImages = _timeline->showImages();
    const bool filmstrip = _timeline->showFilmstrip();
    ui::Rect nameRect = B;
    // This stays true when the picture branch below is not entered, so a bar too small for
    // pictures draws its name even if showName is off.
    bool nameWanted = true;
    auto* view = dynamic_cast<QVTimelineViewImage*>(_timeline);
    // Pictures show only where the timeline shows them and the bar is large enough.
    if (root && showImages && showsPictures(B) && view) {
        // An object that is not an element has no pictures, only its name.
        auto* element = dynamic_cast<QVElement*>(root->getManipulator());
        if (!element) {
            nameWanted = showName;
        } else {
            // The pictures stay inside the bar.
            painter.save();
            const double H = B.height() - 6;
            const double clipTop = imageRowRound(B.minY() + 3) + 1;
            painter.clipRect(ui::Rect(B.minX() + 5, clipTop, B.width() - 10, H));
            // Each cell along the bar shows the frame at its time, a bar's height of time after the one before; a cell
            // outside the clip is skipped.
            const CMTime fd = frameDuration();
            // Adding half a frame before flooring picks the nearest frame: 1.6 frames becomes 2.1
            // and gives frame 2, while 1.4 becomes 1.9 and gives frame 1.
            const CMTime halfFrame = CMTimeMultiplyByRatio(fd, 1, 2);
            CMTime cellTime = element->getTimeExtent().start;
            const CMTime step = CMTimeMultiplyByFloat64(secondsPerPixel, H);
            ui::Rect test(0, clipTop, B.width() - 10, H);
            for (double x : cellPositions(B, filmstrip)) {
                test.origin.x = x;
                if (!test.intersection(clipRect).isEmpty()) {
                    const CMTime pictureTime = KW_CMTimeFloorToSampleDuration(KW_CMTimeSaferAdd(cellTime, halfFrame), fd);
                    // The picture at that time, or an empty square of the element's shape while none is made yet.
                    std::shared_ptr<const QVTimelinePicture> picture = view->imageFor(element, pictureTime, view);
                    double W = 0, Ht = 0;
                    if (picture) {
                        W = picture->size.width;
                        Ht = picture->size.height;
                    } else {
                        QVRenderState state;
                        state.time = pictureTime;
                        float w = 0, h = 0;
                        element->getDimensions(&w, &h, state);
                        // The pixel aspect ratio widens or narrows the placeholder to its
                        // displayed shape: 720 by 480 at 0.9 counts as 648 by 480, which fits a 24
                        // square as 24 by 18.
                        W = w * element->getPixelAspectRatioRN();
                        Ht = h;
                    }
                    const ui::Size fitted = fitInSquare(W, Ht, H);
                    // Centres the picture vertically: in a bar at y 100 and 30 high, a height of
                    // 14 leaves 16, so top is 108 plus 1.
                    const double top = imageRowRound((B.height() - fitted.height) * 0.5 + B.minY()) + 1;
                    const ui::Rect rect(x, top, fitted.width, fitted.height);
                    painter.setFillColor(ContextSpecificAdditions::qvTimelineRowImageBackgroundColor());
                    // The background fills the whole rectangle and the picture is inset by 1 on
                    // each side, so a thin frame stays visible; without a picture the filled
                    // square is all that shows.
                    painter.fillRect(rect);
                    if (picture)
                        painter.drawImage(picture->image, ui::Rect(rect.minX() + 1, rect.minY() + 1, rect.width() - 2, rect.height() - 2), ui::Rect(), 1.0);
                    if (selected) {
                        painter.setStrokeColor(ContextSpecificAdditions::qvTimelineRowImageSelectedOutlineColor());
                        painter.setLineWidth(1);
                        // The half-unit inset keeps the 1-wide stroke inside the rectangle, over
                        // that frame.
                        painter.strokeRect(ui::Rect(x + 0.5, top + 0.5, fitted.width - 1, fitted.height - 1));
                    }
                    // A later cell tests with the picture's inner rectangle.
                    test = ui::Rect(x, top + 1, fitted.width - 2, fitted.height - 2);
                }
                // The time advances for skipped cells as well, so a cell's frame depends on its
                // place in the bar and not on which part is being redrawn.
                cellTime = KW_CMTimeSaferAdd(cellTime, step);
            }
            // The name follows the first picture.
            nameRect = ui::Rect(B.minX() + H + 4, B.minY(), B.width() - (H + 4), B.height());
            // The clip has to be lifted before the name is drawn, or the name would be cut to the
            // picture area.
            painter.restore();
            nameWanted = showName;
        }
    }
    if (!nameWanted)
        return;
    // The name in the bar's text colour: selected, group, the bar's colour, or the default.
    ui::Color color;
    if (selected)
        color = ContextSpecificAdditions::qvTimelineBarSelectedTextColor();
    else if (isGroup)
        color = ContextSpecificAdditions::qvTimelineBarGroupTextColor();
    else if (std::optional<ui::Color> text = QVTimelineBar::textBarColor(((colorIndex % 6) + 6) % 6))
        color = *text;
    else
        color = ContextSpecificAdditions::qvTimelineBarDefaultTextColor();
    drawName(painter, name, color, nameRect);
}

void QVTimelineRowImage::imageReady(std::uint32_t objectID)
{
    // The bars must be current before they are searched, since the areas to redraw come from
    // _bars.
    ensureBuilt();
    const ui::Rect rowRect = _timeline->rectOfRow(_row);
    const double pps = _timeline->getPixelsPerSecond();
    const CMTime fd = frameDuration();
    for (const QVTimelineBar& bar : _bars) {
        if (bar.objectID == objectID) {
            _timeline->setNeedsDisplayInRect(barRectFrom(bar, rowRect, pps));
            // The whole bar is already marked, so its overlays are not looked at.
            continue;
        }
        if (!bar.overlays)
            continue;
        const ui::Rect barRect = barRectFrom(bar, rowRect, pps);
        for (const QVTimelineBarOverlay& overlay : *bar.overlays) {
            if (overlay.objectID != objectID)
                continue;
            const double x0 = imageRowPoints(overlay.range.start, pps);
            const double x1 = imageRowPoints(
                KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(overlay.range.start, overlay.range.duration), fd), pps);
            _timeline->setNeedsDisplayInRect(ui::Rect(x0, barRect.minY(), x1 - x0, barRect.height()));
        }
    }
}
