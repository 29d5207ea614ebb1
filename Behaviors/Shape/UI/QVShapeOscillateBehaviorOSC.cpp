/*
 * Shows the points of a Shape Oscillate behaviour as handles in the viewer and lets the user drag
 * them: one base point, or the two ends of a dashed baseline. drawOverlay projects the points and
 * builds the handle list for both draw and hitCheck, so what is seen and what can be hit come from
 * the same positions. hitCheck stores the part under the pointer; mouseDown then opens an undo
 * capture, mouseDragged writes the new position, and mouseUp closes the capture. The handle images
 * are static and shared by all instances.
 */
#include <Behaviors/Shape/UI/QVShapeOscillateBehaviorOSC.h>

#include <Behaviors/Shape/QVShapeOscillateBehavior.h>

#include <Behaviors/BHMain/UI/BHUIComponents.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/QVGridOverlay.h>
#include <Talvex/Viewer/QVTalvexAssetBundle.h>

#include <handlewick/HKMultiResTexture.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPosition.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <ui/Event.h>

#include <cmath>

namespace {

/// (x, y, 0) through m, divided by w.
void shapeoscillateoscMapPoint(const KWMatrix44Tmpl<double>& m, double x, double y, double& ox, double& oy)
{
    // The third column of the matrix is left out because z is 0, and no output depth is computed.
    const double X = m(0, 0) * x + m(0, 1) * y + m(0, 3);
    const double Y = m(1, 0) * x + m(1, 1) * y + m(1, 3);
    const double W = m(3, 0) * x + m(3, 1) * y + m(3, 3);
    // A W of 0 is replaced by 1, which avoids a division by zero. With X = 200, Y = 100 and W = 2
    // the result is (100, 50).
    const double w = W != 0 ? W : 1.0;
    ox = X / w;
    oy = Y / w;
}

// Gives the channel a drag on this part must write to. Part 0, which hitCheck stores when nothing
// is hit, is no handle, so callers must expect null.
QVChannelPosition* shapeoscillateoscChannelOfHandle(QVShapeOscillateBehavior& b, std::int32_t part)
{
    switch (part) {
    case QVShapeOscillateBehaviorOSC::kBasePoint: return b.getBasePointChannel();
    case QVShapeOscillateBehaviorOSC::kBaselineStart: return b.getBaselineStartChannel();
    case QVShapeOscillateBehaviorOSC::kBaselineEnd: return b.getBaselineEndChannel();
    default: return nullptr;
    }
}

} // namespace

std::shared_ptr<HKMultiResTexture> QVShapeOscillateBehaviorOSC::_normalImage;
std::shared_ptr<HKMultiResTexture> QVShapeOscillateBehaviorOSC::_pressedImage;
bool QVShapeOscillateBehaviorOSC::_imagesLoaded = false;

void QVShapeOscillateBehaviorOSC::loadHandleImages()
{
    if (_imagesLoaded)
        return;
    // Decoded here; each image makes its GL texture per context when first
    // drawn, so no context is needed yet.
    const HKBundle* bundle = QVTalvexAssetBundle::shared();
    _normalImage = HKMakeTextureFromAssetName(kNormalImage, bundle);
    _pressedImage = HKMakeTextureFromAssetName(kPressedImage, bundle);
    // Set even when an image came back null, so a failed load is not tried again and drawAsset
    // draws its plain squares instead.
    _imagesLoaded = true;
}

bool QVShapeOscillateBehaviorOSC::showsPressed() const
{
    // The range test relies on the part codes lying together, from kBasePoint to kBaselineEnd. The
    // state belongs to the control and not to one handle, so dragging one end of the baseline
    // shows both ends pressed.
    return _isMouseDown && _activePart >= kBasePoint && _activePart <= kBaselineEnd;
}

const HKMultiResTexture* QVShapeOscillateBehaviorOSC::handleImage() const
{
    loadHandleImages();
    return (showsPressed() ? _pressedImage : _normalImage).get();
}

double QVShapeOscillateBehaviorOSC::handleHalfWidth() const
{
    const HKMultiResTexture* image = handleImage();
    // Distance from the centre to the outer pixel centres: an image 11 pixels wide gives (11 - 1)
    // * 0.5 = 5. Without an image kHandleSide takes the place of its size, so drawing and hit
    // tests still agree.
    return ((image ? image->width() : kHandleSide) - 1) * 0.5;
}

double QVShapeOscillateBehaviorOSC::handleHalfHeight() const
{
    const HKMultiResTexture* image = handleImage();
    return ((image ? image->height() : kHandleSide) - 1) * 0.5;
}

QVShapeOscillateBehaviorOSC::QVShapeOscillateBehaviorOSC(HKHostDelegate* host, HKViewDelegate* view,
                                                         HKObjectDelegate* object, QVChannelBase* channel)
    : HKOnScreenControl(host, view, object, channel)
{
    // Only the behaviour's ID is kept, and getBehavior looks the object up at each call. It is
    // stored before getRotoshape is called below, which goes through that lookup.
    if (channel)
        if (QVObjectManipulator* root = channel->getObjectManipulator())
            _behaviorID = root->getInstanceID();
    // Projections go onto the shape's own plane.
    if (QVRotoshape* shape = getRotoshape())
        if (auto* delegate = dynamic_cast<QVOSCObjectDelegate*>(_objDelegate))
            delegate->setChannel(shape->getRootChannel());
    if (QVOnScreenControlComponent* c = BHOSCComponent("QVShapeOscillateBehaviorOSC_UIComponent"))
        c->registerOSC(this, dynamic_cast<QVGLViewer*>(view));
    loadHandleImages();
    _isMouseDown = false;
}

QVShapeOscillateBehaviorOSC::~QVShapeOscillateBehaviorOSC()
{
    // Undoes the registration made in the constructor, so that the component does not keep a
    // pointer to a destroyed control.
    if (QVOnScreenControlComponent* c = BHOSCComponent("QVShapeOscillateBehaviorOSC_UIComponent"))
        c->deregisterOSC(this);
}

QVGLViewer* QVShapeOscillateBehaviorOSC::viewer() const { return QVOverlaySupport::viewerOf(_viewDelegate); }

QVShapeOscillateBehavior* QVShapeOscillateBehaviorOSC::getBehavior() const
{
    auto* delegate = dynamic_cast<QVOSCObjectDelegate*>(_objDelegate);
    // The ID lookup comes first. Without a delegate of this type, or with an ID of 0, the
    // behaviour is taken from the control's own channel, and the result is null if that belongs to
    // some other kind of object.
    if (delegate && _behaviorID)
        return dynamic_cast<QVShapeOscillateBehavior*>(delegate->getObjectFromId(_behaviorID));
    return channel() ? dynamic_cast<QVShapeOscillateBehavior*>(channel()->getObjectManipulator()) : nullptr;
}

QVRotoshape* QVShapeOscillateBehaviorOSC::getRotoshape() const
{
    QVShapeOscillateBehavior* b = getBehavior();
    return b ? b->getRotoshape() : nullptr;
}

std::uint32_t QVShapeOscillateBehaviorOSC::viewerFlags() const
{
    const QVGLViewer* v = viewer();
    // Without a viewer no flag is set, so drawOverlay adds neither handles nor the baseline.
    return v ? v->oscMode() : 0;
}

// Collects the handles in view coordinates and, if emit is set, also draws them. Bit 1 of flags
// turns the handles on and bit 4 the baseline; a mode other than 0 means picking. The result is
// empty when the behaviour or its shape is missing.
QVShapeOscillateBehaviorOSC::Pass QVShapeOscillateBehaviorOSC::drawOverlay(const QVRenderState& state,
                                                                           const KWMatrix44Tmpl<double>& view,
                                                                           int mode, std::uint32_t flags, bool emit)
{
    Pass pass;
    QVShapeOscillateBehavior* b = getBehavior();
    QVRotoshape* shape = b ? b->getRotoshape() : nullptr;
    if (!b || !shape)
        return pass;
    KWMatrix44Tmpl<double> M;
    shape->getTransformMatrix(&M, state);
    // The shape's transform applies first and the view second, since the points are stored in the
    // shape's space.
    M = view * M;
    const CMTime t = state.getTime();
    const bool pressed = showsPressed();
    if (emit) {
        Rasterine::GL gl;
        gl.matrixMode(Rasterine::GLenums::kModelview);
        gl.pushMatrix();
        // The points are already projected by M, so the modelview matrix must be the identity or
        // they would be transformed twice. The popMatrix at the end of the method balances this
        // push.
        gl.loadIdentity();
        gl.color4f(1, 1, 1, 1);
    }
    auto add = [&](std::int32_t part, QVChannelPosition* channel) {
        double x = 0, y = 0;
        // A missing channel leaves (0, 0), which puts the handle at the shape's origin.
        if (channel)
            channel->getValue(t, x, y);
        Handle& h = pass.handles[pass.count++];
        h.part = part;
        h.pressed = pressed;
        shapeoscillateoscMapPoint(M, x, y, h.x, h.y);
    };
    const bool baseline = b->getOscillateAroundChannel() && b->getOscillateAroundChannel()->getValueAsInt(t) != 0;
    if (baseline) {
        if (flags & 1) {
            add(kBaselineStart, b->getBaselineStartChannel());
            add(kBaselineEnd, b->getBaselineEndChannel());
        }
        // The line is left out when picking, so it cannot be grabbed; only its ends can.
        if (mode == 0 && (flags & 4)) {
            pass.line = true;
            if (emit) {
                double sx = 0, sy = 0, ex = 0, ey = 0, x = 0, y = 0;
                b->getBaselineStartChannel()->getValue(t, x, y);
                shapeoscillateoscMapPoint(M, x, y, sx, sy);
                b->getBaselineEndChannel()->getValue(t, x, y);
                shapeoscillateoscMapPoint(M, x, y, ex, ey);
                sx = std::floor(sx);
                sy = std::floor(sy);
                ex = std::floor(ex);
                ey = std::floor(ey);
                // Pattern 0xF8F8: three pixels off, five on, repeated.
                const double length = std::hypot(ex - sx, ey - sy);
                Rasterine::GL gl;
                const ui::Color colour = ContextSpecificAdditions::qvShapeOscillateBehaviorOSCColor();
                gl.color4f(static_cast<float>(colour.red), static_cast<float>(colour.green),
                           static_cast<float>(colour.blue), static_cast<float>(colour.alpha));
                gl.begin(Rasterine::GLenums::kLines);
                // The first dash starts at 3 and each next one 8 further on, and the last is cut
                // at the end point. A length of 20 gives 3 to 8, 11 to 16 and 19 to 20. A length
                // of 0 draws nothing, so the divisions by length are not reached.
                for (double d = 3; length > 0 && d < length; d += 8) {
                    const double a = d / length, c = std::min(d + 5, length) / length;
                    gl.vertex2d(sx + (ex - sx) * a, sy + (ey - sy) * a);
                    gl.vertex2d(sx + (ex - sx) * c, sy + (ey - sy) * c);
                }
                gl.end();
            }
        }
    } else if (flags & 1) {
        add(kBasePoint, b->getBasePointChannel());
    }
    if (emit) {
        // Handles come after the line so that they cover its ends.
        for (int i = 0; i < pass.count; ++i)
            drawAsset(pass.handles[i].x, pass.handles[i].y, mode, pass.handles[i].part);
        Rasterine::GL().popMatrix();
    }
    return pass;
}

void QVShapeOscillateBehaviorOSC::drawAsset(double x, double y, int mode, std::int32_t handle)
{
    Rasterine::GL gl;
    const HKMultiResTexture* image = handleImage();
    const double hw = handleHalfWidth(), hh = handleHalfHeight();
    // Saves the blend switch and blend function, which the branches below change and the popAttrib
    // at the end restores.
    gl.pushAttrib(Rasterine::GLenums::kColorBufferBit);
    if (mode != 0) {
        // When picking, the part code is the selection name, and a plain quad stands in for the
        // image because only the covered area matters.
        pushName(static_cast<unsigned>(handle));
        gl.begin(Rasterine::GLenums::kQuads);
        gl.vertex2d(x - hw, y + hh);
        gl.vertex2d(x + hw, y + hh);
        gl.vertex2d(x + hw, y - hh);
        gl.vertex2d(x - hw, y - hh);
        gl.end();
        popName();
    } else if (image) {
        // Premultiplied images, over what is there.
        gl.enable(Rasterine::GLenums::kBlend);
        // The source factor 1 uses the colours as they are. They are already multiplied by alpha,
        // and a second multiplication would darken soft edges.
        gl.blendFunc(1u, Rasterine::GLenums::kOneMinusSrcAlpha);
        image->draw(x - hw, y - hh);
    } else {
        // Without its image the handle is a dark-ringed light (pressed:
        // blue) square of the same size.
        gl.enable(Rasterine::GLenums::kBlend);
        gl.blendFunc(1u, Rasterine::GLenums::kOneMinusSrcAlpha);
        gl.color4f(0.1f, 0.1f, 0.1f, 1);
        gl.begin(Rasterine::GLenums::kQuads);
        // With a half width of 5 the dark square reaches 5.5 from the centre and the light one
        // 3.5, which leaves a ring 2 pixels wide.
        gl.vertex2d(x - hw - 0.5, y - hh - 0.5);
        gl.vertex2d(x + hw + 0.5, y - hh - 0.5);
        gl.vertex2d(x + hw + 0.5, y + hh + 0.5);
        gl.vertex2d(x - hw - 0.5, y + hh + 0.5);
        gl.end();
        if (showsPressed())
            gl.color4f(0.0f, 0.0f, 0.96f, 1);
        else
            gl.color4f(0.95f, 0.95f, 0.95f, 1);
        gl.begin(Rasterine::GLenums::kQuads);
        gl.vertex2d(x - hw + 1.5, y - hh + 1.5);
        gl.vertex2d(x + hw - 1.5, y - hh + 1.5);
        gl.vertex2d(x + hw - 1.5, y + hh - 1.5);
        gl.vertex2d(x - hw + 1.5, y + hh - 1.5);
        gl.end();
    }
    gl.popAttrib();
}

void QVShapeOscillateBehaviorOSC::draw()
{
    if (!getRotoshape() || !_delegate || !_delegate->renderState())
        return;
    KWMatrix44Tmpl<double> W;
    _viewDelegate->getWorldToView(W);
    // In a selection pass the same call draws named quads instead of images, and the dashed line
    // is skipped.
    const bool selecting = HKIsSelecting();
    drawOverlay(*_delegate->renderState(), W, selecting ? 2 : 0, viewerFlags(), true);
}

std::int32_t QVShapeOscillateBehaviorOSC::hitCheck(const ui::Event& e)
{
    if (!getRotoshape() || !_delegate || !_delegate->renderState())
        return _activePart = 0;
    KWMatrix44Tmpl<double> W;
    _viewDelegate->getWorldToView(W);
    const KWVector2<float> p = _delegate->viewCoords2DForEvent(&e);
    // Runs without emit, so the test needs no GL drawing and only compares positions.
    const Pass pass = drawOverlay(*_delegate->renderState(), W, 2, viewerFlags(), false);
    // A 3 × 3 pick region around the pointer against quads one pixel
    // smaller than the image: within one pixel of the image counts.
    const double hw = handleHalfWidth() + 1, hh = handleHalfHeight() + 1;
    _numHits = 0;
    std::int32_t part = 0;
    for (int i = 0; i < pass.count; ++i)
        if (std::fabs(p.x - pass.handles[i].x) <= hw && std::fabs(p.y - pass.handles[i].y) <= hh) {
            // Each hit is counted but the first one decides the part. Where the two baseline ends
            // overlap, the start wins because drawOverlay adds it first, and the method returns 2.
            // With an image 11 pixels wide, a handle at x = 100 is hit from 94 to 106.
            if (_numHits++ == 0)
                part = pass.handles[i].part;
        }
    if (_numHits > 0)
        _activePart = part;
    else
        _activePart = 0;
    return _numHits;
}

// Relies on the part stored by the last hitCheck. If it is not a handle, no capture is opened, and
// mouseUp closes none either.
void QVShapeOscillateBehaviorOSC::mouseDown(const ui::Event&)
{
    if (!getRotoshape())
        return;
    const char* key = nullptr;
    switch (_activePart) {
    case kBaselineEnd: key = "Undo Shape Oscillate Behavior Set End Point"; break;
    case kBaselineStart: key = "Undo Shape Oscillate Behavior Set Start Point"; break;
    case kBasePoint: key = "Undo Shape Oscillate Behavior Set Origin"; break;
    default: break;
    }
    // The capture must be open before the first drag writes to a channel, so that the change falls
    // within it.
    if (key && _delegate)
        _delegate->startCaptureModifiedChannels(QVLocalizedString(KWString(key)));
    _isMouseDown = true;
}

void QVShapeOscillateBehaviorOSC::mouseDragged(const ui::Event& e)
{
    if (_activePart < kBasePoint || _activePart > kBaselineEnd)
        return;
    QVShapeOscillateBehavior* b = getBehavior();
    QVRotoshape* shape = b ? b->getRotoshape() : nullptr;
    if (!shape || !_delegate)
        return;
    QVScene* scene = shape->getScene();
    const CMTime t = scene ? scene->getCurrentTime() : _delegate->getTime();
    const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
    double x = film.x, y = film.y, z = 0;
    auto* delegate = dynamic_cast<QVOSCObjectDelegate*>(_objDelegate);
    // The pointer is projected onto the shape's plane, so x and y end up in the same space that
    // drawOverlay reads the points in. If the projection fails, the point keeps its position; z is
    // not stored.
    if (delegate && delegate->projectPointToObject(&x, &y, &z))
        if (QVChannelPosition* channel = shapeoscillateoscChannelOfHandle(*b, _activePart))
            channel->setPosition(t, x, y, true);
    _delegate->notifyChangeDelta();
}

void QVShapeOscillateBehaviorOSC::mouseUp(const ui::Event&)
{
    if (!getRotoshape())
        return;
    // Uses the same parts as the switch in mouseDown, so each capture opened there is matched by
    // an end here. The capture ends before the change is reported as done.
    if (_activePart >= kBasePoint && _activePart <= kBaselineEnd && _delegate) {
        _delegate->endCaptureModifiedChannels();
        _delegate->notifyChangeDone();
    }
    _isMouseDown = false;
}

QV_REGISTER_CANVAS_CLASS(QVShapeOscillateBehaviorOSC);
