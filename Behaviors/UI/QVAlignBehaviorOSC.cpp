/*
 * Draws one canvas handle at the target's alignment point and turns its drags into a new source
 * offset. The constructor records the handle as an object ID and a channel reference, and
 * channelOfHandle resolves it again at each use. getOSCPosition gives the point in the target's
 * space; drawingMatrix takes it to view pixels for draw, while getPositionPoint takes it to film.
 * beginPositionMove and endPositionMove bracket a drag, and mouseDragged in between works in film
 * coordinates through offsetForFilmPoint.
 */
#include <Behaviors/UI/QVAlignBehaviorOSC.h>

#include <Behaviors/BHMain/UI/BHUIComponents.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVAlignToBehavior.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <handlewick/HKDrawing.h>
#include <handlewick/HKMultiResTexture.h>
#include <kernwell/KWException.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelPositionPercent.h>
#include <paramlink/QVChannelEnum.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <ui/Event.h>

#include <cmath>
#include <memory>
#include <mutex>

namespace {

constexpr double kAlignOscTwoPi = 6.283185307179586;

/// The handle images, loaded on the first draw and kept for the process.
struct AlignOscPointTextures {
    std::shared_ptr<HKMultiResTexture> normal;
    std::shared_ptr<HKMultiResTexture> pressed;
};

const AlignOscPointTextures& alignoscPointTextures()
{
    static AlignOscPointTextures textures;
    static std::once_flag loaded;
    // A first draw on several threads still loads the pair once. The flag is set when the lambda
    // returns, even with a null image, so loading is tried again only if it threw.
    std::call_once(loaded, [] {
        textures.normal = HKMakeTextureFromAssetName(QVAlignBehaviorOSC::kNormalImage, handlewickBundle());
        textures.pressed = HKMakeTextureFromAssetName(QVAlignBehaviorOSC::kPressedImage, handlewickBundle());
    });
    return textures;
}

QVAlignToBehavior* alignoscBehaviorOf(QVChannelBase* channel)
{
    // A null channel and a channel of some other object both give null, so callers need a single
    // test.
    return channel ? dynamic_cast<QVAlignToBehavior*>(channel->getObjectManipulator()) : nullptr;
}

/// (x, y, 0, 1) through m, divided by the fourth component.
KWVector2<double> alignoscMapPoint(const KWMatrix44Tmpl<double>& m, double x, double y)
{
    // The point lies in the plane z = 0, so column 2 of m takes no part and the mapped z is not
    // worked out. With a bottom row of (0, 0, 0, 2), X = 10 comes out as 5.
    const double X = m(0, 0) * x + m(0, 1) * y + m(0, 3);
    const double Y = m(1, 0) * x + m(1, 1) * y + m(1, 3);
    const double W = m(3, 0) * x + m(3, 1) * y + m(3, 3);
    // A fourth component of zero is replaced by 1, which leaves X and Y undivided instead of
    // dividing by zero.
    const double w = W != 0 ? W : 1.0;
    return KWVector2<double>(X / w, Y / w);
}

} // namespace

QVAlignBehaviorOSC::QVAlignBehaviorOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                       QVChannelBase* channel)
    : HKChannelPositionOSC(host, view, object, channel)
{
    // The handles are drawn in view pixels through the control's own matrix.
    setDrawInFilmSpace(false);
    // The sentry is held while the position is added and destroyed straight after, so the two
    // calls must stay paired around this block.
    Rasterine::PerThreadContextSentry* sentry = QVOSCObjectDelegate::createContextSentry();
    if (QVAlignToBehavior* b = alignoscBehaviorOf(channel)) {
        QVChannelBase& offset = b->getSourceOffsetChannel();
        addPosition(&offset);
        // Without a behaviour no handle is recorded; the loops over _handles then do nothing and
        // channelOfHandle answers null for every k.
        _handles.push_back(Handle{b->getInstanceID(), offset.getRef(false), false});
    }
    QVOSCObjectDelegate::destroyContextSentry(sentry);
    if (QVOnScreenControlComponent* c = BHOSCComponent("QVAlignBehaviorOSC_UIComponent"))
        c->registerOSC(this, dynamic_cast<QVGLViewer*>(view));
}

QVAlignBehaviorOSC::~QVAlignBehaviorOSC()
{
    // The constructor gave the component this pointer, so it has to be withdrawn before the
    // control is gone.
    if (QVOnScreenControlComponent* c = BHOSCComponent("QVAlignBehaviorOSC_UIComponent"))
        c->deregisterOSC(this);
}

QVOSCObjectDelegate* QVAlignBehaviorOSC::delegate() const { return dynamic_cast<QVOSCObjectDelegate*>(_objDelegate); }

CMTime QVAlignBehaviorOSC::hostTime() const { return _delegate ? _delegate->getTime() : kCMTimeZero; }

QVChannelBase* QVAlignBehaviorOSC::channelOfHandle(std::int32_t k) const
{
    // Handles are numbered from 1, as 0 is the name draw loads for "no handle". With one handle, k
    // = 0 and k = 2 both give null.
    if (k < 1 || k > static_cast<std::int32_t>(_handles.size()))
        return nullptr;
    const Handle& h = _handles[static_cast<std::size_t>(k - 1)];
    QVOSCObjectDelegate* d = delegate();
    QVObjectManipulator* object = d ? d->getObjectFromId(h.objectID) : nullptr;
    // The control's own channel stands in only when there is no delegate at all. A delegate that
    // does not find the ID leaves object null, and the answer is null.
    if (!d)
        // Without the viewer's delegate the behaviour of the control's channel.
        object = alignoscBehaviorOf(channel());
    QVChannelBase* root = object ? object->getRootChannel() : nullptr;
    return root ? h.ref.getChannel(root) : nullptr;
}

QVAlignToBehavior* QVAlignBehaviorOSC::getBehavior() const { return alignoscBehaviorOf(channelOfHandle(1)); }

KWVector2<double> QVAlignBehaviorOSC::alignmentPointOfRect(int a, const KWRect<double>& r, double cx, double cy,
                                                           const KWVector3<double>& pivot)
{
    const double x = r.x, y = r.y, w = r.width, h = r.height;
    // Tags that share a case name the same place in the rectangle; the kind of bounds was settled
    // before, when getOSCPosition measured r. For r = (10, 20, 100, 50), tag 0 gives (60, 45), tag
    // 3 gives (110, 45) and tag 7 gives (10, 70). Tag 12 with fractions (0.25, 0.5) gives (35,
    // 45), and tag 34 ignores r altogether.
    switch (a) {
    case 0: return {x + w / 2, y + h / 2};
    case 2: return {x, y + h / 2};
    case 3: return {x + w, y + h / 2};
    case 4: case 18: case 21: case 27: return {x + w / 2, y + h};
    case 5: case 15: case 24: return {x + w / 2, y};
    case 7: case 17: case 20: case 26: return {x, y + h};
    case 8: case 19: case 22: case 28: return {x + w, y + h};
    case 9: case 14: case 23: return {x, y};
    case 10: case 16: case 25: return {x + w, y};
    case 12: return {x + cx * w, y + cy * h};
    case 34: return {pivot.x, pivot.y};
    default: return {0, 0};
    }
}

KWVector2<double> QVAlignBehaviorOSC::getOSCPosition(QVChannelBase* channel, const CMTime& t)
{
    QVAlignToBehavior* b = alignoscBehaviorOf(channel);
    if (!b)
        return {0, 0};
    QVTransformNode* target = b->getTargetObject();
    // The tag is read at time zero whatever t is; the bounds, the custom fractions and the pivot
    // below are taken at t.
    const int a = b->getTargetAlignmentChannel().getValueAsInt(kCMTimeZero);
    // For a target that is no element this rectangle goes on unchanged, so tag 0 yields (−0.5,
    // −0.5).
    KWRect<double> bounds(0, 0, -1, -1);
    if (auto* element = dynamic_cast<QVElement*>(target)) {
        // The bounds the behaviour aligns by: the bounds type of the tag,
        // the transparent members of a group counted.
        QVRenderState state(t);
        state.setBoundsMode(static_cast<std::uint32_t>(QVAlignToBehavior::getBoundsType(a)));
        state.setIncludeTransparentInBounds(true);
        state.setIncludeTransparentInLocalVolume(true);
        element->getBounds(&bounds, state);
    }
    double cx = 0, cy = 0;
    // The fractions matter to tag 12 alone and the pivot to tag 34 alone, so for other tags both
    // keep their zeros and are not looked up.
    if (a == 12)
        b->getCustomTargetAlignmentChannel().getValue(t, cx, cy);
    KWVector3<double> pivot(0, 0, 0);
    if (a == 34 && target)
        target->getPivot(&pivot, t);
    return alignmentPointOfRect(a, bounds, cx, cy, pivot);
}

KWVector2<double> QVAlignBehaviorOSC::offsetForFilmPoint(const KWVector2<double>& p,
                                                         const KWMatrix44Tmpl<double>& worldToFilm,
                                                         const KWMatrix44Tmpl<double>& localToWorld,
                                                         const KWVector3<double>& o, const KWVector2<double>& b)
{
    // Local to world followed by a move by −offset, then to film.
    KWMatrix44Tmpl<double> L = localToWorld;
    // Multiplying by a translation on the right changes only column 3, so each column k, scaled by
    // its offset, is subtracted from it. With an identity matrix and an offset of (5, 0, 0), L(0,
    // 3) becomes −5.
    const double offset[3] = {o.x, o.y, o.z};
    for (int k = 0; k < 3; ++k)
        if (offset[k] != 0)
            for (int r = 0; r < 4; ++r)
                L(r, 3) -= offset[k] * L(r, k);
    // Film comes last, so worldToFilm stands on the left; the move by −offset has to be in L
    // already, since it acts in the target's own space.
    L = worldToFilm * L;
    // The plane z = 0 of the target: rows and columns X, Y and W.
    static constexpr int kPick[3] = {0, 1, 3};
    // With z = 0 the Z column contributes nothing, and the depth row is not needed for a film
    // point. What is left is the 3 × 3 map from (x, y, 1) to film x, film y and W, which can be
    // inverted although the projection flattens depth.
    double n[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            n[r][c] = L(kPick[r], kPick[c]);
    const double det = n[0][0] * (n[1][1] * n[2][2] - n[1][2] * n[2][1]) -
                       n[0][1] * (n[1][0] * n[2][2] - n[1][2] * n[2][0]) +
                       n[0][2] * (n[1][0] * n[2][1] - n[1][1] * n[2][0]);
    if (det != 0) {
        // The inverse is the adjugate divided by det. It is built in an array of its own because
        // each entry reads several entries of n, so writing in place would spoil the later ones.
        const double inv[3][3] = {
            {(n[1][1] * n[2][2] - n[1][2] * n[2][1]) / det, (n[0][2] * n[2][1] - n[0][1] * n[2][2]) / det,
             (n[0][1] * n[1][2] - n[0][2] * n[1][1]) / det},
            {(n[1][2] * n[2][0] - n[1][0] * n[2][2]) / det, (n[0][0] * n[2][2] - n[0][2] * n[2][0]) / det,
             (n[0][2] * n[1][0] - n[0][0] * n[1][2]) / det},
            {(n[1][0] * n[2][1] - n[1][1] * n[2][0]) / det, (n[0][1] * n[2][0] - n[0][0] * n[2][1]) / det,
             (n[0][0] * n[1][1] - n[0][1] * n[1][0]) / det},
        };
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                n[r][c] = inv[r][c];
    }
    // Because the old offset is part of the inverted map, the result is the full new offset and
    // not a change to be added. With identity matrices, o = (5, 0, 0), b = (60, 45) and p = (70,
    // 45), u is 75 and the new X is 75 − 60 = 15: the old 5 plus the 10 the pointer lies away from
    // the handle.
    const double u = n[0][0] * p.x + n[0][1] * p.y + n[0][2];
    const double v = n[1][0] * p.x + n[1][1] * p.y + n[1][2];
    const double s = n[2][0] * p.x + n[2][1] * p.y + n[2][2];
    return KWVector2<double>(u / s - b.x, v / s - b.y);
}

KWMatrix44Tmpl<double> QVAlignBehaviorOSC::drawingMatrix()
{
    KWMatrix44Tmpl<double> M;
    QVOSCObjectDelegate* d = delegate();
    if (!_viewDelegate)
        return M;
    // In screen space the object's own transform is left out: the point is taken as a film point
    // and needs only the step to the view.
    if (d && d->applyingFilterInScreenSpace()) {
        _viewDelegate->getFilmToView(M);
        return M;
    }
    KWMatrix44Tmpl<double> W, L;
    _viewDelegate->getWorldToView(W);
    if (d)
        d->getLocalToWorld(L);
    // Points are columns, so the right-hand matrix acts first: local to world, then world to view.
    return W * L;
}

bool QVAlignBehaviorOSC::handleViewPoint(std::int32_t k, KWVector2<double>& view)
{
    if (k < 1 || k > static_cast<std::int32_t>(_handles.size()))
        return false;
    QVChannelBase* c = channelOfHandle(k);
    // Either bit is enough to hide the handle. As draw takes its answer from here in both passes,
    // a hidden handle cannot be picked either.
    if (c && (c->getFlags() & (0x4 | 0x8000)))
        return false;
    const KWVector2<double> p = c ? getOSCPosition(c, hostTime()) : KWVector2<double>(0, 0);
    view = alignoscMapPoint(drawingMatrix(), p.x, p.y);
    return true;
}

void QVAlignBehaviorOSC::draw()
{
    const AlignOscPointTextures& textures = alignoscPointTextures();
    // Both images are required, even for a selection pass that paints neither. The test stands
    // before pushMatrix so that throwing leaves the matrix stack balanced.
    if (!textures.normal || !textures.pressed)
        throw KWNullPointerException();
    const double s = HKGetBackingScaleFactor() > 0 ? HKGetBackingScaleFactor() : 1.0;
    // The scaled size serves the pick shape only. An image width of 16 at a scale factor of 2
    // gives w = 32 and a horizontal radius of 16.
    const double w = textures.normal->width() * s, h = textures.normal->height() * s;
    const bool selecting = HKIsSelecting();
    Rasterine::GL gl;
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.pushMatrix();
    // handleViewPoint already answers in view pixels, so any modelview matrix left in place would
    // transform the points a second time.
    gl.loadIdentity();
    for (std::int32_t i = 1; i <= static_cast<std::int32_t>(_handles.size()); ++i) {
        KWVector2<double> at;
        if (!handleViewPoint(i, at))
            continue;
        loadName(0);
        // For picking, an ellipse as large as the image is drawn under the handle's number instead
        // of the picture. The name goes back to 0 afterwards so that later drawing is not credited
        // to this handle.
        if (selecting) {
            loadName(static_cast<unsigned>(i));
            HKGLArcf(static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(w / 2),
                     static_cast<float>(h / 2), 0.0f, static_cast<float>(kAlignOscTwoPi), true);
            loadName(0);
            continue;
        }
        // The saved colour-buffer group includes the blend switch and the blend function, so
        // popAttrib undoes both settings below. This blend function expects colours already
        // multiplied by their alpha.
        gl.pushAttrib(Rasterine::GLenums::kColorBufferBit);
        gl.enable(Rasterine::GLenums::kBlend);
        gl.blendFunc(Rasterine::GLenums::kOne, Rasterine::GLenums::kOneMinusSrcAlpha);
        // The pressed image appears only on the handle being dragged, while a move is under way.
        const HKMultiResTexture& image = _moving && i == _activePart ? *textures.pressed : *textures.normal;
        image.drawCentred(at.x, at.y);
        gl.popAttrib();
    }
    gl.popMatrix();
}

bool QVAlignBehaviorOSC::getPositionPoint(int index, KWVector2<double>& film)
{
    // The position index counts from 0 and handles count from 1, hence the + 1 here and in
    // beginPositionMove.
    QVChannelBase* c = channelOfHandle(index + 1);
    if (!c || !_viewDelegate)
        return false;
    const KWVector2<double> p = getOSCPosition(c, hostTime());
    KWMatrix44Tmpl<double> W, L;
    _viewDelegate->getWorldToFilm(W);
    if (QVOSCObjectDelegate* d = delegate())
        d->getLocalToWorld(L);
    film = alignoscMapPoint(W * L, p.x, p.y);
    return true;
}

bool QVAlignBehaviorOSC::beginPositionMove(int index)
{
    // A move is refused while another is still open, so that each started capture is matched by
    // one end in endPositionMove.
    if (!_delegate || _capturing || !channelOfHandle(index + 1))
        return false;
    // Capturing opens here, before mouseDragged writes any value, so the whole drag falls within
    // it.
    _delegate->startCaptureModifiedChannels(QVLocalizedString(KWString("Position OSC Change")));
    if (_viewDelegate)
        _viewDelegate->startSnappingWithSelectedOnly(false);
    _capturing = true;
    return true;
}

void QVAlignBehaviorOSC::mouseDragged(const ui::Event& e)
{
    KWVector2<double> p(0, 0);
    CMTime t = kCMTimeZero;
    if (_delegate) {
        const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
        p = KWVector2<double>(film.x, film.y);
        t = _delegate->getTime();
    }
    if (_viewDelegate) {
        // Holding Command turns snapping off for this event: the point stays under the pointer and
        // the snaps are dismissed.
        if (e.modifierFlags & ui::kCommandKeyMask) {
            _viewDelegate->dismissSnaps();
        } else {
            double dx = 0, dy = 0;
            // The snap check answers with a displacement, not a position. A p.x of 98 with dx = 2
            // becomes 100.
            _viewDelegate->checkSnapsForX(p.x, p.y, dx, dy, false);
            p.x += dx;
            p.y += dy;
        }
    }
    const std::int32_t k = _activePart;
    if (QVChannelBase* c = channelOfHandle(k)) {
        if (QVAlignToBehavior* b = alignoscBehaviorOf(c)) {
            QVChannelPosition3D& offset = b->getSourceOffsetChannel();
            KWVector3<double> o;
            // The present offset must be read before X and Y are overwritten below, since
            // offsetForFilmPoint needs it to undo its share of the map. Z takes part in that map
            // but is not written.
            offset.getValue(t, o.x, o.y, o.z);
            const KWVector2<double> point = getOSCPosition(c, t);
            KWMatrix44Tmpl<double> W, L;
            if (_viewDelegate)
                _viewDelegate->getWorldToFilm(W);
            if (QVOSCObjectDelegate* d = delegate())
                d->getLocalToWorld(L);
            const KWVector2<double> n = offsetForFilmPoint(p, W, L, o, point);
            offset.getX().setValue(t, n.x, false);
            offset.getY().setValue(t, n.y, false);
        }
    }
    // One notice goes out per event, after both values are set, so listeners do not see a new X
    // with an old Y from this notice.
    if (_delegate)
        _delegate->notifyChangeDelta();
}

void QVAlignBehaviorOSC::endPositionMove(int)
{
    // An end without a successful begin does nothing, which keeps snapping and capturing from
    // being closed twice.
    if (!_capturing)
        return;
    _capturing = false;
    if (_viewDelegate)
        _viewDelegate->endSnapping();
    if (_delegate) {
        // The capture is closed before the change is announced as done.
        _delegate->endCaptureModifiedChannels();
        _delegate->notifyChangeDone();
    }
}

QV_REGISTER_CANVAS_CLASS(QVAlignBehaviorOSC);
