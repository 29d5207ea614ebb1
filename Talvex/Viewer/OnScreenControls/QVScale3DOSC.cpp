/*
 * Puts a scale gizmo on a node with a transform and writes the node's scale through its object
 * delegate. An owned QVTransform3DOSC supplies the frame and the view rays. A drag runs
 * beginScale, then setScale, then endScale; _capturing marks the open undo capture and makes the
 * last two do nothing outside a drag.
 */
#include <Talvex/Viewer/OnScreenControls/QVScale3DOSC.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVTransform3DOSC.h>

#include <handlewick/HKTransformInfo.h>

#include <kernwell/KWRay3.h>

// Made under the kit's name by the rows that name it.
static const bool QVScale3DOSC_canvasClassRegistered = [] {
    QVRegisterCanvasClass("HKScale3DOSC", [](QVGLViewer*, QVChannelBase* channel, HKHostDelegate* host,
                                             HKViewDelegate* view,
                                             HKObjectDelegate* object) -> std::unique_ptr<QVUIObject> {
        return std::make_unique<QVScale3DOSC>(host, view, object, channel);
    });
    QVRegisterCanvasClassValidator("HKScale3DOSC", &QVScale3DOSC::validate);
    return true;
}();

QVScale3DOSC::QVScale3DOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                           QVChannelBase* channel)
    : HKScale3DOSC(host, view, object, channel),
      _frame(std::make_unique<QVTransform3DOSC>(host, view, object, channel))
{
}

QVScale3DOSC::~QVScale3DOSC()
{
    // Destroyed in mid-drag, the control must still close the undo capture that beginScale opened.
    if (_capturing && _delegate)
        _delegate->endCaptureModifiedChannels();
}

bool QVScale3DOSC::validate(QVChannelBase*, HKObjectDelegate* object)
{
    // A null or foreign object casts to null, so it is refused like a node without a transform.
    auto* d = dynamic_cast<QVOSCObjectDelegate*>(object);
    return d && d->getTransformNode() != nullptr;
}

QVOSCObjectDelegate* QVScale3DOSC::delegate() const { return dynamic_cast<QVOSCObjectDelegate*>(_objDelegate); }

bool QVScale3DOSC::getTransformInfo(HKTransformFrame& info)
{
    QVOSCObjectDelegate* d = delegate();
    if (!d || !_frame->transformInfo(info))
        return false;
    // The shared frame fills info first, then the scale is taken from the node itself.
    info.scale = d->getScale();
    return true;
}

bool QVScale3DOSC::getViewRay(const ui::Event& e, KWRay3<double>& ray) { return _frame->viewRay(e, ray); }

bool QVScale3DOSC::beginScale(std::int32_t, const HKTransformFrame&)
{
    // An open capture refuses a second begin, so captures never nest.
    if (!_delegate || !delegate() || _capturing)
        return false;
    _delegate->startCaptureModifiedChannels(
        QVLocalizedString(KWString("Transform On Screen Control Undo Scale Change")));
    _capturing = true;
    if (_viewDelegate)
        _viewDelegate->incProxyRend();
    return true;
}

void QVScale3DOSC::setScale(const KWVector3<double>& scale)
{
    QVOSCObjectDelegate* d = delegate();
    if (!d || !_capturing)
        return;
    _delegate->abort(false);
    d->setScale(scale);
    d->dirty();
    _delegate->notifyChangeDelta();
}

void QVScale3DOSC::endScale()
{
    if (!_capturing)
        return;
    // Cleared first, so an endScale reached again from the calls below returns at once.
    _capturing = false;
    _delegate->endCaptureModifiedChannels();
    _delegate->notifyChangeDone();
    if (_viewDelegate)
        _viewDelegate->decProxyRend();
}
