/*
 * Puts a strip of snapshot tags under the kit's number slider and keeps the two in step. Layout,
 * update, enabling and disabling run the base class first and then carry the change to the strip.
 * The strip gets this controller as a raw pointer and reports its own gestures through it, so
 * edits made in the strip also reach aboutToChangeChannel() and didChangeChannel(). Those two open
 * and close the widget's active-snapshot change.
 */
#include <Talvex/UI/QVRigWidgetSliderCtlr.h>

#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/UI/QVRigWidgetTagsView.h>

#include <paneline/QVControllerClasses.h>
#include <paneline/QVInspNumberFormatter.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBase.h>

#include <ui/View.h>

#include <widgetry/WGSlider.h>

QVRigWidgetSliderCtlr::QVRigWidgetSliderCtlr(QVChannelBase* channel, YNBuildContext* context)
    : QVChanDoubleController(channel, context)
{
    if (channel)
        _pWidget = dynamic_cast<QVRigWidget*>(channel->getObjectManipulator());
    // The row grows before the strip is placed, and _viewHeight is read back from the view so that
    // it agrees with the new frame.
    const double extra = QVRigWidgetTagsView::defaultHeight();
    const ui::Rect f = pView->frame();
    pView->setFrame(ui::Rect(f.minX(), f.minY(), f.width(), f.height() + extra));
    _viewHeight = pView->frame().height();
    _pTagsView = std::make_shared<QVRigWidgetTagsView>(ui::Rect(), this, _pWidget);
    // The strip joins the slider's own superview because placeTagsView() derives its frame from
    // the slider's, which is relative to that view.
    if (WGSlider* s = slider(); s && s->superview())
        s->superview()->addSubview(_pTagsView);
    else
        pView->addSubview(_pTagsView);
    placeTagsView();
}

QVRigWidgetSliderCtlr::~QVRigWidgetSliderCtlr()
{
    // The strip holds a raw pointer to this controller, so it leaves the view tree before the
    // controller goes.
    if (_pTagsView)
        _pTagsView->removeFromSuperview();
}

void QVRigWidgetSliderCtlr::placeTagsView()
{
    if (!_pTagsView)
        return;
    const WGSlider* s = slider();
    const ui::Rect sf = s ? s->frame() : valueFrame();
    // With a slider at x 100 and 200 wide, the strip starts at 97 and is 206 wide; after its
    // 10-point insets the track runs from 107 to 293.
    _pTagsView->setFrame(ui::Rect(sf.minX() - 3, sf.minY() + sf.height() - 3, sf.width() + 6,
                                  QVRigWidgetTagsView::defaultHeight()));
}

void QVRigWidgetSliderCtlr::layOutValue()
{
    QVChanDoubleController::layOutValue();
    placeTagsView();
}

void QVRigWidgetSliderCtlr::update()
{
    // The range rows change the value's display scale and offset: the
    // number shown follows them.
    if (QVInspNumberFormatter* shown = formatter())
        if (auto* value = dynamic_cast<QVChannel*>(pChan)) {
            shown->setScale(value->getDisplayScale());
            shown->setOffset(value->getDisplayOffset());
        }
    QVChanDoubleController::update();
    if (_pTagsView)
        _pTagsView->setNeedsDisplay();
}

void QVRigWidgetSliderCtlr::enable()
{
    QVChanDoubleController::enable();
    if (_pTagsView)
        _pTagsView->setEnabled(true);
}

void QVRigWidgetSliderCtlr::disable()
{
    QVChanDoubleController::disable();
    if (_pTagsView)
        _pTagsView->setEnabled(false);
}

void QVRigWidgetSliderCtlr::aboutToChangeChannel(QVChannelBase* channel)
{
    QVChanDoubleController::aboutToChangeChannel(channel);
    if (_pWidget)
        _pWidget->willSetActiveSnapshot();
}

void QVRigWidgetSliderCtlr::didChangeChannel()
{
    QVChanDoubleController::didChangeChannel();
    if (_pWidget)
        _pWidget->didSetActiveSnapshot();
}

void QVRigWidgetSliderCtlr::didChangeChannelDelta()
{
    // Does not go through didChangeChannel(), so the active-snapshot change stays open until the
    // gesture ends.
    postNotification(0x8);
    if (_pTagsView)
        _pTagsView->setNeedsDisplay();
}

bool QVRigWidgetSliderCtlr::isKindOfClass(const std::string& name) const
{
    return name == "QVRigWidgetSliderCtlr" || QVChanDoubleController::isKindOfClass(name);
}

void QVRigWidgetSliderCtlr::registerControllerClass()
{
    QVControllerClasses::registerClass("QVRigWidgetSliderCtlr",
                                       [](QVChannelBase* channel, YNBuildContext* context) -> std::unique_ptr<QVViewController> {
                                           if (!channel)
                                               return nullptr;
                                           return std::make_unique<QVRigWidgetSliderCtlr>(channel, context);
                                       });
}
