/*
 * Shows a text layout's paragraph box with eight handles and resizes the box by dragging them.
 * Drawing maps the box into view space and, in a selection pass, names handle i as i + 1;
 * _activePart uses the same numbers, and picks the handle's look, the edges a drag moves, the
 * cursor and the accessibility name. mouseDown stores the starting point and bounds, each drag
 * works out the new box from them, and mouseUp ends the undo capture. Without a text layout behind
 * the object delegate, drawing, pressing and dragging do nothing.
 */
#include <Letterloom/UI/TXParagraphOSC.h>

#include <Letterloom/TXTextLayout.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <handlewick/HKBrush.h>
#include <handlewick/HKMultiResTexture.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Rounds to the nearest whole number with halves going up: 2.5 gives 3 and -2.5 gives -2. The tiny
// addition also lifts values just short of a half, so 2.49999995 gives 3.
double nearest(double v) { return std::floor(v + 0.5 + 0.0000001); }

/// The handles' three images (normal, rollover, pressed), the kit's own,
/// loaded once for the process.
const std::array<std::shared_ptr<HKMultiResTexture>, 3>& handleImages()
{
    // The order has to match handleImageIndex, whose 0, 1 or 2 indexes this array. A null entry
    // makes draw use plain squares.
    static const std::array<std::shared_ptr<HKMultiResTexture>, 3> images = [] {
        const HKBundle* bundle = handlewickBundle();
        return std::array<std::shared_ptr<HKMultiResTexture>, 3>{
            HKMakeTextureFromAssetName("Shared_OSC_Handle_Square_Normal", bundle),
            HKMakeTextureFromAssetName("Shared_OSC_Handle_Square_Rollover", bundle),
            HKMakeTextureFromAssetName("Shared_OSC_Handle_Square_Pressed", bundle)};
    }();
    return images;
}

// Maps a point of the z = 0 plane, so the third column of M is not needed. Dividing by W gives
// perspective its effect: X = 200 with W = 2 lands at 100.
KWVector2<double> mapped(const KWMatrix44Tmpl<double>& M, double x, double y)
{
    const double X = M[0][0] * x + M[0][1] * y + M[0][3];
    const double Y = M[1][0] * x + M[1][1] * y + M[1][3];
    const double W = M[3][0] * x + M[3][1] * y + M[3][3];
    return {X / W, Y / W};
}

} // namespace

TXParagraphOSC::TXParagraphOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                               QVChannelBase* channel)
    : HKOnScreenControl(host, view, object, channel)
{
    _drawInFilmSpace = false;
}

TXParagraphOSC::~TXParagraphOSC() = default;

void TXParagraphOSC::setNewObjectDelegateForSceneNode(QVSceneNode* node)
{
    // A null node keeps the delegate already set. The kind of delegate matters: with one that is
    // not a QVOSCObjectDelegate, draw returns early and objectPoint skips its projection.
    if (node)
        _objDelegate =
            retainObject(std::make_unique<QVOSCObjectDelegate>(node->getRootChannel(), _delegate, _viewDelegate));
}

TXTextLayout* TXParagraphOSC::getTextLayout()
{
    return _objDelegate ? dynamic_cast<TXTextLayout*>(_objDelegate->getObjectManipulator()) : nullptr;
}

void TXParagraphOSC::_computeCorners(KWVector2<double> p[8], const KWRect<double>& b, const KWMatrix44Tmpl<double>& M)
{
    // Even indexes are the corners, clockwise from the top left with y upward; odd ones are the
    // midpoints between them. The box's edges are rounded before the mapping, not after.
    p[0] = mapped(M, nearest(b.x), nearest(b.y + b.height));
    p[2] = mapped(M, nearest(b.x + b.width), nearest(b.y + b.height));
    p[4] = mapped(M, nearest(b.x + b.width), nearest(b.y));
    p[6] = mapped(M, nearest(b.x), nearest(b.y));
    // Midpoints are taken after the mapping, so they sit halfway along the edge as drawn, also
    // under perspective. The modulo puts point 7 between 6 and 0; ends at 10 and 21 give 15.5,
    // rounded to 16.
    for (int i : {1, 3, 5, 7}) {
        const KWVector2<double>& a = p[i - 1];
        const KWVector2<double>& c = p[(i + 1) % 8];
        p[i] = {nearest((a.x + c.x) / 2), nearest((a.y + c.y) / 2)};
    }
}

KWRect<double> TXParagraphOSC::draggedBounds(int part, const KWRect<double>& start, const KWRect<double>& current,
                                             double dx, double dy)
{
    // Parts are point indexes plus one: 2 and 6 are the top and bottom handles, 4 and 8 the right
    // and left, and each of those moves along one axis only.
    const bool stretchX = part != 2 && part != 6;
    const bool stretchY = part != 4 && part != 8;
    // An axis the handle does not stretch keeps its current extent, not the one at the press.
    double left = current.x, right = current.x + current.width;
    double bottom = current.y, top = current.y + current.height;
    if (stretchX) {
        // dx is start minus pointer, hence the subtraction, and it applies to the bounds at the
        // press, so successive drag events do not add up. With edges at 0 and 100, part 4 pulled
        // 130 to the left has dx = 130 and R = -30; min and max then give a box from -30 to 0
        // instead of a negative width.
        double L = start.x, R = start.x + start.width;
        if (part == 3 || part == 4 || part == 5)
            R -= dx;
        else if (part == 1 || part == 7 || part == 8)
            L -= dx;
        left = std::min(L, R);
        right = std::max(L, R);
    }
    if (stretchY) {
        double B = start.y, T = start.y + start.height;
        if (part == 1 || part == 2 || part == 3)
            T -= dy;
        else if (part == 5 || part == 6 || part == 7)
            B -= dy;
        bottom = std::min(B, T);
        top = std::max(B, T);
    }
    return KWRect<double>(left, bottom, std::fabs(right - left), std::fabs(top - bottom));
}

void TXParagraphOSC::draw()
{
    TXTextLayout* layer = getTextLayout();
    auto* delegate = dynamic_cast<QVOSCObjectDelegate*>(_objDelegate);
    if (!layer || !delegate || !_viewDelegate)
        return;
    KWMatrix44Tmpl<double> worldToView, localToWorld;
    _viewDelegate->getWorldToView(worldToView);
    delegate->getLocalToWorldWithFourCornerTransform(localToWorld, true);
    KWRect<double> b;
    layer->getParagraphBounds(b);
    KWVector2<double> p[8];
    _computeCorners(p, b, worldToView * localToWorld);
    const bool selecting = HKIsSelecting();
    Rasterine::GL gl;
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.pushMatrix();
    gl.loadIdentity();
    // The box's outline with the kit's outline brush in white (also in the
    // selection pass, before any handle's name).
    gl.pushAttrib(Rasterine::GLenums::kColorBufferBit | Rasterine::GLenums::kCurrentBit);
    gl.enable(Rasterine::GLenums::kBlend);
    gl.blendFunc(Rasterine::GLenums::kSrcAlpha, Rasterine::GLenums::kOneMinusSrcAlpha);
    for (int i = 0; i < 8; i += 2) {
        const KWVector2<double>& a = p[i];
        const KWVector2<double>& c = p[(i + 2) % 8];
        HKGLOSCLine(static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(c.x),
                    static_cast<float>(c.y), HKColor{1.0f, 1.0f, 1.0f, 1.0f, true}, &gHKOutlineBrush);
    }
    gl.popAttrib();
    const auto* viewer = dynamic_cast<QVGLViewer*>(_delegate);
    // In this mode the handles are neither drawn nor named, so they cannot be picked. A delegate
    // that is not a QVGLViewer shows them.
    const bool linesOnly = viewer && (viewer->oscMode() & 4) && !(viewer->oscMode() & 1);
    if (!linesOnly) {
        // The handle images centred on the points (9 × 9 squares should
        // they be missing), the hit area one pixel wider on every side.
        const std::array<std::shared_ptr<HKMultiResTexture>, 3>& images = handleImages();
        // Half of the width less one pixel: a 9-pixel image gives 4, the same as the fallback. The
        // normal image sets the size for all three.
        const double hw = images[0] ? (images[0]->width() - 1) * 0.5 : 4.0;
        const double hh = images[0] ? (images[0]->height() - 1) * 0.5 : 4.0;
        // The images are premultiplied; so are the plain squares' colours
        // (black rims, opaque faces), which blend over the canvas as well:
        // it draws its controls with blending off.
        gl.pushAttrib(Rasterine::GLenums::kColorBufferBit);
        gl.enable(Rasterine::GLenums::kBlend);
        gl.blendFunc(Rasterine::GLenums::kOne, Rasterine::GLenums::kOneMinusSrcAlpha);
        for (int i = 0; i < 8; ++i) {
            const double cx = nearest(p[i].x), cy = nearest(p[i].y);
            if (selecting) {
                // The name has to be set outside begin and end; one name per quad is what tells
                // the handles apart.
                loadName(static_cast<unsigned>(i + 1));
                gl.begin(Rasterine::GLenums::kQuads);
                gl.vertex2d(cx - hw - 1, cy - hh - 1);
                gl.vertex2d(cx + hw + 1, cy - hh - 1);
                gl.vertex2d(cx + hw + 1, cy + hh + 1);
                gl.vertex2d(cx - hw - 1, cy + hh + 1);
                gl.end();
                continue;
            }
            const int look = handleImageIndex(i + 1, _activePart, _mouseIsDown);
            const bool pressed = look == 2;
            if (const std::shared_ptr<HKMultiResTexture>& image = images[static_cast<std::size_t>(look)]) {
                image->draw(cx - hw, cy - hh);
                continue;
            }
            gl.color4f(0.0f, 0.0f, 0.0f, 0.6f);
            gl.begin(Rasterine::GLenums::kQuads);
            gl.vertex2d(cx - hw - 1, cy - hh - 1);
            gl.vertex2d(cx + hw + 1, cy - hh - 1);
            gl.vertex2d(cx + hw + 1, cy + hh + 1);
            gl.vertex2d(cx - hw - 1, cy + hh + 1);
            gl.end();
            if (pressed)
                gl.color4f(1.0f, 0.85f, 0.2f, 1.0f);
            else
                gl.color4f(1.0f, 1.0f, 1.0f, 1.0f);
            gl.begin(Rasterine::GLenums::kQuads);
            gl.vertex2d(cx - hw, cy - hh);
            gl.vertex2d(cx + hw, cy - hh);
            gl.vertex2d(cx + hw, cy + hh);
            gl.vertex2d(cx - hw, cy + hh);
            gl.end();
        }
        gl.popAttrib();
        // Name 0 stops whatever is drawn next from counting as handle 8.
        if (selecting)
            loadName(0);
    }
    gl.popMatrix();
}

int TXParagraphOSC::handleImageIndex(int handle, std::int32_t activePart, bool mouseIsDown)
{
    if (handle < 1 || handle > 8 || activePart != handle)
        return 0;
    return mouseIsDown ? 2 : 1;
}

bool TXParagraphOSC::objectPoint(const ui::Event& e, double& x, double& y, double& z)
{
    x = y = z = 0.0;
    if (_delegate) {
        const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
        x = film.x;
        y = film.y;
    }
    if (auto* delegate = dynamic_cast<QVOSCObjectDelegate*>(_objDelegate))
        delegate->projectPointToObject(&x, &y, &z);
    return true;
}

void TXParagraphOSC::mouseDown(const ui::Event& e)
{
    TXTextLayout* layer = getTextLayout();
    if (!layer || _activePart == 0)
        return;
    _stretchX = _activePart != 2 && _activePart != 6;
    _stretchY = _activePart != 4 && _activePart != 8;
    _mouseIsDown = true;
    // Kept for the whole drag: draggedBounds measures each move from this point and these bounds.
    objectPoint(e, _startObjX, _startObjY, _startObjZ);
    layer->getParagraphBounds(_startBounds);
}

void TXParagraphOSC::mouseDragged(const ui::Event& e)
{
    TXTextLayout* layer = getTextLayout();
    if (!layer || _activePart == 0)
        return;
    if (_delegate)
        _delegate->abort(true);
    KWRect<double> current;
    layer->getParagraphBounds(current);
    double ox = 0, oy = 0, oz = 0;
    objectPoint(e, ox, oy, oz);
    const KWRect<double> next = draggedBounds(_activePart, _startBounds, current, _startObjX - ox, _startObjY - oy);
    // Opened on the first drag event and before the bounds change, so one capture covers all moves
    // up to mouseUp, and a plain click opens none.
    if (!_capturingModifiedChannels && _delegate) {
        _delegate->startCaptureModifiedChannels(
            QVLocalizedString(KWString("Paragraph On Screen Control Undo Paragraph Bound Change")));
        _capturingModifiedChannels = true;
    }
    layer->setParagraphBounds(next);
    if (_delegate)
        _delegate->notifyChangeDone();
}

void TXParagraphOSC::mouseUp(const ui::Event&)
{
    _activePart = 0;
    _mouseIsDown = false;
    if (_capturingModifiedChannels) {
        if (_delegate)
            _delegate->endCaptureModifiedChannels();
        _capturingModifiedChannels = false;
    }
}

std::string TXParagraphOSC::getCursorWithEvent(const ui::Event&)
{
    return _activePart != 0 ? "SelectText" : std::string();
}

std::string TXParagraphOSC::accessibilityHandleName() const
{
    static const char* kNames[] = {"topleft", "top", "topright", "right", "bottomright", "bottom", "bottomleft", "left"};
    // The names follow the part numbers, so part 1 is "topleft" and part 8 "left"; the range check
    // guards the index.
    return _activePart >= 1 && _activePart <= 8 ? kNames[_activePart - 1] : std::string();
}
