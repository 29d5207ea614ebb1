/*
 * Draws a cross and circle for each position point and lets the user drag one of them. Subclasses
 * supply and store the points through getPositionPoint and setPositionPoint, and can refuse a drag
 * in beginPositionMove. A drag runs from mouseDown through mouseDragged to mouseUp, tied together
 * by _moving and _movingIndex.
 */
#include <handlewick/HKChannelPositionOSC.h>

#include "HKGizmoDrawing.h"

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <ui/Event.h>

HKChannelPositionOSC::HKChannelPositionOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                           QVChannelBase* channel)
    : HKChannel(host, view, object, channel)
{
    _drawInFilmSpace = true;
}

HKChannelPositionOSC::~HKChannelPositionOSC() = default;

bool HKChannelPositionOSC::getPositionPoint(int, KWVector2<double>&) { return false; }
bool HKChannelPositionOSC::beginPositionMove(int) { return true; }
void HKChannelPositionOSC::setPositionPoint(int, const KWVector2<double>&) {}
void HKChannelPositionOSC::endPositionMove(int) {}

void HKChannelPositionOSC::draw()
{
    namespace GLenums = Rasterine::GLenums;
    Rasterine::GL gl;
    const double unit = HKGetBackingScaleFactor() * HKGizmo::filmPerPixel(HKDrawingSpaceOf(_viewDelegate));
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (int i = 0; i < static_cast<int>(_positions.size()); ++i) {
        KWVector2<double> p;
        if (!getPositionPoint(i, p))
            continue;
        // Pick names are the index plus one, because 0 stands for no part; mouseDown subtracts the
        // one again.
        loadName(static_cast<unsigned>(i + 1));
        // During a drag the highlight follows the dragged point, whatever _activePart says.
        HKGizmo::colour(white, (_moving ? _movingIndex + 1 : _activePart) == i + 1);
        if (HKIsSelecting()) {
            // The selection pass gets a filled square, which is easier to hit than thin lines.
            HKGizmo::square(p.x, p.y, 6 * unit);
            continue;
        }
        gl.begin(GLenums::kLines);
        gl.vertex2d(p.x - 8 * unit, p.y);
        gl.vertex2d(p.x + 8 * unit, p.y);
        gl.vertex2d(p.x, p.y - 8 * unit);
        gl.vertex2d(p.x, p.y + 8 * unit);
        gl.end();
        HKGizmo::viewCircle(p.x, p.y, 4 * unit, false, 24);
    }
    loadName(0);
}

void HKChannelPositionOSC::mouseDown(const ui::Event& e)
{
    const int index = _activePart - 1;
    // beginPositionMove comes last, so it is asked only once the point and pointer are known. If
    // it refuses, no drag starts and mouseUp sends no end call.
    if (_moving || index < 0 || index >= static_cast<int>(_positions.size()) || !getPositionPoint(index, _pressPoint) ||
        !HKGizmo::filmPointOfEvent(HKDrawingSpaceOf(_viewDelegate), e, _pressPointer.x, _pressPointer.y) ||
        !beginPositionMove(index))
        return;
    _moving = true;
    _movingIndex = index;
}

void HKChannelPositionOSC::mouseDragged(const ui::Event& e)
{
    KWVector2<double> p;
    if (!_moving || !HKGizmo::filmPointOfEvent(HKDrawingSpaceOf(_viewDelegate), e, p.x, p.y))
        return;
    // Adding the pointer's travel to the original point keeps the grab offset: a point at x 100
    // grabbed at 103 and dragged to 113 lands at 110.
    setPositionPoint(_movingIndex,
                     KWVector2<double>(_pressPoint.x + p.x - _pressPointer.x, _pressPoint.y + p.y - _pressPointer.y));
}

void HKChannelPositionOSC::mouseUp(const ui::Event&)
{
    if (!_moving)
        return;
    // The state is cleared before the end call, so endPositionMove already sees the control idle;
    // the index is copied first for that reason.
    const int index = _movingIndex;
    _moving = false;
    _movingIndex = -1;
    endPositionMove(index);
}
