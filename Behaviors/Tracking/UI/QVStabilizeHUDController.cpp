/*
 * Builds the display's rows for the first selected behaviour and keeps their visibility in step
 * with its source and tracks. Rows are chosen once in buildUIWithObjectList; hideAndShowChannels
 * later only shows or hides them, while a changed source seen in notify calls refresh. Edits made
 * in the display arrive in channelChanged, and changes reported by the document arrive in notify.
 * Both call didSetTrackerSource on a new source before the display is updated.
 */
#include "QVStabilizeHUDController.h"

#include "QVTrackerControlsCtrl.h"
#include "detail/QVTrackerPageRows.h"

#include <Behaviors/Tracking/QVStabilizeBehavior.h>
#include <Behaviors/Tracking/QVTracewiseTracker.h>

#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>

#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelTransformSwitch.h>

#include <ui/View.h>

#include <initializer_list>

namespace {

// Climbs from the changed channel through its parents, so a change to a nested part of c counts as
// a change of c. A null on either side gives false.
bool stabHUDIsChannel(const QVChannelBase* channel, const QVChannelBase* c)
{
    for (const QVChannelBase* at = channel; at && c; at = at->getParent())
        if (at == c)
            return true;
    return false;
}

} // namespace

QVGenericStabilizeBehavior* QVStabilizeHUDController::stabilize() const
{
    return dynamic_cast<QVGenericStabilizeBehavior*>(_pBH);
}

// False also for an empty source or one whose object is no tracking behaviour; a Stabilize then
// analyses footage itself.
bool QVStabilizeHUDController::followsABehaviour() const
{
    QVGenericStabilizeBehavior* b = stabilize();
    QVObjectManipulator* source = b && b->getSourceChannel() ? b->getSourceChannel()->getObject() : nullptr;
    return dynamic_cast<QVTrackerBehavior*>(source) != nullptr;
}

void QVStabilizeHUDController::buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects,
                                                     QVViewCtlrRoot& root, YNBuildContext& context)
{
    // Only the first object counts. An empty list or another kind of object clears _pBH, and no
    // rows are added.
    _pBH = objects.empty() ? nullptr : dynamic_cast<QVGenericStabilizeBehavior*>(objects.front());
    QVGenericStabilizeBehavior* b = stabilize();
    if (!b)
        return;
    // Flags are brought up to date before rows are made from the channels that carry them.
    b->updateTrackerFlags();
    root.augmentUIWithChan(b->getSourceChannel(), &context);
    if (dynamic_cast<QVStabilizeBehavior*>(b) && !followsABehaviour()) {
        QVTracewiseTracker* tracker = b->getTracewiseTracker();
        addAnalyseRow(root, context, tracker && tracker->getNumberOfTracks() > 0);
        addOffsetRow(root, context, tracker);
        for (QVChannelBase* c : std::initializer_list<QVChannelBase*>{
                 b->getModeChannel(), b->getTranslationSmoothChannel(), b->getRotationSmoothChannel(),
                 b->getScaleSmoothChannel(), b->getBordersChannel(), b->getApplyToChannel()})
            if (c)
                root.augmentUIWithChan(c, &context);
    }
    root.setSupervisor(this);
}

std::shared_ptr<ui::View> QVStabilizeHUDController::loadView()
{
    // The base class has to create the view first; viewDidLoad then sets the rows' first
    // visibility and redraws.
    std::shared_ptr<ui::View> v = QVTrackerHUDController::loadView();
    viewDidLoad();
    return v;
}

void QVStabilizeHUDController::viewDidLoad()
{
    hideAndShowChannels();
    redrawContent();
}

void QVStabilizeHUDController::hideAndShowChannels()
{
    QVGenericStabilizeBehavior* b = stabilize();
    if (!b)
        return;
    willUpdateHideShowState();
    b->updateTrackerFlags();
    QVTracewiseTracker* tracker = b->getTracewiseTracker();
    // Stays false while another behaviour is followed, even if the own tracker still has tracks:
    // Reverse and the offset concern only its own analysis.
    bool reverseAndOffset = false;
    if (!followsABehaviour())
        reverseAndOffset = tracker && tracker->getNumberOfTracks() > 0;
    // The rows follow their channels' flags first; the offset's own rule is
    // applied over them.
    if (_pViewController)
        _pViewController->updateHideShowState();
    if (_pControls)
        _pControls->setShowReverse(reverseAndOffset);
    qvtrackerpage::setRowShown(_pOffset, reverseAndOffset);
    // The offset row was shown or hidden after the rows were laid out: lay
    // them out again, so a hidden offset leaves no empty row behind.
    if (_pViewController)
        _pViewController->restack();
    didUpdateHideShowState();
}

void QVStabilizeHUDController::channelChanged(QVChannelBase* channel, QVViewControllerGroup* group, const CMTime& time,
                                              std::uint32_t qualifiers)
{
    (void)group;
    (void)time;
    (void)qualifiers;
    QVGenericStabilizeBehavior* b = stabilize();
    if (!b || !behaviorDocument())
        return;
    if (stabHUDIsChannel(channel, b->getSourceChannel())) {
        // The behaviour takes in its new source first, since the visibility update reads state
        // that depends on it.
        b->didSetTrackerSource();
        hideAndShowChannels();
    } else if (stabHUDIsChannel(channel, b->getTypeChannel()) || stabHUDIsChannel(channel, b->getModeChannel())) {
        hideAndShowChannels();
    }
    // Posted for whichever channel changed, not just for the ones tested above.
    postToDocument(0x8);
}

void QVStabilizeHUDController::notify(std::uint32_t flags)
{
    QVGenericStabilizeBehavior* b = stabilize();
    if (b) {
        if (wasModified(b->getTypeChannel()) || wasModified(b->getModeChannel())) {
            hideAndShowChannels();
            redrawContent();
        }
        // Whether the analyse, offset and settings rows exist at all depends on the source, so
        // showing and hiding is not enough here, unlike for type and mode.
        if (wasModified(b->getSourceChannel())) {
            b->didSetTrackerSource();
            refresh();
        }
        if (flags & 0x80000)
            refresh();
    }
    QVTrackerHUDController::notify(flags);
}
