/*
 * Draws a four-cornered outline with a square handle on each corner and turns drags into corner
 * moves. Subclasses provide the corners and receive the moves through getCorners, beginCornerMove,
 * moveCorner and endCornerMove. _moving holds the part number of the dragged corner from mouseDown
 * to mouseUp and is 0 when idle.
 */
#include <handlewick/HKDistort.h>

#include "HKGizmoDrawing.h"

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <ui/Event.h>

#include <cmath>

HKDistort::HKDistort(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel)
    : HKOnScreenControl(host, view, object, channel)
{
    _drawInFilmSpace = true;
}

HKDistort::~HKDistort() = default;

bool HKDistort::getCorners(KWVector2<double>[4]) { return false; }
bool HKDistort::beginCornerMove(std::int32_t) { return true; }
void HKDistort::moveCorner(std::int32_t, const KWVector2<double>&) {}
void HKDistort::endCornerMove(std::int32_t) {}

bool HKDistort::filmPointOfEvent(const ui::Event& e, KWVector2<double>& out)
{
    return HKGizmo::filmPointOfEvent(HKDrawingSpaceOf(_viewDelegate), e, out.x, out.y);
}

void HKDistort::draw()
{
    KWVector2<double> corners[4];
    if (!getCorners(corners))
        return;
    namespace GLenums = Rasterine::GLenums;
    Rasterine::GL gl;
    const double half = 4.0 * HKGetBackingScaleFactor() * HKGizmo::filmPerPixel(HKDrawingSpaceOf(_viewDelegate));
    // The outline belongs to no part, so the selection pass leaves it out and only the handles can
    // be picked.
    if (!HKIsSelecting()) {
        gl.color4f(0.85f, 0.85f, 0.85f, 0.9f);
        gl.begin(GLenums::kLineLoop);
        for (const KWVector2<double>& p : corners)
            gl.vertex2d(p.x, p.y);
        gl.end();
    }
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        // The corner array follows the part numbers from kBottomLeft upwards; mouseDown uses the
        // same offset to get back to the array index.
        const std::int32_t part = kBottomLeft + i;
        loadName(static_cast<unsigned>(part));
        HKGizmo::colour(white, (_moving ? _moving : _activePart) == part);
        HKGizmo::square(corners[i].x, corners[i].y, half);
    }
    loadName(0);
}

void HKDistort::mouseDown(const ui::Event& e)
{
    KWVector2<double> corners[4];
    // A second press during a drag is ignored. beginCornerMove is asked last, after the checks
    // that could still cancel the press.
    if (_moving || _activePart < kBottomLeft || _activePart > kTopLeft || !getCorners(corners) ||
        !filmPointOfEvent(e, _pressPointer) || !beginCornerMove(_activePart))
        return;
    _pressCorner = corners[_activePart - kBottomLeft];
    _moving = _activePart;
}

void HKDistort::mouseDragged(const ui::Event& e)
{
    KWVector2<double> p;
    if (!_moving || !filmPointOfEvent(e, p))
        return;
    // The new place is the corner at press time plus the pointer's total travel, so rounding does
    // not build up over many drag events.
    moveCorner(_moving, KWVector2<double>(_pressCorner.x + p.x - _pressPointer.x, _pressCorner.y + p.y - _pressPointer.y));
}

void HKDistort::mouseUp(const ui::Event&)
{
    if (!_moving)
        return;
    // Copied because _moving is reset before endCornerMove runs.
    const std::int32_t part = _moving;
    _moving = 0;
    endCornerMove(part);
}
