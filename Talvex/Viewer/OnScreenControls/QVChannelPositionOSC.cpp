/*
 * Puts handles on the canvas for the shown 2D positions of a channel folder and writes drags back
 * to the channels. Two controls share the lookup and mapping code: one trades points with its base
 * class in film coordinates, the other in the element's own space. Each constructor binds
 * references to the positions it finds and adds the same positions to its base control in the same
 * order, so an index means the same position on both sides. A set call has an effect only between
 * a successful beginPositionMove, which stores the matrix and opens an undo capture, and
 * endPositionMove, which closes it.
 */
#include <Talvex/Viewer/OnScreenControls/QVChannelPositionOSC.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/OnScreenControls/detail/QVPlaneMapping.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelPositionPercent.h>
#include <paramlink/QVChannelRef.h>

// The position components' rows make these classes under the kit's names.
static const bool QVChannelPositionOSC_canvasClassRegistered = [] {
    // The lambda runs once, when the static is initialised; the bool it returns only gives the
    // initialiser a value.
    QVRegisterCanvasClass("HKChannelPositionOSC",
                          [](QVGLViewer*, QVChannelBase* channel, HKHostDelegate* host, HKViewDelegate* view,
                             HKObjectDelegate* object) -> std::unique_ptr<QVUIObject> {
                              return std::make_unique<QVChannelPositionOSC>(host, view, object, channel);
                          });
    QVRegisterCanvasClassValidator("HKChannelPositionOSC", [](QVChannelBase* channel, HKObjectDelegate*) {
        return QVChannelPositionOSC::validate(channel);
    });
    QVRegisterCanvasClass("HKChannelPositionGeneratorOSC",
                          [](QVGLViewer*, QVChannelBase* channel, HKHostDelegate* host, HKViewDelegate* view,
                             HKObjectDelegate* object) -> std::unique_ptr<QVUIObject> {
                              return std::make_unique<QVChannelPositionGeneratorOSC>(host, view, object, channel);
                          });
    QVRegisterCanvasClassValidator("HKChannelPositionGeneratorOSC", [](QVChannelBase* channel, HKObjectDelegate*) {
        return QVChannelPositionGeneratorOSC::validate(channel);
    });
    return true;
}();

namespace {

// Gives null for a null channel and for an object that is not an image generator. The constructor
// can pass that null on, because findChannelPositions then adds nothing and the control ends up
// with no positions.
QVChannelFolder* generatorFolderOf(QVChannelBase* channel)
{
    auto* generator = dynamic_cast<QVImageGenerator*>(channel ? channel->getObjectManipulator() : nullptr);
    return generator ? &generator->getGeneratorFolder() : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The positions and their place
// ---------------------------------------------------------------------------------------------

QVChannelPositionPoints::QVChannelPositionPoints() = default;
QVChannelPositionPoints::~QVChannelPositionPoints() = default;

// The order of out is the order of the handle indexes, so it has to stay the same from one search
// to the next. Results are appended; out is not cleared. The hidden flag is tested on the position
// itself, not on the folders passed on the way down, and a position that fails the test is not
// searched for children.
void QVChannelPositionPoints::findChannelPositions(QVChannelBase* folder, std::vector<QVChannelPosition*>& out)
{
    auto* f = dynamic_cast<QVChannelFolder*>(folder);
    if (!f)
        return;
    for (QVChannelBase* child : f->getChildren()) {
        if (auto* p = dynamic_cast<QVChannelPosition*>(child)) {
            if (p->showsMotionPath() && !p->testFlag(kQVChannelFlagHidden))
                out.push_back(p);
        } else {
            findChannelPositions(child, out);
        }
    }
}

void QVChannelPositionPoints::bind(QVChannelBase* folder, QVChannelBase* root)
{
    // Binding again replaces the earlier references, so indexes start from 0 for the new folder.
    _refs.clear();
    std::vector<QVChannelPosition*> found;
    findChannelPositions(folder, found);
    for (QVChannelPosition* p : found)
        _refs.push_back(std::make_unique<QVChannelRef>(p, root));
}

QVChannelPosition* QVChannelPositionPoints::positionAt(QVOSCObjectDelegate* d, std::size_t index) const
{
    QVObjectManipulator* object = d ? d->getObjectManipulator() : nullptr;
    if (!object || index >= _refs.size())
        return nullptr;
    // The reference is resolved from the root of the object being edited now, so no channel
    // pointer is kept between calls. The result is null when the lookup ends at something other
    // than a 2D position, so callers test it each time.
    return dynamic_cast<QVChannelPosition*>(_refs[index]->getChannel(object->getRootChannel()));
}

bool QVChannelPositionPoints::valueToLocal(QVOSCObjectDelegate* d, const QVChannelPosition& p, double vx, double vy,
                                           double& x, double& y)
{
    // Only percent positions depend on the bounds; a plain value is already a local point and
    // passes through even when the bounds are unusable.
    if (!dynamic_cast<const QVChannelPositionPercent*>(&p)) {
        x = vx;
        y = vy;
        return true;
    }
    const KWRect<double> b = d->getBounds();
    // A size of zero is accepted and puts every share on the edge b.x or b.y; only a negative size
    // is refused. With b.x = -100 and b.width = 200, a share of 0.75 gives x = -100 + 0.75 * 200 =
    // 50.
    if (b.width < 0 || b.height < 0)
        return false;
    x = b.x + vx * b.width;
    y = b.y + vy * b.height;
    return true;
}

void QVChannelPositionPoints::localToValue(QVOSCObjectDelegate* d, const QVChannelPosition& p, double x, double y,
                                           double& vx, double& vy)
{
    // These assignments are the whole answer for a plain position; for a percent position both are
    // replaced below.
    vx = x;
    vy = y;
    if (!dynamic_cast<const QVChannelPositionPercent*>(&p))
        return;
    // A bounds without width or height keeps that share.
    const KWRect<double> b = d->getBounds();
    // Inverse of valueToLocal: with b.x = -100 and b.width = 200, x = 50 gives (50 + 100) / 200 =
    // 0.75. The threshold prevents a division by zero. In the fallback getValue fills vy as well,
    // which does no harm because both branches of the height test set vy again.
    if (b.width > 1e-12)
        vx = (x - b.x) / b.width;
    else
        p.getValue(d->getTime(), vx, vy);
    if (b.height > 1e-12) {
        vy = (y - b.y) / b.height;
    } else {
        // The stored x goes into a throwaway variable, so the vx worked out above survives when
        // only the height is missing.
        double keepX = 0.0;
        p.getValue(d->getTime(), keepX, vy);
    }
}

bool QVChannelPositionPoints::localToFilm(QVOSCObjectDelegate* d, HKViewDelegate* view, KWMatrix44Tmpl<double>& m)
{
    if (!d || !view || !d->getTransformNode())
        return false;
    KWMatrix44Tmpl<double> local, toFilm;
    d->getLocalToWorld(local);
    view->getWorldToFilm(toFilm);
    // The element's transform is applied first and the view's second; swapping the factors would
    // give a different mapping.
    m = toFilm * local;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Behaviours' and filters' positions
// ---------------------------------------------------------------------------------------------

QVChannelPositionOSC::QVChannelPositionOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                           QVChannelBase* channel)
    : HKChannelPositionOSC(host, view, object, channel)
{
    // The channel serves both as the folder to search and as the root of the references. The
    // search below repeats the one inside bind, which keeps the indexes of addPosition in step
    // with those of _points.
    _points.bind(channel, channel);
    std::vector<QVChannelPosition*> found;
    QVChannelPositionPoints::findChannelPositions(channel, found);
    for (QVChannelPosition* p : found)
        addPosition(p);
}

// A control destroyed in the middle of a drag still closes its undo capture, which would otherwise
// stay open.
QVChannelPositionOSC::~QVChannelPositionOSC()
{
    if (_capturing && _delegate)
        _delegate->endCaptureModifiedChannels();
}

bool QVChannelPositionOSC::validate(QVChannelBase* channel) { return hasChannelPositions(channel); }

QVOSCObjectDelegate* QVChannelPositionOSC::delegate() const
{
    return dynamic_cast<QVOSCObjectDelegate*>(_objDelegate);
}

bool QVChannelPositionOSC::getPositionPoint(int index, KWVector2<double>& film)
{
    QVOSCObjectDelegate* d = delegate();
    QVChannelPosition* p = index >= 0 ? _points.positionAt(d, static_cast<std::size_t>(index)) : nullptr;
    KWMatrix44Tmpl<double> m;
    if (!p || !QVChannelPositionPoints::localToFilm(d, _viewDelegate, m))
        return false;
    double vx = 0, vy = 0, x = 0, y = 0;
    p->getValue(d->getTime(), vx, vy);
    // valueToLocal has to come first, since it fills the x and y that are then mapped to film; if
    // it fails, the mapping is skipped.
    return QVChannelPositionPoints::valueToLocal(d, *p, vx, vy, x, y) && qvplanemapping::through(m, x, y, 0.0, film);
}

bool QVChannelPositionOSC::beginPositionMove(int index)
{
    // All conditions are tested before the capture opens, so a refusal leaves nothing to close.
    // _capturing is tested ahead of localToFilm, so a second call during a drag cannot overwrite
    // the matrix in use. A negative index becomes a huge unsigned number and fails the range check
    // in positionAt.
    QVOSCObjectDelegate* d = delegate();
    if (!_delegate || _capturing || !_points.positionAt(d, static_cast<std::size_t>(index)) ||
        !QVChannelPositionPoints::localToFilm(d, _viewDelegate, _startLocalToFilm))
        return false;
    _delegate->startCaptureModifiedChannels(QVLocalizedString(KWString("Position OSC Change")));
    _capturing = true;
    return true;
}

void QVChannelPositionOSC::setPositionPoint(int index, const KWVector2<double>& film)
{
    QVOSCObjectDelegate* d = delegate();
    // Without an open capture p stays null and the call changes nothing.
    QVChannelPosition* p = _capturing ? _points.positionAt(d, static_cast<std::size_t>(index)) : nullptr;
    double x = 0, y = 0;
    // The pointer is mapped back through the matrix taken at the start, so edits that move the
    // element during the drag do not shift the plane under the pointer. The bounds used for a
    // percent position are still read afresh at each call.
    if (!p || !qvplanemapping::fromPlane(_startLocalToFilm, 0.0, film.x, film.y, x, y))
        return;
    double vx = 0, vy = 0;
    QVChannelPositionPoints::localToValue(d, *p, x, y, vx, vy);
    p->setPosition(d->getTime(), vx, vy, true);
    d->dirty();
    _delegate->notifyChangeDelta();
}

void QVChannelPositionOSC::endPositionMove(int)
{
    if (!_capturing)
        return;
    // Cleared before the calls out, so a nested endPositionMove returns early instead of closing
    // the capture twice.
    _capturing = false;
    _delegate->endCaptureModifiedChannels();
    _delegate->notifyChangeDone();
}

// ---------------------------------------------------------------------------------------------
// A generator's own positions
// ---------------------------------------------------------------------------------------------

QVChannelPositionGeneratorOSC::QVChannelPositionGeneratorOSC(HKHostDelegate* host, HKViewDelegate* view,
                                                             HKObjectDelegate* object, QVChannelBase* channel)
    : HKChannelPositionGeneratorOSC(host, view, object, channel)
{
    // The search is limited to the generator's own folder, but the references are taken from
    // channel, because positionAt resolves them from the object's root channel and not from that
    // folder.
    QVChannelFolder* folder = generatorFolderOf(channel);
    _points.bind(folder, channel);
    std::vector<QVChannelPosition*> found;
    QVChannelPositionPoints::findChannelPositions(folder, found);
    for (QVChannelPosition* p : found)
        addPosition(p);
}

QVChannelPositionGeneratorOSC::~QVChannelPositionGeneratorOSC()
{
    if (_capturing && _delegate)
        _delegate->endCaptureModifiedChannels();
}

bool QVChannelPositionGeneratorOSC::validate(QVChannelBase* channel)
{
    return hasChannelPositions(generatorFolderOf(channel));
}

QVOSCObjectDelegate* QVChannelPositionGeneratorOSC::delegate() const
{
    return dynamic_cast<QVOSCObjectDelegate*>(_objDelegate);
}

// film starts as a copy of p, so without an element or a view the point comes back unchanged.
KWVector2<double> QVChannelPositionGeneratorOSC::generatorToFilm(const KWVector2<double>& p)
{
    KWMatrix44Tmpl<double> m;
    KWVector2<double> film(p.x, p.y);
    if (QVChannelPositionPoints::localToFilm(delegate(), _viewDelegate, m))
        qvplanemapping::through(m, p.x, p.y, 0.0, film);
    return film;
}

KWVector2<double> QVChannelPositionGeneratorOSC::filmToGenerator(const KWVector2<double>& p)
{
    // While a drag goes on, on the plane as it stood at the press.
    KWMatrix44Tmpl<double> m = _startLocalToFilm;
    // The matrix left over from an earlier drag is out of date once that drag ends, so outside a
    // drag it is replaced by the current one.
    if (!_capturing && !QVChannelPositionPoints::localToFilm(delegate(), _viewDelegate, m))
        return p;
    KWVector2<double> out(p.x, p.y);
    // On failure the input is returned, not out, whose contents are not relied on then.
    if (!qvplanemapping::fromPlane(m, 0.0, p.x, p.y, out.x, out.y))
        return KWVector2<double>(p.x, p.y);
    return out;
}

// The result stays in the element's own space, so no view is needed here; generatorToFilm does the
// rest of the way.
bool QVChannelPositionGeneratorOSC::getGeneratorPoint(int index, KWVector2<double>& out)
{
    QVOSCObjectDelegate* d = delegate();
    QVChannelPosition* p = index >= 0 ? _points.positionAt(d, static_cast<std::size_t>(index)) : nullptr;
    if (!p)
        return false;
    double vx = 0, vy = 0;
    p->getValue(d->getTime(), vx, vy);
    return QVChannelPositionPoints::valueToLocal(d, *p, vx, vy, out.x, out.y);
}

// The point is expected in the element's own space, as filmToGenerator returns it, so only the
// conversion to a stored value remains. Like the film variant, it does nothing without an open
// capture.
void QVChannelPositionGeneratorOSC::setGeneratorPoint(int index, const KWVector2<double>& at)
{
    QVOSCObjectDelegate* d = delegate();
    QVChannelPosition* p = _capturing ? _points.positionAt(d, static_cast<std::size_t>(index)) : nullptr;
    if (!p)
        return;
    double vx = 0, vy = 0;
    QVChannelPositionPoints::localToValue(d, *p, at.x, at.y, vx, vy);
    p->setPosition(d->getTime(), vx, vy, true);
    d->dirty();
    _delegate->notifyChangeDelta();
}

// The matrix stored here is what filmToGenerator uses until endPositionMove clears _capturing,
// which holds the plane still for the whole drag.
bool QVChannelPositionGeneratorOSC::beginPositionMove(int index)
{
    QVOSCObjectDelegate* d = delegate();
    if (!_delegate || _capturing || !_points.positionAt(d, static_cast<std::size_t>(index)) ||
        !QVChannelPositionPoints::localToFilm(d, _viewDelegate, _startLocalToFilm))
        return false;
    _delegate->startCaptureModifiedChannels(QVLocalizedString(KWString("Position OSC Change")));
    _capturing = true;
    return true;
}

void QVChannelPositionGeneratorOSC::endPositionMove(int)
{
    if (!_capturing)
        return;
    _capturing = false;
    _delegate->endCaptureModifiedChannels();
    _delegate->notifyChangeDone();
}
