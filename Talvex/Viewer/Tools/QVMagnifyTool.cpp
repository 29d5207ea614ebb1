/*
 * Zooms the viewer by click, sideways drag or rectangle. The press saves the pointer in view and
 * film coordinates together with pan and zoom, and a drag computes from these saved values instead
 * of the previous step, so errors do not add up. The first drag event picks continuous zoom or
 * rectangle by setting one of two flags, which are never both set; a release with neither set
 * counts as a click. The release then clears the press and both flags.
 */
#include <Talvex/Viewer/Tools/QVMagnifyTool.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <rasterine/GL.h>
#include <ui/Event.h>

#include <algorithm>
#include <cmath>
#include <rasterine/GLConstants.h>

QV_REGISTER_CANVAS_CLASS(QVMagnifyTool);

QVMagnifyTool::~QVMagnifyTool() = default;

KWUUID QVMagnifyTool::getClassID() const { return QVToolClassID("QVMagnifyTool"); }
std::string QVMagnifyTool::getName() const { return QVLocalizedString(KWString("Magnify Tool Name")).toUTF8(); }
std::string QVMagnifyTool::getTooltip() const { return QVLocalizedString(KWString("Magnify Tool Tooltip")).toUTF8(); }

// The direction given here drives the cursor until the modifiers change; a click reads Option from
// its own release event.
void QVMagnifyTool::setSpacebarMode(bool spacebarMode, bool zoomOut)
{
    _spacebarMode = spacebarMode;
    _zoomOut = zoomOut;
}

bool QVMagnifyTool::zoomsOutWith(const ui::Event& e) const
{
    return (e.modifierFlags & ui::kOptionKeyMask) != 0;
}

// Changes that leave Option as it was, such as pressing Shift, return false and do not rebuild the
// cursor.
bool QVMagnifyTool::oscFlagsChanged(const ui::Event& e)
{
    const bool out = zoomsOutWith(e);
    if (out == _zoomOut)
        return false;
    _zoomOut = out;
    if (QVGLViewer* v = viewer())
        v->invalidateCursorRects();
    return true;
}

void QVMagnifyTool::iconDoubleClick()
{
    if (QVGLViewer* v = viewer())
        v->setZoom(1.0, KWVector2<float>(0.0f, 0.0f));
}

void QVMagnifyTool::mouseDown(const ui::Event& e)
{
    QVGLViewer* v = viewer();
    _showCrosshairs = _showBoundingBox = false;
    _pressed = true;
    // Without a viewer there is no pan or zoom to save, so the points are zeroed.
    if (!v) {
        _viewMouseDown = _filmMouseDown = _filmMouseCurrent = KWVector2<float>(0.0f, 0.0f);
        return;
    }
    _viewMouseDown = v->viewCoords2DForEvent(&e);
    _filmMouseDown = v->filmCoords2DForEvent(&e);
    _filmMouseCurrent = _filmMouseDown;
    _panx = v->getPanX();
    _pany = v->getPanY();
    _zoom = v->getZoom();
}

void QVMagnifyTool::mouseDragged(const ui::Event& e)
{
    QVGLViewer* v = viewer();
    if (!v || !_pressed)
        return;
    // Once begun, the rectangle goes on even if Command is released.
    if (_showBoundingBox) {
        _filmMouseCurrent = v->filmCoords2DForEvent(&e);
        v->postRedisplay(false);
        return;
    }
    const bool command = (e.modifierFlags & ui::kCommandKeyMask) != 0;
    const bool option = (e.modifierFlags & ui::kOptionKeyMask) != 0;
    // The choice holds for the whole drag: after a continuous zoom has started, pressing Command
    // no longer switches to the rectangle. This event only sets the flag; the free corner moves
    // from the next one on.
    if (command && !_showCrosshairs && (option || !_spacebarMode)) {
        _showBoundingBox = true;
        return;
    }
    _showCrosshairs = true;
    const double x = v->viewCoords2DForEvent(&e).x;
    // With a press at x = 200 and zoom 1, the pointer at 300 gives 2, at 400 gives 4 and at 100
    // gives 0.5.
    const double z = std::max(kMinimumZoom, std::pow(2.0, (x - _viewMouseDown.x) / kDragRate) * _zoom);
    const double mx = _viewMouseDown.x, my = _viewMouseDown.y;
    // The distance from the pan to the press point is scaled by z / _zoom, which keeps that point
    // still. With the press at 200, pan 50 and zoom going from 1 to 2, the distance grows from 150
    // to 300 and the pan becomes -100.
    v->setZoom(z, mx - (mx - _panx) * z / _zoom, my - (my - _pany) * z / _zoom);
}

void QVMagnifyTool::mouseUp(const ui::Event& e)
{
    QVGLViewer* v = viewer();
    if (v && _pressed) {
        if (_showBoundingBox) {
            // The corners are sorted so that the rectangle may be dragged in any direction.
            const double x0 = std::min(_filmMouseDown.x, _filmMouseCurrent.x);
            const double x1 = std::max(_filmMouseDown.x, _filmMouseCurrent.x);
            const double y0 = std::min(_filmMouseDown.y, _filmMouseCurrent.y);
            const double y1 = std::max(_filmMouseDown.y, _filmMouseCurrent.y);
            const double w = x1 - x0, h = y1 - y0;
            // A rectangle without extent on an axis leaves that axis out; a
            // point keeps the zoom.
            const double zx = w > 0.0 ? v->getSceneWidth() / w : HUGE_VAL;
            const double zy = h > 0.0 ? v->getSceneHeight() / h : HUGE_VAL;
            // The smaller factor makes the whole rectangle fit: 480 by 540 in a 1920 by 1080 scene
            // gives 4 and 2, so 2 is used.
            const double fit = std::min(zx, zy);
            const double z = std::isfinite(fit) ? std::max(kMinimumZoom, fit) : v->getZoom();
            v->setZoom(z, KWVector2<float>(static_cast<float>((x0 + x1) * 0.5), static_cast<float>((y0 + y1) * 0.5)));
        } else if (!_showCrosshairs) {
            // A click: the point clicked stays where it is.
            const double z = std::max(kMinimumZoom, v->getZoom() * (zoomsOutWith(e) ? 0.5 : 2.0));
            const double mx = _viewMouseDown.x, my = _viewMouseDown.y;
            v->setZoom(z, mx - (mx - _panx) * z / _zoom, my - (my - _pany) * z / _zoom);
        }
    }
    // Cleared even without a viewer, so that later drag events without a new press are ignored.
    _pressed = false;
    _showCrosshairs = _showBoundingBox = false;
    if (v)
        v->postRedisplay(false);
}

// Returns before touching any GL state unless a drag has chosen its mode.
void QVMagnifyTool::draw()
{
    if (!_showCrosshairs && !_showBoundingBox)
        return;
    constexpr unsigned kLines = Rasterine::GLenums::kLines, kLineLoop = Rasterine::GLenums::kLineLoop;
    Rasterine::GL gl;
    // The colour is see-through: it blends over the canvas, which draws its
    // tools with blending off; the saved group gives its state back.
    gl.pushAttrib(Rasterine::GLenums::kColorBufferBit | Rasterine::GLenums::kCurrentBit);
    gl.enable(Rasterine::GLenums::kBlend);
    gl.blendFunc(Rasterine::GLenums::kSrcAlpha, Rasterine::GLenums::kOneMinusSrcAlpha);
    const ui::Color colour = ContextSpecificAdditions::qvMagnifyOverlayColor();
    gl.color4f(static_cast<float>(colour.red), static_cast<float>(colour.green), static_cast<float>(colour.blue),
               static_cast<float>(colour.alpha));
    if (_showCrosshairs) {
        const double x = _filmMouseDown.x, y = _filmMouseDown.y;
        gl.begin(kLines);
        gl.vertex2d(x - kCrossHalfLength, y);
        gl.vertex2d(x + kCrossHalfLength, y);
        gl.vertex2d(x, y - kCrossHalfLength);
        gl.vertex2d(x, y + kCrossHalfLength);
        gl.end();
    } else {
        const KWVector2<float>& a = _filmMouseDown;
        const KWVector2<float>& b = _filmMouseCurrent;
        gl.begin(kLineLoop);
        gl.vertex2d(a.x, a.y);
        gl.vertex2d(b.x, a.y);
        gl.vertex2d(b.x, b.y);
        gl.vertex2d(a.x, b.y);
        gl.end();
    }
    gl.popAttrib();
}
