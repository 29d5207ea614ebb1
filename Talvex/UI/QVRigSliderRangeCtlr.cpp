/*
 * Edits one bound of a rig slider and keeps what depends on it in step: the limits of the opposite
 * bound, and the scale and display offset of the widget's value channel. The overrides that
 * surround a change widen the base's work to the partner and value channels.
 * registerControllerClasses makes the two row classes available by name and picks them for a
 * slider widget's bound channels.
 */
#include <Talvex/UI/QVRigSliderRangeCtlr.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/UI/QVRigSliderMaxCtlr.h>
#include <Talvex/UI/QVRigSliderMinCtlr.h>

#include <paneline/QVControllerClasses.h>
#include <paneline/QVViewCtlrDelegate.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelDouble.h>

#include <cmtime/CMTime.h>

namespace {

/// How far apart the two bounds stay.
constexpr double kRigSliderBoundGap = 0.01;

QVRigWidget* rigSliderWidgetOf(const QVChannelBase* channel)
{
    return channel ? dynamic_cast<QVRigWidget*>(channel->getObjectManipulator()) : nullptr;
}

} // namespace

QVRigSliderRangeCtlr::QVRigSliderRangeCtlr(QVChannelBase* channel, YNBuildContext* context)
    : QVChanDoubleController(channel, context), _pWidget(rigSliderWidgetOf(channel))
{
    // Virtual calls made during this constructor do not reach the derived class, so isMinCtlr()
    // would answer true even for a maximum row; keepBoundsApart reads both bounds and does not
    // ask.
    keepBoundsApart();
}

QVRigSliderRangeCtlr::~QVRigSliderRangeCtlr() = default;

bool QVRigSliderRangeCtlr::isKindOfClass(const std::string& name) const
{
    return name == "QVRigSliderRangeCtlr" || QVChanDoubleController::isKindOfClass(name);
}

bool QVRigSliderRangeCtlr::isMinCtlr() const
{
    return true;
}

QVChannel* QVRigSliderRangeCtlr::partnerChannel() const
{
    if (!_pWidget)
        return nullptr;
    return isMinCtlr() ? static_cast<QVChannel*>(_pWidget->getSliderMax())
                       : static_cast<QVChannel*>(_pWidget->getSliderMin());
}

void QVRigSliderRangeCtlr::keepBoundsApart()
{
    // A widget fresh from a file has no limits between its bounds yet: from
    // the first edit on, neither may pass the other.
    QVChannelDouble* minimum = _pWidget ? _pWidget->getSliderMin() : nullptr;
    QVChannelDouble* maximum = _pWidget ? _pWidget->getSliderMax() : nullptr;
    if (!minimum || !maximum)
        return;
    const double low = minimum->getValueAsDouble(kCMTimeZero);
    const double high = maximum->getValueAsDouble(kCMTimeZero);
    // Written as a negated test so that a NaN bound also returns here.
    if (!(high - low >= 2 * kRigSliderBoundGap))
        return; // the model keeps such a range at its least span
    // Bounds of 0 and 1 let the maximum go down to 0.01 and the minimum up to 0.99.
    maximum->setMin(low + kRigSliderBoundGap);
    maximum->setSliderMin(low + kRigSliderBoundGap);
    minimum->setMax(high - kRigSliderBoundGap);
    minimum->setSliderMax(high - kRigSliderBoundGap);
}

void QVRigSliderRangeCtlr::aboutToChangeChannel(QVChannelBase* channel)
{
    QVChanDoubleController::aboutToChangeChannel(channel);
    // A call that names a channel concerns that one alone; a null one also covers the partner and
    // value channels. The qualified base calls below keep this override from running again for
    // them.
    if (channel || !_pWidget)
        return;
    QVChanDoubleController::aboutToChangeChannel(partnerChannel());
    QVChanDoubleController::aboutToChangeChannel(_pWidget->getValueChannel());
    _pWidget->willSetActiveSnapshot();
}

void QVRigSliderRangeCtlr::didChangeChannel()
{
    QVChanDoubleController::didChangeChannel();
    if (!_pWidget)
        return;
    if (QVViewCtlrDelegate* d = delegate()) {
        d->controllerDidChangeChannel(this, partnerChannel());
        d->controllerDidChangeChannel(this, _pWidget->getValueChannel());
    }
    // Counterpart of willSetActiveSnapshot() in aboutToChangeChannel, called after the delegate,
    // if there is one, has heard of both channels.
    _pWidget->didSetActiveSnapshot();
}

void QVRigSliderRangeCtlr::setChannelValue(double value)
{
    QVChannel* partner = partnerChannel();
    QVChannel* shown = _pWidget ? _pWidget->getValueChannel() : nullptr;
    QVViewCtlrDelegate* d = delegate();
    if (d) {
        d->controllerWillSetChannelValue(this, partner);
        d->controllerWillSetChannelValue(this, shown);
    }
    QVChanDoubleController::setChannelValue(value);
    QVChannelDouble* minimum = _pWidget ? _pWidget->getSliderMin() : nullptr;
    QVChannelDouble* maximum = _pWidget ? _pWidget->getSliderMax() : nullptr;
    if (minimum && maximum && shown) {
        // Read back after the base has set the value, so the limits follow what the channels now
        // hold.
        const double low = minimum->getValueAsDouble(kCMTimeZero);
        const double high = maximum->getValueAsDouble(kCMTimeZero);
        if (isMinCtlr()) {
            maximum->setMin(low + kRigSliderBoundGap);
            maximum->setSliderMin(low + kRigSliderBoundGap);
            // The offset follows the minimum alone, so an edit of the maximum does not touch it.
            _pWidget->setValueOffset(low);
        } else {
            minimum->setMax(high - kRigSliderBoundGap);
            minimum->setSliderMax(high - kRigSliderBoundGap);
        }
        // Bounds of 20 and 120 give a scale of 100 and a display offset of -0.2; with equal bounds
        // the offset is left alone, as it would divide by zero.
        shown->setScale(high - low);
        // What the value's row shows starts at the minimum (the channel's
        // offset is in stored units).
        if (high > low)
            shown->setDisplayOffset(-low / (high - low));
    }
    if (d) {
        d->controllerDidSetChannelValue(this, partner);
        d->controllerDidSetChannelValue(this, shown);
    }
}

void QVRigSliderRangeCtlr::registerControllerClasses()
{
    // A second pass would wrap the namer around itself once more, so it is stopped here.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    QVControllerClasses::registerClass("QVRigSliderMinCtlr", [](QVChannelBase* channel, YNBuildContext* context)
                                                                 -> std::unique_ptr<QVViewController> {
        return channel ? std::make_unique<QVRigSliderMinCtlr>(channel, context) : nullptr;
    });
    QVControllerClasses::registerClass("QVRigSliderMaxCtlr", [](QVChannelBase* channel, YNBuildContext* context)
                                                                 -> std::unique_ptr<QVViewController> {
        return channel ? std::make_unique<QVRigSliderMaxCtlr>(channel, context) : nullptr;
    });
    // A slider widget's range channels name their rows.
    QVControllerClasses::setNamer([before = QVControllerClasses::namer()](const QVChannelBase* channel) -> std::string {
        if (const QVRigWidget* widget = rigSliderWidgetOf(channel); widget && widget->getWidgetType() == QVRigWidget::kSlider) {
            if (channel == widget->getSliderMin())
                return "QVRigSliderMinCtlr";
            if (channel == widget->getSliderMax())
                return "QVRigSliderMaxCtlr";
        }
        // Channels that are not a slider widget's bounds go to the namer that was in place at
        // registration, if there was one.
        return before ? before(channel) : std::string();
    });
}
