/*
 * Shows and edits through one checkbox whether the objects behind its channels are reversed. The
 * controller keeps no copy of that state: update reads it through each channel's object root, and
 * a click runs setReverseValue, which writes all channels and then calls update again. A channel
 * without an object root reads as not reversed and is skipped on writing.
 */
#include <Talvex/UI/QVTimeReverseController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Retiming/QVRetimingUtil.h>

#include <paneline/QVViewCtlrDelegate.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBase.h>
#include <widgetry/WGButton.h>

#include <kernwell/KWString.h>

namespace {

constexpr double kReverseRowWidth = 224;
constexpr double kReverseRowHeight = 22;

QVChannelObjectRoot* objectRootOf(QVChannelBase* channel)
{
    // Null stands both for a missing channel and for a root of another type.
    return channel ? dynamic_cast<QVChannelObjectRoot*>(channel->getChannelRoot()) : nullptr;
}

} // namespace

QVTimeReverseController::QVTimeReverseController(QVChannelBase* channel, YNBuildContext* context)
    : QVViewController(channel, context)
{
    auto row = std::make_shared<ui::View>(ui::Rect(0, 0, kReverseRowWidth, kReverseRowHeight));
    const double offset = context ? context->valueMaxXRightOffset() : 44;
    // Without a context the offset is 44, so the box starts at 224 - 44 - 12 = 168 and its right
    // edge lies at 180.
    _pCheckButton = std::make_shared<WGButton>(ui::Rect(kReverseRowWidth - offset - 12, 2, 12, 20));
    _pCheckButton->setButtonType(WGButton::Type::checkBox);
    _pCheckButton->setTitle("");
    _pCheckButton->setAction([this](WGButton& box) { setReverseValue(box); });
    row->addSubview(_pCheckButton);
    setView(row);
    encloseViewInBox();
    setMinWidth(150);
    update();
}

QVTimeReverseController::~QVTimeReverseController() = default;

bool QVTimeReverseController::getValueFromChannel(QVChannelBase* channel)
{
    QVChannelObjectRoot* root = objectRootOf(channel);
    return root && QVRetimingUtil::IsReversed(root);
}

bool QVTimeReverseController::areAllValuesEqual() const
{
    // The controller's own channel is the reference: one differing entry in the list makes the
    // result false, and an empty list gives true.
    const bool own = getValueFromChannel(pChan);
    for (QVChannelBase* other : pChanList)
        if (getValueFromChannel(other) != own)
            return false;
    return true;
}

void QVTimeReverseController::update()
{
    if (!_pCheckButton)
        return;
    if (areAllValuesEqual()) {
        _pCheckButton->setAllowsMixedState(false);
        _pCheckButton->setState(getValueFromChannel(pChan) ? WGButton::kOnState : WGButton::kOffState);
    } else {
        // The mixed state is allowed before it is set, and withdrawn above once the values agree
        // again.
        _pCheckButton->setAllowsMixedState(true);
        _pCheckButton->setState(WGButton::kMixedState);
    }
}

void QVTimeReverseController::enable()
{
    QVViewController::enable();
    if (_pCheckButton && !_pCheckButton->isEnabled())
        _pCheckButton->setEnabled(true);
}

void QVTimeReverseController::disable()
{
    QVViewController::disable();
    if (_pCheckButton && _pCheckButton->isEnabled())
        _pCheckButton->setEnabled(false);
}

void QVTimeReverseController::setReverse(bool reversed, QVChannelBase* channel)
{
    // Writes a single channel without undo, notifications or a checkbox refresh; setReverseValue
    // does those around its own writes.
    if (QVChannelObjectRoot* root = objectRootOf(channel))
        QVRetimingUtil::SetReverse(root, reversed);
}

QVDocument* QVTimeReverseController::document() const
{
    // Any missing link in this chain gives null, and setReverseValue then still writes the
    // channels but skips the capture and the notifications.
    QVChannelBase* channel = associatedChannel();
    QVObjectManipulator* object = channel ? channel->getObjectManipulator() : nullptr;
    auto* scene = object ? dynamic_cast<QVScene*>(object->getScene()) : nullptr;
    return scene ? scene->getDocument() : nullptr;
}

void QVTimeReverseController::setReverseValue(WGButton& checkBox)
{
    // Mixed counts as on, so a box left in that state reverses all the objects instead of flipping
    // each one.
    const bool reversed = checkBox.state() != WGButton::kOffState;
    // Renders of the scene read the timing being turned round.
    if (QVViewCtlrDelegate* d = delegate())
        d->abortAndWait();
    QVDocument* doc = document();
    const KWString name = QVLocalizedString(KWString("Undo Timing Scale Change"));
    if (doc)
        doc->startCaptureModifiedChannels(name);
    // Each object's timing is kept as it stands, so that one undo step
    // turns every one of them back.
    for (QVChannelBase* channel : allChannels())
        if (QVChannelObjectRoot* root = objectRootOf(channel)) {
            // Has to precede SetReverse, or the undo entry would hold the new value.
            if (QVChannel* reverse = QVRetimingUtil::GetTimeReverseChannel(root))
                root->addToUndo(reverse, name);
            QVRetimingUtil::SetReverse(root, reversed);
        }
    if (doc) {
        // Posted once after the loop, when all the objects have changed, and before the capture is
        // closed.
        doc->postNotification(0x8);
        doc->postNotification(0x804);
        doc->endCaptureModifiedChannels();
    }
    // Reads the result back from the channels, so a box that was mixed settles on the value they
    // now share.
    update();
}
