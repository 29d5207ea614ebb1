/*
 * Builds the inspector page of a stabilising behaviour and decides, for each changed channel,
 * whether updating flags is enough or the page must be rebuilt. initWithBehaviors makes the page
 * and has buildUI fill it; later changes come in through notify. A Stabilize that follows no
 * tracking behaviour also gets analyse and add-track rows, and rows for its tracks once there are
 * some. Since those rows are fixed when the page is built, changes that affect them release the
 * page and post a notification instead of editing it in place.
 */
#include "QVStabilizeInspectorController.h"

#include "QVTrackControlsCtrl.h"
#include "QVTrackerControlsCtrl.h"
#include "detail/QVTrackerPageRows.h"

#include <Behaviors/Tracking/QVStabilizeBehavior.h>
#include <Behaviors/Tracking/QVTracewiseTracker.h>

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>

#include <paneline/QVFolderGroupController.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelTransformSwitch.h>

#include <initializer_list>

namespace {

// Shared by the source row and the settings rows, so one rule decides which channels are left out.
constexpr std::uint64_t kStabilizePageHidden = 0x2 | 0x400000;

// Null when the behaviour has no node, the node no scene or the scene no document. notify then
// skips its own reactions and runs just the base class's.
QVDocument* stabilizePageDocumentOf(QVBehavior* b)
{
    QVSceneNode* node = b ? b->getSceneNode() : nullptr;
    QVScene* scene = node ? node->getScene() : nullptr;
    return scene ? scene->getDocument() : nullptr;
}

} // namespace

std::unique_ptr<QVStabilizeInspectorController>
QVStabilizeInspectorController::initWithBehaviors(const std::vector<QVBehavior*>& behaviors)
{
    // A list without a matching behaviour yields no page, so callers must handle null.
    auto* first = firstOfKind<QVGenericStabilizeBehavior>(behaviors);
    if (!first)
        return nullptr;
    std::unique_ptr<QVStabilizeInspectorController> page(new QVStabilizeInspectorController(behaviors));
    page->buildOwnRows(first, behaviors, [&] { page->buildUI(first, first->getRootChannel()); });
    return page;
}

QVGenericStabilizeBehavior* QVStabilizeInspectorController::stabilize() const
{
    return dynamic_cast<QVGenericStabilizeBehavior*>(behavior());
}

// True for a Stabilize with an empty source as well as one pointing at an ordinary object. Any
// behaviour that is no QVStabilizeBehavior gives false, whatever its source.
bool QVStabilizeInspectorController::analysesItsOwnFootage() const
{
    auto* b = dynamic_cast<QVStabilizeBehavior*>(behavior());
    QVObjectManipulator* source = b && b->getSourceChannel() ? b->getSourceChannel()->getObject() : nullptr;
    return b && !dynamic_cast<QVTrackerBehavior*>(source);
}

void QVStabilizeInspectorController::buildUI(QVGenericStabilizeBehavior* b, QVChannelBase* root)
{
    if (!b || !root)
        return;
    YNBuildContext* context = pageContext();
    // Has to come before the rows are added, because addUnlessHidden goes by the channels' flags.
    b->updateTrackerFlags();
    auto heading = std::make_unique<QVLabeledParamController>(root, context);
    auto group = std::make_unique<QVViewControllerGroup>(root, context);
    group->indent();
    qvtrackerpage::addUnlessHidden(*group, b->getSourceChannel(), kStabilizePageHidden, context);
    const bool analyses = analysesItsOwnFootage();
    QVTracewiseTracker* tracker = b->getTracewiseTracker();
    const bool tracks = tracker && tracker->getNumberOfTracks() > 0;
    if (analyses) {
        std::unique_ptr<QVTrackerControlsCtrl> analyse =
            QVTrackerControlsCtrl::initWithTrackerBehavior(b, tracks, context);
        // The pointer is taken before the move below hands ownership to the row. It is a plain
        // reference for notify to enable or disable, and stays null on a page without the analyse
        // row.
        _trackerControls = analyse.get();
        group->addController(qvtrackerpage::labelledRow("Tracker Behavior Analyze", std::move(analyse), context),
                             true);
    }
    // The order of this list is the order of the rows on the page. The casts give the entries one
    // common type, which a braced list in a range loop needs.
    for (QVChannelBase* c : {static_cast<QVChannelBase*>(b->getQualityChannel()),
                             static_cast<QVChannelBase*>(b->getUseMaskChannel()),
                             static_cast<QVChannelBase*>(b->getModeChannel()),
                             static_cast<QVChannelBase*>(b->getTranslationSmoothChannel()),
                             static_cast<QVChannelBase*>(b->getRotationSmoothChannel()),
                             static_cast<QVChannelBase*>(b->getScaleSmoothChannel()),
                             static_cast<QVChannelBase*>(b->getBordersChannel()),
                             static_cast<QVChannelBase*>(b->getAxisChannel()),
                             static_cast<QVChannelBase*>(b->getApplyToChannel())})
        qvtrackerpage::addUnlessHidden(*group, c, kStabilizePageHidden, context);
    if (analyses) {
        // The add-track row appears even with no tracks, so that a first one can be made; the
        // tracks' own rows need at least one.
        std::unique_ptr<QVTrackControlsCtrl> add = QVTrackControlsCtrl::initWithTracker(tracker, b);
        _trackControls = add.get();
        group->addController(qvtrackerpage::labelledRow("Tracker Behavior Add Track", std::move(add), context), true);
        if (tracks)
            buildClassicTrackerUI(tracker, *group, false, context);
    }
    // Stored before the group is moved into the folder controller on the next line, after which
    // the local pointer is empty.
    _tracksRootController = group.get();
    addController(std::make_unique<QVFolderGroupController>(std::move(heading), std::move(group), context), true);
}

void QVStabilizeInspectorController::notify(std::uint32_t flags)
{
    QVGenericStabilizeBehavior* b = stabilize();
    QVDocument* document = stabilizePageDocumentOf(b);
    QVNotificationManager* manager = document ? document->getNotificationManager() : nullptr;
    // Reacts only to passes carrying 0x4 or 0x8; others go straight to the base class.
    if (b && (flags & (0x4 | 0x8)) && manager) {
        // What this pass changed, read before anything below changes flags
        // of its own (which the document notes as changes too).
        const auto modified = [manager](const QVChannelBase* c) { return c && manager->wasChannelModified(c); };
        QVChannelTransformSwitch* applyTo = b->getApplyToChannel();
        QVTracewiseTracker* tracker = b->getTracewiseTracker();
        // Rotation and scale are tested apart from position because they end the pass early, while
        // a position change still reaches the base class. The tests below run in a fixed order,
        // and the first that matches decides the reaction.
        const bool scaleOrRotation = applyTo && (modified(&applyTo->getRotation()) || modified(&applyTo->getScale()));
        const bool source = modified(b->getSourceChannel());
        const bool mode = modified(b->getModeChannel());
        const bool position = applyTo && modified(&applyTo->getPosition());
        const bool quality = modified(b->getQualityChannel());
        const bool useMask = modified(b->getUseMaskChannel());
        const bool trackerChanged = tracker && modified(tracker->getRootFolder());
        if (scaleOrRotation) {
            b->updateTrackerFlags();
            // 0xC is 0x4 and 0x8 together, the two bits the guard above looks for. No rebuild is
            // asked for.
            document->postNotification(0xC);
            return;
        }
        if (source) {
            b->updateTrackerFlags();
            // Runs after the flags are updated and before the source's node is read for the choice
            // below.
            b->didSetTrackerSource();
            const bool node = b->getSourceChannel() && b->getSourceChannel()->getNode();
            // Null when the page was built for a behaviour that does not analyse its own footage.
            if (_trackerControls) {
                if (node)
                    _trackerControls->enable();
                else
                    _trackerControls->disable();
            }
            if (node) {
                // A source with a node can change which rows belong on the page, so the page is
                // marked for release before 0x80000 asks for the rebuild. Without a node the rows
                // stay, with the analyse controls disabled, and 0xC is enough.
                delayedRelease();
                document->postNotification(0x80000);
            } else {
                document->postNotification(0xC);
            }
            return;
        }
        if (mode) {
            b->updateTrackerFlags();
            // The mode also leads to a rebuild, with the release marked before the notification as
            // in the source case.
            delayedRelease();
            document->postNotification(0x80000);
            return;
        }
        if (position) {
            b->updateTrackerFlags();
            document->postNotification(0xC);
        } else if (quality) {
            // Quality needs fresh flags but posts nothing. Like position and the mask switch it
            // does not return, so the base class still sees the pass.
            b->updateTrackerFlags();
        } else if (useMask) {
            b->updateTrackerFlags();
            document->postNotification(0xC);
        } else if (trackerChanged) {
            // Something in the tracker's folder changed, such as its tracks, whose rows are made
            // only in buildUI. 0x80020 is the rebuild bit 0x80000 with 0x20 added.
            delayedRelease();
            document->postNotification(0x80020);
            return;
        }
    }
    // These reactions stand in for the tracker page's own.
    QVBehaviorInspectorController::notify(flags);
}
