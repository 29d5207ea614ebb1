/*
 * Draws a scale gizmo with a handle for each of three axes and an optional uniform handle at the
 * centre, and turns drags on them into scale factors. mouseDown stores the frame and start point,
 * mouseDragged passes factors measured from them to scaleBy, and mouseUp finishes with endScale.
 * The geometry of handles and factors comes from HKScale3DImpl.
 */
#include <handlewick/HKScale3D.h>

#include <cmath>

#include "HKGizmoDrawing.h"

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <ui/Event.h>

namespace GLenums = Rasterine::GLenums;

HKScale3D::HKScale3D(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel)
    : HKOnScreenControl(host, view, object, channel)
{
}

HKScale3D::~HKScale3D() = default;

// With these defaults nothing is drawn and no drag starts, because there is no frame or ray.
bool HKScale3D::getTransformInfo(HKTransformFrame&) { return false; }
bool HKScale3D::getViewRay(const ui::Event&, KWRay3<double>&) { return false; }
bool HKScale3D::beginScale(std::int32_t, const HKTransformFrame&) { return true; }
void HKScale3D::scaleBy(const KWVector3<double>&, const ui::Event&) {}
void HKScale3D::endScale() {}

void HKScale3D::drawScaleParts(const HKTransformFrame& info, std::int32_t active, bool uniform)
{
    KWVector2<double> centre;
    if (!info.toView(info.centre, centre))
        return;
    const double backing = info.backingScale > 0 ? info.backingScale : 1.0;
    Rasterine::GL gl;
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (int k = 0; k < 3; ++k) {
        KWVector2<double> end;
        if (!info.toView(HKScale3DImpl::handlePoint(HKScale3DImpl::kScaleX + k, info), end))
            continue;
        // An axis seen end-on has nothing to drag along: its cube would sit
        // on the centre.
        if (std::hypot(end.x - centre.x, end.y - centre.y) < 2 * HKScale3DImpl::kHandleHalfSize * backing)
            continue;
        const std::int32_t part = HKScale3DImpl::kScaleX + k;
        // Loaded after the skips above, so an axis that is not drawn cannot be picked either.
        loadName(static_cast<unsigned>(part));
        HKGizmo::colour(HKGizmo::kAxisColours[k], active == part);
        // The stem is left out of selection, so an axis is grabbed by its square alone.
        if (!HKIsSelecting()) {
            gl.lineWidth(static_cast<float>(backing));
            gl.begin(GLenums::kLines);
            gl.vertex2d(centre.x, centre.y);
            gl.vertex2d(end.x, end.y);
            gl.end();
        }
        HKGizmo::square(end.x, end.y, HKScale3DImpl::kHandleHalfSize * backing);
    }
    // mouseDown tests _showsUniform as well, so a hidden centre handle cannot start a drag.
    if (uniform) {
        loadName(HKScale3DImpl::kScaleUniform);
        HKGizmo::colour(white, active == HKScale3DImpl::kScaleUniform);
        HKGizmo::square(centre.x, centre.y, HKScale3DImpl::kHandleHalfSize * backing);
    }
    loadName(0);
}

void HKScale3D::draw()
{
    HKTransformFrame info;
    if (!getTransformInfo(info))
        return;
    Rasterine::GL gl;
    gl.matrixMode(GLenums::kModelview);
    gl.pushMatrix();
    gl.loadIdentity();
    drawScaleParts(info, _scaling ? _dragPart : _activePart, _showsUniform);
    gl.matrixMode(GLenums::kModelview);
    gl.popMatrix();
}

void HKScale3D::mouseDown(const ui::Event& e)
{
    KWRay3<double> ray;
    // The order matters: _atPress has to be filled before dragPoint uses it, and beginScale comes
    // last so that it runs just when the drag can really start.
    if (_scaling || e.clickCount > 1 || !HKScale3DImpl::isScalePart(_activePart) ||
        (_activePart == HKScale3DImpl::kScaleUniform && !_showsUniform) || !getTransformInfo(_atPress) ||
        !getViewRay(e, ray) || !HKScale3DImpl::dragPoint(_activePart, _atPress, ray, _startPoint) ||
        !beginScale(_activePart, _atPress))
        return;
    _dragPart = _activePart;
    _scaling = true;
}

void HKScale3D::mouseDragged(const ui::Event& e)
{
    KWRay3<double> ray;
    KWVector3<double> p, f;
    // Measured against the frame and point of the press, so the factors cover the whole drag and
    // do not build on earlier calls.
    if (!_scaling || !getViewRay(e, ray) || !HKScale3DImpl::dragPoint(_dragPart, _atPress, ray, p) ||
        !HKScale3DImpl::factors(_dragPart, _atPress, _startPoint, p, f))
        return;
    scaleBy(f, e);
}

void HKScale3D::mouseUp(const ui::Event&)
{
    if (!_scaling)
        return;
    // Cleared before endScale, which therefore runs with no drag in progress. The test above keeps
    // a release without a drag from reaching it.
    _scaling = false;
    _dragPart = 0;
    endScale();
}
