/*
 * Runs a 3D scale drag on the focused glyph and supplies the frame, ray, anchor and outline it
 * needs. The geometry comes from the glyph object delegate, and the view delegate adds the
 * projection. A drag runs through beginScale, scaleBy and endScale: the first opens an undo
 * capture and snapshots the control, the second passes factors through the object delegate to the
 * control, and the last closes the capture. The _capturing flag pairs the start of a capture with
 * its end across these calls and the destructor.
 */
#include <Letterloom/UI/TXGlyphScale3D.h>

#include <Letterloom/TXTextObject.h>
#include <Letterloom/UI/TXGlyphOSC.h>
#include <Letterloom/UI/TXGlyphOSCObjectDelegate.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>

#include <cmtime/CMTime.h>

#include <cmath>

bool TXGlyphScale3DOSC::calcDelta(std::int32_t part, const HKTransformFrame& info, const KWVector3<double>& start,
                                  const KWVector3<double>& now, KWVector3<double>& out)
{
    return HKScale3DImpl::factors(part, info, start, now, out);
}

std::unique_ptr<HKScale3DOSC> TXGlyphScale3DImpl::makeNewScale3DTool(HKHostDelegate* host, HKViewDelegate* view,
                                                                     HKObjectDelegate* object,
                                                                     QVChannelBase* channel) const
{
    return std::make_unique<TXGlyphScale3DOSC>(host, view, object, channel);
}

std::unique_ptr<TXGlyphScale3DImpl> TXGlyphScale3D::makeNewScale3DImpl()
{
    return std::make_unique<TXGlyphScale3DImpl>();
}

// A scale part maps to face 0. The -1 for other parts fails the range test in AnchorForFace, which
// then picks its default corner.
int TXGlyphScale3D::activeFace() const
{
    return HKScale3DImpl::isScalePart(_activePart) ? 0 : -1;
}

namespace {

// Per face and handle, which end of the box each axis takes: bit 0 x, bit 1
// y, bit 2 z; a set bit is the maximum.
constexpr unsigned char kGlyphScaleAnchorEnds[6][9] = {
    {4, 7, 6, 4, 5, 6, 4, 4, 5},
    {4, 6, 7, 5, 4, 6, 5, 4, 4},
    {4, 1, 0, 4, 5, 0, 4, 4, 5},
    {4, 5, 4, 0, 1, 4, 4, 0, 5},
    {4, 2, 6, 4, 0, 6, 4, 4, 0},
    {5, 7, 3, 1, 5, 7, 1, 5, 5},
};

} // namespace

KWVector3<double> TXGlyphScale3D::AnchorForFace(const KWBox<double>& box, int face, int handle)
{
    // The default of 4 means minimum x, minimum y and maximum z. A table example: face 0, handle 2
    // holds 6, which is 4 + 2, so the anchor is minimum x, maximum y and maximum z. Face 5 with a
    // handle outside 0 to 8 uses 5 instead, which moves x to its maximum.
    unsigned ends = 4;
    if (face >= 0 && face < 6 && handle >= 0 && handle < 9)
        ends = kGlyphScaleAnchorEnds[face][handle];
    else if (face == 5)
        ends = 5;
    return KWVector3<double>((ends & 1) ? box.maxX : box.minX, (ends & 2) ? box.maxY : box.minY,
                             (ends & 4) ? box.maxZ : box.minZ);
}

void TXGlyphScale3D::getAnchor(double* x, double* y, double* z, const TXTextObject& glyph,
                               const KWBox<double>* box) const
{
    // Declared outside the branch because box may point to it until the anchor has been computed.
    KWBox<double> volume;
    if (!box) {
        glyph.getBoundingVolumeForOSC(volume, _delegate ? _delegate->getTime() : kCMTimeZero);
        box = &volume;
    }
    const KWVector3<double> a = AnchorForFace(*box, activeFace(), activeHandle());
    if (x)
        *x = a.x;
    if (y)
        *y = a.y;
    if (z)
        *z = a.z;
}

namespace {

using TxScaleV3 = KWVector3<double>;

// Treats p as a column vector with w = 1, so the translation sits in column 3. A result of (4, 6,
// 8) with w = 2 becomes (2, 3, 4). A w of 0 has no finite point, so the undivided values are
// returned.
TxScaleV3 txScaleApply(const KWMatrix44Tmpl<double>& m, const TxScaleV3& p)
{
    double r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = m(i, 0) * p.x + m(i, 1) * p.y + m(i, 2) * p.z + m(i, 3);
    if (r[3] != 0 && r[3] != 1)
        return TxScaleV3(r[0] / r[3], r[1] / r[3], r[2] / r[3]);
    return TxScaleV3(r[0], r[1], r[2]);
}

TxScaleV3 txScaleUnit(const TxScaleV3& v)
{
    const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A vector too short to have a direction becomes exactly zero, which the callers below test
    // for.
    return l > 1e-12 ? TxScaleV3(v.x / l, v.y / l, v.z / l) : TxScaleV3(0, 0, 0);
}

} // namespace

std::vector<KWVector2<double>> TXGlyphScale3D::drawBoundingBox(const TXTextObject& glyph)
{
    KWMatrix44Tmpl<double> local;
    // Without a glyph object delegate the outline collapses to a point at the origin instead of
    // using unset limits.
    KWBox<double> box(0, 0, 0, 0, 0, 0);
    if (auto* d = dynamic_cast<TXGlyphOSCObjectDelegate*>(_objDelegate)) {
        d->getLocalToWorld(local, glyph);
        box = d->getLocalVolume(glyph);
    }
    KWMatrix44Tmpl<double> W;
    if (_viewDelegate)
        _viewDelegate->getWorldToView(W);
    return HKScale3DOSC::drawFixedGeometry(local, box, W, HKColor{0.5f, 0.5f, 0.5f, 1.0f, true});
}

TXGlyphScale3D::~TXGlyphScale3D()
{
    // A tool destroyed in mid-drag still ends its capture, so the host is not left recording
    // changes.
    if (_capturing && _delegate)
        _delegate->endCaptureModifiedChannels();
}

bool TXGlyphScale3D::getTransformInfo(HKTransformFrame& info)
{
    auto* d = dynamic_cast<TXGlyphOSCObjectDelegate*>(_objDelegate);
    // The glyph is checked first because getLocalToWorld leaves m untouched when there is none.
    if (!d || !_viewDelegate || !d->focusedTextObject())
        return false;
    KWMatrix44Tmpl<double> m;
    d->getLocalToWorld(m);
    const TxScaleV3 pivot = d->getPivot();
    info.centre = txScaleApply(m, pivot);
    for (int k = 0; k < 3; ++k) {
        const TxScaleV3 e(k == 0 ? 1 : 0, k == 1 ? 1 : 0, k == 2 ? 1 : 0);
        // Transforming the pivot and a point one unit away, then subtracting, cancels the
        // translation. An x scale of 3 gives (3, 0, 0), which is normalised to (1, 0, 0).
        const TxScaleV3 end = txScaleApply(m, TxScaleV3(pivot.x + e.x, pivot.y + e.y, pivot.z + e.z));
        info.axes[k] = txScaleUnit(TxScaleV3(end.x - info.centre.x, end.y - info.centre.y, end.z - info.centre.z));
        if (info.axes[k].x == 0 && info.axes[k].y == 0 && info.axes[k].z == 0)
            info.axes[k] = e; // a flat scale keeps the layer's axis
    }
    _viewDelegate->getWorldToView(info.worldToView);
    KWMatrix44Tmpl<double> eyeToWorld;
    _viewDelegate->getEyeToWorld(eyeToWorld);
    // The first three columns of the eye-to-world matrix are the eye's right, up and depth axes in
    // world space.
    for (int k = 0; k < 3; ++k)
        info.eyeAxes[k] = txScaleUnit(TxScaleV3(eyeToWorld(0, k), eyeToWorld(1, k), eyeToWorld(2, k)));
    // World units per view pixel at the centre, along the eye's right axis.
    KWVector2<double> a, b;
    const TxScaleV3& r = info.eyeAxes[0];
    // Stays at 1 when either point cannot be projected or both land on the same pixel, which
    // avoids dividing by zero. If one world unit spans 4 pixels, the size becomes 0.25.
    info.pixelSize = 1.0;
    if (info.toView(info.centre, a) &&
        info.toView(TxScaleV3(info.centre.x + r.x, info.centre.y + r.y, info.centre.z + r.z), b)) {
        const double l = std::hypot(b.x - a.x, b.y - a.y);
        if (l > 1e-9)
            info.pixelSize = 1.0 / l;
    }
    info.backingScale = _viewDelegate->backingScaleFactor() > 0 ? _viewDelegate->backingScaleFactor() : 1.0;
    info.scale = d->getScale();
    info.position = d->getPosition();
    // The anchor is in the glyph's own space, whereas centre is the same pivot in world space.
    info.anchor = pivot;
    return true;
}

bool TXGlyphScale3D::getViewRay(const ui::Event& e, KWRay3<double>& ray)
{
    if (!_delegate || !_viewDelegate)
        return false;
    const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
    const HKRay r = _viewDelegate->computeRay(TxScaleV3(film.x, film.y, 0.0));
    ray = KWRay3<double>(r.origin, txScaleUnit(r.direction));
    // A direction that could not be normalised is zero and reports failure, although ray has
    // already been written.
    return ray.direction.x != 0 || ray.direction.y != 0 || ray.direction.z != 0;
}

bool TXGlyphScale3D::beginScale(std::int32_t part, const HKTransformFrame&)
{
    auto* d = dynamic_cast<TXGlyphOSCObjectDelegate*>(_objDelegate);
    TXGlyphOSC* control = d ? d->glyphOSC() : nullptr;
    if (!control || !_delegate)
        return false;
    control->setMActivePart(part);
    control->scaleWillChange();
    // The capture opens before the snapshot splits style runs, so that
    // undoing the drag joins the runs again too.
    if (!_capturing) {
        // A second begin without an end keeps the capture that is already open instead of starting
        // another.
        _delegate->startCaptureModifiedChannels(
            QVLocalizedString(KWString("Transform On Screen Control Undo Scale Change")));
        _capturing = true;
    }
    control->snapshotState(nullptr);
    // Set after the snapshot. From here the object delegate's matrix, pivot and position reads use
    // the unremapped state.
    control->setIsMoving(true);
    return true;
}

void TXGlyphScale3D::scaleBy(const KWVector3<double>& factors, const ui::Event& e)
{
    if (auto* d = dynamic_cast<TXGlyphOSCObjectDelegate*>(_objDelegate))
        d->updateScale(factors, TxScaleV3(0, 0, 0), &e);
}

void TXGlyphScale3D::endScale()
{
    auto* d = dynamic_cast<TXGlyphOSCObjectDelegate*>(_objDelegate);
    // Clears the moving flag even when no capture is open, so the delegate's reads go back to the
    // remapped state.
    if (TXGlyphOSC* control = d ? d->glyphOSC() : nullptr)
        control->setIsMoving(false);
    if (_capturing && _delegate) {
        // The capture is closed before the host hears that the change is done.
        _delegate->endCaptureModifiedChannels();
        _delegate->notifyChangeDone();
    }
    // Cleared last, so the destructor does not end the same capture again.
    _capturing = false;
}
