/*
 * Two inspector rows are built here: a progress bar that only displays its channel, and a
 * segmented control that both displays and edits a transform-switch channel. Each constructor
 * registers the nib builders, loads its own nib to fill the outlets, installs the view and ends
 * with update(). update() carries values from channel to widget, and setChannelValue(), run by the
 * control's action, carries them back. When the nib fails to load, the constructor returns early,
 * so later methods test the outlet before touching the widget.
 */
#include <Talvex/UI/QVChanProgressController.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/QVViewCtlrDelegate.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelProgress.h>
#include <paramlink/QVChannelTransformSwitch.h>
#include <widgetry/WGProgressIndicator.h>
#include <widgetry/WGSegmentedControl.h>

#include <ui/NibRegistry.h>
#include <ui/View.h>

#include <runtime/Log.h>

#include <kernwell/KWString.h>

#include <algorithm>
#include <cmath>

namespace {

// Starting size of both nib views; the switch row is given its real widths later, in
// resizeColumnsLabelWidth().
constexpr double prKRowWidth = 280;
constexpr double prKRowHeight = 22;

/// The room right of the transform switch.
constexpr double prKSwitchMargin = 8;

/// The switch's width shared by its segments, so that each shows its title.
void prShareSwitchWidth(WGSegmentedControl& control)
{
    const int n = control.segmentCount();
    // An empty control would otherwise mean a division by zero.
    if (n <= 0)
        return;
    // Rounded down so the segments together never exceed the frame: a width of 200 with 3 segments
    // gives 66 each and leaves 2 points over.
    const double each = std::floor(control.frame().width() / n);
    for (int k = 0; k < n; ++k)
        control.segment(k).width = each;
    control.setNeedsDisplay();
}

// Both constructors call this, whichever row is built first. The two builders are registered
// together, so finding the first name is enough to skip both.
void prRegisterNibs()
{
    if (ui::NibRegistry::contains("ChannelProgress"))
        return;
    ui::NibRegistry::registerBuilder<QVChanProgressController>("ChannelProgress", [](QVChanProgressController& o) {
        o._pNibView = std::make_shared<ui::View>(ui::Rect(0, 0, prKRowWidth, prKRowHeight));
        o._pProgress = std::make_shared<WGProgressIndicator>(
            ui::Rect(YNBuildContext::kLabelWidth, 4, prKRowWidth - YNBuildContext::kLabelWidth - 44, 14));
        o._pNibView->addSubview(o._pProgress);
    });
    ui::NibRegistry::registerBuilder<QVChanTransformSwitchController>(
        "ChannelTransformSwitchSeg", [](QVChanTransformSwitchController& o) {
            o._pNibView = std::make_shared<ui::View>(ui::Rect(0, 0, prKRowWidth, prKRowHeight));
            o._pSwitch = std::make_shared<WGSegmentedControl>(
                QVChannelTransformSwitch::kSwitchCount,
                ui::Rect(YNBuildContext::kLabelWidth, 1, prKRowWidth - YNBuildContext::kLabelWidth - prKSwitchMargin, 20));
            o._pSwitch->setTrackingMode(1); // each segment on its own
            prShareSwitchWidth(*o._pSwitch);
            // Order matters: segment k shows and edits switch k of the channel. The loop below
            // runs to kSwitchCount, so the array needs at least that many entries.
            const char* const keys[] = {"Transform Switch Position", "Transform Switch Scale",
                                        "Transform Switch Rotation"};
            for (int k = 0; k < QVChannelTransformSwitch::kSwitchCount; ++k)
                o._pSwitch->setLabel(QVLocalizedString(KWString(keys[k])).toUTF8(), k);
            o._pNibView->addSubview(o._pSwitch);
        });
}

// The time at which an edit is written: the delegate's current time for that channel, or zero when
// the row has no delegate.
CMTime prTimeFor(QVViewController& row, QVChannelBase* channel)
{
    QVViewCtlrDelegate* d = row.delegate();
    return d ? d->currentTimeForChannel(channel) : kCMTimeZero;
}

} // namespace

// ---- progress ------------------------------------------------------------------------------

QVChanProgressController::QVChanProgressController(QVChannelBase* channel, YNBuildContext* context)
    : QVViewController(channel, context)
{
    // Must come before load(), which looks the builder up by name.
    prRegisterNibs();
    if (!ui::NibRegistry::load("ChannelProgress", *this) || !_pProgress) {
        rt::Log::error("Unable to load nib");
        return;
    }
    setView(_pNibView);
    encloseViewInBox();
    setMinWidth(150);
    auto* progress = dynamic_cast<QVChannelProgress*>(channel);
    // The bar's mode is chosen once, here; update() reads it back from the bar. A channel of
    // another kind gives a determinate bar.
    _pProgress->setIndeterminate(progress && progress->isIndeterminate());
    _pProgress->setMinValue(0);
    // A starting maximum only: update() replaces it with the channel's own, while the minimum
    // stays 0.
    _pProgress->setMaxValue(100);
    update();
}

QVChanProgressController::~QVChanProgressController() = default;

void QVChanProgressController::update()
{
    QVViewController::update();
    if (!_pProgress)
        return;
    auto* progress = dynamic_cast<QVChannelProgress*>(associatedChannel());
    // With no progress channel the bar goes idle: an indeterminate one stops moving, a determinate
    // one returns to 0.
    if (!progress) {
        if (_pProgress->isIndeterminate())
            _pProgress->stopAnimation(this);
        else if (_pProgress->doubleValue() != 0)
            _pProgress->setDoubleValue(0);
        return;
    }
    // An indeterminate bar has no value to show, so only its animation follows the channel.
    if (_pProgress->isIndeterminate()) {
        if (progress->isAnimating())
            _pProgress->startAnimation(this);
        else
            _pProgress->stopAnimation(this);
        return;
    }
    // Maximum and value are each set only when they differ, so a refresh without changes leaves
    // the bar alone.
    if (_pProgress->maxValue() != progress->getMaxValue())
        _pProgress->setMaxValue(progress->getMaxValue());
    const double value = progress->getValueAsDouble(kCMTimeZero);
    if (_pProgress->doubleValue() != value)
        _pProgress->setDoubleValue(value);
}

// ---- transform switch ------------------------------------------------------------------------

QVChanTransformSwitchController::QVChanTransformSwitchController(QVChannelBase* channel, YNBuildContext* context)
    : QVViewController(channel, context)
{
    prRegisterNibs();
    if (!ui::NibRegistry::load("ChannelTransformSwitchSeg", *this) || !_pSwitch) {
        rt::Log::error("Unable to load nib");
        return;
    }
    // The label column shows the channel's name, as the kit's rows do.
    addController(std::make_unique<QVChanLabelController>(channel, context), false);
    if (ui::View* label = controllers().back()->view()) {
        label->setFrame(ui::Rect(0, 0, YNBuildContext::kLabelWidth, _pNibView->frame().height()));
        _pNibView->addSubview(controllers().back()->sharedView());
    }
    setView(_pNibView);
    encloseViewInBox();
    setMinWidth(150);
    // The action holds a plain pointer to this row, so the control must not fire it once the row
    // is destroyed.
    _pSwitch->setAction([this](WGSegmentedControl& sender) { setChannelValue(sender); });
    update();
}

QVChanTransformSwitchController::~QVChanTransformSwitchController() = default;

void QVChanTransformSwitchController::resizeColumnsLabelWidth(double labelWidth, double paramWidth)
{
    QVViewController::resizeColumnsLabelWidth(labelWidth, paramWidth);
    // The nib's view sits in the row's box: it takes the row's width too.
    if (_pNibView && _pNibView.get() != view()) {
        const ui::Rect n = _pNibView->frame();
        _pNibView->setFrame(ui::Rect(n.minX(), n.minY(), labelWidth + paramWidth, n.height()));
    }
    if (!controllers().empty())
        if (ui::View* label = controllers().front()->view())
            label->setFrame(ui::Rect(0, label->frame().minY(), labelWidth, label->frame().height()));
    if (!_pSwitch)
        return;
    const ui::Rect f = _pSwitch->frame();
    // With a paramWidth of 200 the switch becomes 192 wide; below 8 it becomes 0 instead of
    // negative.
    _pSwitch->setFrame(ui::Rect(labelWidth, f.minY(), std::max(0.0, paramWidth - prKSwitchMargin), f.height()));
    // Segment widths are stored numbers, so they have to be shared out again after the frame
    // changes.
    prShareSwitchWidth(*_pSwitch);
}

// A lock overrides the channel's own enabled state. Without a channel the row's present state is
// the answer.
bool QVChanTransformSwitchController::isEnabledForChannel() const
{
    QVChannelBase* channel = associatedChannel();
    if (!channel)
        return isEnabled();
    if (channel->isLocked(true))
        return false;
    return channel->isEnabled(false, true);
}

void QVChanTransformSwitchController::updateEnableState()
{
    QVViewController::updateEnableState();
    // Checked after the base has decided: the channel can turn off a row the base left on, but
    // never turns on one the base left off.
    if (isEnabled() && !isEnabledForChannel())
        disable();
}

void QVChanTransformSwitchController::enable()
{
    QVViewController::enable();
    // The segments have their own enabled flags, which are brought in line with the row here,
    // touching just those that differ.
    if (_pSwitch)
        for (int k = 0; k < _pSwitch->segmentCount(); ++k)
            if (!_pSwitch->isEnabledForSegment(k))
                _pSwitch->setEnabled(true, k);
}

void QVChanTransformSwitchController::disable()
{
    QVViewController::disable();
    if (_pSwitch)
        for (int k = 0; k < _pSwitch->segmentCount(); ++k)
            if (_pSwitch->isEnabledForSegment(k))
                _pSwitch->setEnabled(false, k);
}

void QVChanTransformSwitchController::update()
{
    QVViewController::update();
    auto* transform = dynamic_cast<QVChannelTransformSwitch*>(associatedChannel());
    if (!_pSwitch || !transform)
        return;
    // Switches are read at time zero, so the display does not depend on the delegate's current
    // time.
    for (int k = 0; k < QVChannelTransformSwitch::kSwitchCount; ++k)
        _pSwitch->setSelected(transform->getSwitchValue(k, kCMTimeZero), k);
}

void QVChanTransformSwitchController::setChannelValue(WGSegmentedControl& sender)
{
    QVChannelBase* channel = associatedChannel();
    if (!channel)
        return;
    aboutToChangeChannel(channel);
    auto* transform = dynamic_cast<QVChannelTransformSwitch*>(channel);
    if (!transform)
        return;
    // The switches of every selected object change as one undo step.
    QVViewCtlrDelegate* d = delegate();
    // Opens the undo capture that the end of this method closes. Nothing returns in between; an
    // early exit added there would have to close it too.
    if (d)
        d->startCaptureModifiedChannels(undoNameForChannel(channel));
    const CMTime t = prTimeFor(*this, channel);
    // The main channel gets every switch written, changed or not.
    for (int k = 0; k < QVChannelTransformSwitch::kSwitchCount; ++k)
        transform->setSwitchValue(k, t, sender.isSelectedForSegment(k));
    // The other selected objects: only the switches that differ.
    for (QVChannelBase* other : associatedChannelList()) {
        auto* switches = dynamic_cast<QVChannelTransformSwitch*>(other);
        if (!switches)
            continue;
        // Each channel asks for its own time instead of reusing t. If the control reads on, off,
        // on and this object has on, on, on, only switch 1 is written.
        const CMTime tk = prTimeFor(*this, other);
        for (int k = 0; k < QVChannelTransformSwitch::kSwitchCount; ++k)
            if (switches->getSwitchValue(k, kCMTimeZero) != sender.isSelectedForSegment(k))
                switches->setSwitchValue(k, tk, sender.isSelectedForSegment(k));
    }
    // Listeners are told after all channels hold their new values and before the capture ends.
    postNotification(0x8);
    channelChanged(channel, prTimeFor(*this, channel), 0);
    if (d)
        d->endCaptureModifiedChannels();
}
