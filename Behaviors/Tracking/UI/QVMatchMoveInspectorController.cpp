/*
 * Builds an inspector page for the first behaviour in a list and turns later channel edits into
 * calls on that behaviour and notifications to its document. initWithBehaviors creates the page
 * and passes buildUI as the step that adds its rows. notify then reads from the notification
 * manager which channels changed and handles each kind in turn. Changes that alter the set of rows
 * call delayedRelease and post a value with bit 0x80000 set, while the others update the behaviour
 * and post 0xC. _isFlatSource links the two halves: buildUI records it and notify compares against
 * it.
 */
#include "QVMatchMoveInspectorController.h"

#include "QVTrackerControlsCtrl.h"
#include "detail/QVTrackerPageRows.h"

#include <Behaviors/Tracking/QVMatchMoveBehavior.h>
#include <Behaviors/Tracking/QVTracewiseTracker.h>

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>

#include <paneline/QVFolderGroupController.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelTransformSwitch.h>

#include <initializer_list>

namespace {

// The rows this page adds itself are left out for either flag.
constexpr std::uint64_t kMatchMovePageHidden = 0x2 | 0x400000;

// Follows node, scene and document, and gives null as soon as one link is absent, so a behaviour
// outside a scene simply has no document.
QVDocument* matchMovePageDocumentOf(QVBehavior* b)
{
    QVSceneNode* node = b ? b->getSceneNode() : nullptr;
    QVScene* scene = node ? node->getScene() : nullptr;
    return scene ? scene->getDocument() : nullptr;
}

} // namespace

std::unique_ptr<QVMatchMoveInspectorController>
QVMatchMoveInspectorController::initWithBehaviors(const std::vector<QVBehavior*>& behaviors)
{
    auto* first = firstOfKind<QVMatchMoveBehavior>(behaviors);
    if (!first)
        return nullptr;
    std::unique_ptr<QVMatchMoveInspectorController> page(new QVMatchMoveInspectorController(behaviors));
    // The lambda holds page and first by reference, so it must not be kept and run after this
    // function returns.
    page->buildOwnRows(first, behaviors, [&] { page->buildUI(first, first->getRootChannel()); });
    return page;
}

QVMatchMoveBehavior* QVMatchMoveInspectorController::matchMove() const
{
    return dynamic_cast<QVMatchMoveBehavior*>(behavior());
}

bool QVMatchMoveInspectorController::computeFlatSource() const
{
    QVMatchMoveBehavior* b = matchMove();
    auto* group = dynamic_cast<QVGroup*>(b ? b->getSceneNode() : nullptr);
    // True with no behaviour, with a node that is not a group, and with a flattened group. False
    // needs a group whose dimension type is 1 and which is not flattened.
    return !(group && group->getDimensionType() == 1 && !group->isFlattened());
}

void QVMatchMoveInspectorController::buildUI(QVMatchMoveBehavior* b, QVChannelBase* root)
{
    if (!b || !root)
        return;
    YNBuildContext* context = pageContext();
    // Must precede the rows: addUnlessHidden tests channel flags, and a row left out here stays
    // out until the page is built again.
    b->updateTrackerFlags();
    _isFlatSource = computeFlatSource();
    auto heading = std::make_unique<QVLabeledParamController>(root, context);
    auto group = std::make_unique<QVViewControllerGroup>(root, context);
    group->indent();
    qvtrackerpage::addUnlessHidden(*group, b->getSourceChannel(), kMatchMovePageHidden, context);
    // Read once and used twice, so the analyse row above and the track rows below are either both
    // added or both left out.
    const bool trackers = b->displayTrackers();
    if (trackers) {
        std::unique_ptr<QVTrackerControlsCtrl> analyse =
            QVTrackerControlsCtrl::initWithTrackerBehavior(b, true, context);
        // Taken before the move below empties analyse. The row owns the controls, and
        // _trackerControls only points at them.
        _trackerControls = analyse.get();
        group->addController(qvtrackerpage::labelledRow("Tracker Behavior Analyze", std::move(analyse), context),
                             true);
    }
    // The casts give the braced list a single element type, and its order is the order of the
    // rows.
    for (QVChannelBase* c : {static_cast<QVChannelBase*>(b->getTypeChannel()),
                             static_cast<QVChannelBase*>(b->getAxisChannel()),
                             static_cast<QVChannelBase*>(b->getTransformChannel()),
                             static_cast<QVChannelBase*>(b->getApplyToChannel())})
        qvtrackerpage::addUnlessHidden(*group, c, kMatchMovePageHidden, context);
    if (trackers) {
        buildClassicTrackerUI(b->getTracewiseTracker(), *group, false, context);
    } else if (dynamic_cast<QVBehavior*>(b->getSourceChannel() ? b->getSourceChannel()->getObject() : nullptr)) {
        // Steps through the roles by adding one, both ends included, so the enumerators from
        // kAnchor to kBottomLeft must stay consecutive.
        for (int role = QVMatchMoveBehavior::kAnchor; role <= QVMatchMoveBehavior::kBottomLeft; ++role)
            qvtrackerpage::addUnlessHidden(*group, b->getRoleIndexChannel(QVMatchMoveBehavior::Role(role)),
                                           kMatchMovePageHidden, context);
    }
    addController(std::make_unique<QVFolderGroupController>(std::move(heading), std::move(group), context), true);
}

void QVMatchMoveInspectorController::notify(std::uint32_t flags)
{
    QVMatchMoveBehavior* b = matchMove();
    // The mask is 0xC. Flags of 0x20 share no bit with it and go straight to the base call, while
    // 0x8000C passes on to the checks below.
    if (!b || !(flags & (0x4 | 0x8))) {
        QVBehaviorInspectorController::notify(flags);
        return;
    }
    QVDocument* document = matchMovePageDocumentOf(b);
    QVNotificationManager* manager = document ? document->getNotificationManager() : nullptr;
    if (manager) {
        // What this pass changed, read before anything below changes flags
        // of its own (which the document notes as changes too).
        const auto modified = [manager](const QVChannelBase* c) { return c && manager->wasChannelModified(c); };
        QVChannelTransformSwitch* applyTo = b->getApplyToChannel();
        QVClassicTracker* tracker = b->getTracewiseTracker();
        const bool position = applyTo && modified(&applyTo->getPosition());
        const bool type = modified(b->getTypeChannel());
        const bool transform = modified(b->getTransformChannel());
        // Kept apart from Position because the reactions differ: Position updates the tracker
        // flags, while Scale and Rotation go through didSetApplyToChannel.
        const bool scaleOrRotation = applyTo && (modified(&applyTo->getScale()) || modified(&applyTo->getRotation()));
        const bool source = modified(b->getSourceChannel());
        const bool trackerChanged = tracker && modified(tracker->getRootFolder());
        // The checks down to Scale and Rotation do not return, so one pass can handle several
        // edits. Type and Transform changed together post 0x8000C and then 0xC.
        if (position) {
            b->updateTrackerFlags();
            document->postNotification(0xC);
        }
        if (type) {
            if (tracker)
                tracker->selectAllTracks(false);
            b->updateTrackerFlags();
            delayedRelease();
            document->postNotification(0x8000C);
        }
        if (transform) {
            b->didSetMatchMoveTransform();
            document->postNotification(0xC);
        }
        if (scaleOrRotation) {
            b->didSetApplyToChannel();
            document->postNotification(0xC);
        }
        if (source) {
            b->updateTrackerFlags();
            b->didSetTrackerSource();
            delayedRelease();
            document->postNotification(0x8000C);
            // Returns without the flat-source check and the base notify, since the page has
            // already been put up for release.
            return;
        }
        if (trackerChanged) {
            delayedRelease();
            document->postNotification(0x80020);
            return;
        }
    }
    // A 3D group flattened or unflattened since the page was built.
    const bool flat = computeFlatSource();
    if (flat != _isFlatSource) {
        _isFlatSource = flat;
        b->updateTrackerFlags();
        // A manager was obtained through document, so a non-null manager also means that document
        // is not null.
        if (manager)
            document->postNotification(0xC);
    }
    // These reactions stand in for the tracker page's own.
    QVBehaviorInspectorController::notify(flags);
}
