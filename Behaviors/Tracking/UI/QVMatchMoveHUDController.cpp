/*
 * Builds the rows of a heads-up display from one behaviour's channels and keeps them in step with
 * later edits. buildUIWithObjectList stores the behaviour in _pBH, and matchMove() casts it back
 * for the other methods. Edits arrive by two paths: channelChanged is handed the channel, while
 * notify asks which channels were modified. Both call didSetTrackerSource for a new Source.
 * hideAndShowChannels updates the tracker flags before the view controller refreshes row
 * visibility. _isFlatSource keeps the last known state of the node so that notify can detect a
 * change.
 */
#include "QVMatchMoveHUDController.h"

#include "QVTrackerControlsCtrl.h"
#include "detail/QVTrackerPageRows.h"

#include <Behaviors/Tracking/QVMatchMoveBehavior.h>
#include <Behaviors/Tracking/QVTracewiseTracker.h>

#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>
#include <paramlink/QVChannelTransformSwitch.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>

#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelEnum.h>

#include <ui/View.h>

namespace {

/// channel is c or one of c's sub-channels.
bool mmHUDIsChannel(const QVChannelBase* channel, const QVChannelBase* c)
{
    // Climbs from channel through its parents until it meets c. A null channel or a null c gives
    // false, so callers can pass a getter's result unchecked.
    for (const QVChannelBase* at = channel; at && c; at = at->getParent())
        if (at == c)
            return true;
    return false;
}

} // namespace

QVMatchMoveBehavior* QVMatchMoveHUDController::matchMove() const { return dynamic_cast<QVMatchMoveBehavior*>(_pBH); }

bool QVMatchMoveHUDController::computeFlatSource() const
{
    QVMatchMoveBehavior* b = matchMove();
    auto* group = dynamic_cast<QVGroup*>(b ? b->getSceneNode() : nullptr);
    return !(group && group->getDimensionType() == 1 && !group->isFlattened());
}

void QVMatchMoveHUDController::buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects,
                                                     QVViewCtlrRoot& root, YNBuildContext& context)
{
    // Only the front object counts. If the list is empty or that object is of another kind, _pBH
    // becomes null and no rows are added.
    _pBH = objects.empty() ? nullptr : dynamic_cast<QVMatchMoveBehavior*>(objects.front());
    QVMatchMoveBehavior* b = matchMove();
    if (!b)
        return;
    _isFlatSource = computeFlatSource();
    root.augmentUIWithChan(b->getSourceChannel(), &context);
    // The analyse row and the offset only for a layer of footage as Source.
    QVObjectManipulator* source = b->getSourceChannel() ? b->getSourceChannel()->getObject() : nullptr;
    if (dynamic_cast<QVImageElement*>(source)) {
        addAnalyseRow(root, context, true);
        addOffsetRow(root, context, b->getTracewiseTracker());
    }
    root.augmentUIWithChan(b->getTypeChannel(), &context);
    // The lookup is by channel, so it comes after the row has been added to root.
    _pType = root.getControllerForChan(b->getTypeChannel());
    root.augmentUIWithChan(b->getApplyToChannel(), &context);
    _pTransform = root.getControllerForChan(b->getApplyToChannel());
    root.setSupervisor(this);
}

std::shared_ptr<ui::View> QVMatchMoveHUDController::loadView()
{
    std::shared_ptr<ui::View> v = QVTrackerHUDController::loadView();
    viewDidLoad();
    return v;
}

void QVMatchMoveHUDController::viewDidLoad()
{
    hideAndShowChannels();
    redrawContent();
}

void QVMatchMoveHUDController::hideAndShowChannels()
{
    QVMatchMoveBehavior* b = matchMove();
    if (!b)
        return;
    // The early return stands before this call, so will and did calls stay paired.
    willUpdateHideShowState();
    b->updateTrackerFlags();
    if (_pViewController)
        _pViewController->updateHideShowState();
    didUpdateHideShowState();
}

void QVMatchMoveHUDController::channelChanged(QVChannelBase* channel, QVViewControllerGroup* group, const CMTime& time,
                                              std::uint32_t qualifiers)
{
    (void)group;
    (void)time;
    (void)qualifiers;
    QVMatchMoveBehavior* b = matchMove();
    if (!b || !behaviorDocument())
        return;
    if (mmHUDIsChannel(channel, b->getSourceChannel())) {
        b->didSetTrackerSource();
        hideAndShowChannels();
    } else if (mmHUDIsChannel(channel, b->getApplyToChannel())) {
        b->didSetApplyToChannel();
    } else if (mmHUDIsChannel(channel, b->getTypeChannel())) {
        hideAndShowChannels();
        postToDocument(0x8000);
    }
    // Follows every branch above: a Type edit posts 0x8000 and then 0x8, an Apply To edit just
    // 0x8.
    postToDocument(0x8);
}

void QVMatchMoveHUDController::notify(std::uint32_t flags)
{
    QVTrackerHUDController::notify(flags);
    QVMatchMoveBehavior* b = matchMove();
    if (!b)
        return;
    if (wasModified(b->getSourceChannel())) {
        b->didSetTrackerSource();
        postToDocument(0x20);
        return;
    }
    if (wasModified(b->getTypeChannel()))
        refresh();
    if (flags & 0x10)
        refresh();
    const bool flat = computeFlatSource();
    if (flat != _isFlatSource) {
        // Stored before the refresh, so a further notify compares equal and does not refresh again
        // for the same change.
        _isFlatSource = flat;
        refresh();
    }
}
