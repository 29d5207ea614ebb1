/*
 * Lets the four corners of an element be dragged on the canvas, storing each as an offset from the
 * same corner of the undistorted outline. For display, corners with their offsets are mapped to
 * film by a matrix without the four-corner warp. A drag goes the other way, through the matrix and
 * base corner that beginCornerMove stores, so moveCorner ignores calls made before it.
 * endCornerMove closes the undo capture that the start opened.
 */
#include <Talvex/Viewer/OnScreenControls/QVDistortOSC.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/OnScreenControls/detail/QVPlaneMapping.h>

#include <vector>

// The distort component's rows make this class under the kit's name.
static const bool QVDistortOSC_canvasClassRegistered = [] {
    QVRegisterCanvasClass("HKDistort", [](QVGLViewer*, QVChannelBase* channel, HKHostDelegate* host,
                                          HKViewDelegate* view, HKObjectDelegate* object) -> std::unique_ptr<QVUIObject> {
        return std::make_unique<QVDistortOSC>(host, view, object, channel);
    });
    QVRegisterCanvasClassValidator("HKDistort", &QVDistortOSC::validate);
    return true;
}();

QVDistortOSC::QVDistortOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                           QVChannelBase* channel)
    : HKDistort(host, view, object, channel)
{
}

// Closes the undo capture if the control goes away in the middle of a drag.
QVDistortOSC::~QVDistortOSC()
{
    if (_capturing && _delegate)
        _delegate->endCaptureModifiedChannels();
}

// The channel plays no part; the answer comes from the object delegate alone, which must have an
// element.
bool QVDistortOSC::validate(QVChannelBase*, HKObjectDelegate* object)
{
    auto* d = dynamic_cast<QVOSCObjectDelegate*>(object);
    return d && d->getElement() && (d->getProperties() & kHKPropertyFourCornerShown);
}

QVOSCObjectDelegate* QVDistortOSC::delegate() const { return dynamic_cast<QVOSCObjectDelegate*>(_objDelegate); }

bool QVDistortOSC::localCorners(KWVector2<double> corners[4], bool withOffsets)
{
    QVOSCObjectDelegate* d = delegate();
    if (!d || !d->getElement())
        return false;
    // The delegate answers top left, top right, bottom right, bottom left;
    // the kit's parts run bottom left, bottom right, top right, top left.
    std::vector<KWVector2<double>> c;
    d->getCorners(c, withOffsets);
    if (c.size() != 4)
        return false;
    // The two orders run round the outline in opposite directions, so reversing the index is
    // enough: part 0, bottom left, takes c[3], and part 3, top left, takes c[0].
    for (int i = 0; i < 4; ++i)
        corners[i] = c[static_cast<std::size_t>(3 - i)];
    return true;
}

bool QVDistortOSC::localToFilm(KWMatrix44Tmpl<double>& m)
{
    QVOSCObjectDelegate* d = delegate();
    if (!d || !d->getElement() || !_viewDelegate)
        return false;
    KWMatrix44Tmpl<double> local, toFilm;
    // getCorners already passes in corners with their offsets, so a matrix that held the warp too
    // would count them twice.
    d->getLocalToWorldWithFourCornerTransform(local, false);
    _viewDelegate->getWorldToFilm(toFilm);
    m = toFilm * local;
    return true;
}

bool QVDistortOSC::getCorners(KWVector2<double> corners[4])
{
    KWVector2<double> local[4];
    KWMatrix44Tmpl<double> m;
    if (!localCorners(local, true) || !localToFilm(m))
        return false;
    // One corner that cannot be mapped fails the whole call, and the corners before it may already
    // be written, so the array is only meaningful when the result is true.
    for (int i = 0; i < 4; ++i)
        if (!qvplanemapping::through(m, local[i].x, local[i].y, 0.0, corners[i]))
            return false;
    return true;
}

bool QVDistortOSC::beginCornerMove(std::int32_t part)
{
    QVOSCObjectDelegate* d = delegate();
    KWVector2<double> bases[4];
    // The range test on part protects the array index below, and _capturing is tested before
    // localToFilm so that a running drag keeps its matrix. The bases are read without offsets, as
    // moveCorner measures from the plain outline.
    if (!d || !_delegate || _capturing || part < kBottomLeft || part > kTopLeft || !localCorners(bases, false) ||
        !localToFilm(_startLocalToFilm))
        return false;
    _base = bases[part - kBottomLeft];
    _delegate->startCaptureModifiedChannels(QVLocalizedString(KWString("Distort On Screen Control Undo")));
    _capturing = true;
    // The element is pinned by its corners from the first drag on; the
    // switch is announced, so that the open capture takes it back on undo.
    if (QVElement* element = d->getElement(); element && !element->isFourCornerPinned())
        element->getFourCornerChannel().enable(true);
    return true;
}

void QVDistortOSC::moveCorner(std::int32_t part, const KWVector2<double>& to)
{
    QVOSCObjectDelegate* d = delegate();
    double x = 0.0, y = 0.0;
    if (!d || !_capturing || !qvplanemapping::fromPlane(_startLocalToFilm, 0.0, to.x, to.y, x, y))
        return;
    // The channel holds each corner's offset from the outline's corner.
    const KWVector2<double> offset(x - _base.x, y - _base.y);
    // The offset is worked out afresh from the base at each call, so repeated moves do not add up.
    // With a base of (-100, -50), a pointer that lands on (-90, -70) gives (10, -20).
    switch (part) {
    case kBottomLeft: d->setFourCornerBottomLeft(offset); break;
    case kBottomRight: d->setFourCornerBottomRight(offset); break;
    case kTopRight: d->setFourCornerTopRight(offset); break;
    case kTopLeft: d->setFourCornerTopLeft(offset); break;
    // An unknown part leaves before the redraw and the change notice, as nothing was set.
    default: return;
    }
    d->dirty();
    _delegate->notifyChangeDelta();
}

void QVDistortOSC::endCornerMove(std::int32_t)
{
    if (!_capturing)
        return;
    // Cleared first, so a nested call finds no drag to end.
    _capturing = false;
    _delegate->endCaptureModifiedChannels();
    _delegate->notifyChangeDone();
}
