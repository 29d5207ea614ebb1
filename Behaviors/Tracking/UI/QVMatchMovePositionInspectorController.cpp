/*
 * Builds an inspector page whose rows depend on whether the Source is a behaviour, and has it
 * replaced when that Source or the behaviour's own tracker changes. initWithBehaviors picks the
 * first behaviour and hands buildUI over as the row-building step; buildUI adds the analyse row
 * and the own tracker's rows only when the Source is not a behaviour. Rows are not switched in
 * place: notify calls delayedRelease and posts to the document instead. Other notifications go on
 * to the base class.
 */
#include "QVMatchMovePositionInspectorController.h"

#include "QVTrackerControlsCtrl.h"
#include "detail/QVTrackerPageRows.h"

#include <Behaviors/Tracking/QVMatchMovePositionBehavior.h>
#include <Behaviors/Tracking/QVTracewiseTracker.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVChooseChanController.h>

#include <paneline/QVFolderGroupController.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>

namespace {

QVDocument* mmpPageDocumentOf(QVBehavior* b)
{
    QVSceneNode* node = b ? b->getSceneNode() : nullptr;
    QVScene* scene = node ? node->getScene() : nullptr;
    return scene ? scene->getDocument() : nullptr;
}

// The time used for the track rows. Without a node or scene it falls back to zero, so a page can
// still be built for a behaviour that is not in a scene.
CMTime mmpPageSceneTime(QVBehavior* b)
{
    QVSceneNode* node = b ? b->getSceneNode() : nullptr;
    QVScene* scene = node ? node->getScene() : nullptr;
    return scene ? scene->getCurrentTime() : kCMTimeZero;
}

} // namespace

QVMatchMovePositionInspectorController::QVMatchMovePositionInspectorController(
    const std::vector<QVBehavior*>& behaviors)
    : QVBehaviorInspectorController(behaviors, true)
{
}

QVMatchMovePositionInspectorController::~QVMatchMovePositionInspectorController() = default;

std::unique_ptr<QVMatchMovePositionInspectorController>
QVMatchMovePositionInspectorController::initWithBehaviors(const std::vector<QVBehavior*>& behaviors)
{
    auto* first = firstOfKind<QVMatchMovePositionBehavior>(behaviors);
    if (!first)
        return nullptr;
    std::unique_ptr<QVMatchMovePositionInspectorController> page(new QVMatchMovePositionInspectorController(behaviors));
    // The whole list goes along because one row applies to all the behaviours. The lambda captures
    // by reference, so it may run only while this function is active.
    page->buildOwnRows(first, behaviors, [&] { page->buildUI(behaviors, first->getRootChannel()); });
    return page;
}

QVMatchMovePositionBehavior* QVMatchMovePositionInspectorController::matchMovePosition() const
{
    return dynamic_cast<QVMatchMovePositionBehavior*>(behavior());
}

void QVMatchMovePositionInspectorController::buildUI(const std::vector<QVBehavior*>& behaviors, QVChannelBase* root)
{
    // Taken from behavior() and not from the argument, so the page must already know its behaviour
    // when this runs; otherwise no rows are added.
    QVMatchMovePositionBehavior* b = matchMovePosition();
    if (!b || !root)
        return;
    YNBuildContext* context = pageContext();
    auto heading = std::make_unique<QVLabeledParamController>(root, context);
    auto group = std::make_unique<QVViewControllerGroup>(root, context);
    // Brings the flags up to date before the track-index row is tested against flag 0x2 below.
    b->updateTrackerFlags();
    group->augmentUIWithChan(b->getSourceChannel(), context);
    group->augmentUIWithChan(b->getApplyModeChannel(), context);
    qvtrackerpage::addUnlessHidden(*group, b->getTrackIndexChannel(), 0x2, context);
    QVObjectManipulator* source = b->getSourceChannel() ? b->getSourceChannel()->getObject() : nullptr;
    // An empty Source counts like footage: both get the analyse row and the own tracker's rows.
    // With any behaviour as Source, neither is added.
    if (!source || !dynamic_cast<QVBehavior*>(source)) {
        std::unique_ptr<QVTrackerControlsCtrl> analyse = QVTrackerControlsCtrl::initWithTrackerBehavior(b, true, context);
        // A non-owning pointer, taken while analyse still holds the controls; the next statement
        // moves them into the row.
        _trackerControls = analyse.get();
        group->addController(qvtrackerpage::labelledRow("Tracker Behavior Analyze", std::move(analyse), context),
                             true);
        buildClassicTrackerUI(b->getOwnTracker(), *group, context);
    }
    // Added for either kind of Source, and given the full list where the rows above use just the
    // one behaviour.
    group->addController(
        QVChooseChanController::labelledRow(QVLocalizedString("Object Applied To"),
                                            std::make_unique<QVSetChanController>(behaviors, context), context),
        true);
    // Has to come before the next line, which moves group away and would leave get() returning
    // null. The controller itself stays at the same address under its new owner.
    _tracksRootController = group.get();
    addController(std::make_unique<QVFolderGroupController>(std::move(heading), std::move(group), context), true);
}

void QVMatchMovePositionInspectorController::buildClassicTrackerUI(QVClassicTracker* tracker, QVViewControllerGroup& into,
                                                                   YNBuildContext* context)
{
    // Turns off the tracewise rows and the remove buttons. The controllers made for the tracks are
    // collected in _tracksControllers.
    qvtrackerpage::ClassicPartOptions options;
    options.tracewiseRows = false;
    options.removeButtons = false;
    qvtrackerpage::addClassicTrackerRows(into, tracker, mmpPageSceneTime(behavior()), options, _tracksControllers,
                                         context);
}

void QVMatchMovePositionInspectorController::notify(std::uint32_t flags)
{
    QVMatchMovePositionBehavior* b = matchMovePosition();
    QVDocument* document = mmpPageDocumentOf(b);
    QVNotificationManager* manager = document ? document->getNotificationManager() : nullptr;
    // With no behaviour, document and manager are null too, and the call drops through to the
    // base. Neither 0x80000 nor 0x80020 contains 0x4 or 0x8, so a notify carrying just one of the
    // values posted below skips this block.
    if (b && (flags & (0x4 | 0x8)) && manager) {
        if (b->getSourceChannel() && manager->wasChannelModified(b->getSourceChannel())) {
            b->updateTrackerFlags();
            b->didSetTrackerSource();
            delayedRelease();
            document->postNotification(0x80000);
            // If the Source and the tracker changed in the same pass, only the Source is handled:
            // one release is asked for and one notification posted.
            return;
        }
        QVTracewiseTracker* own = b->getOwnTracker();
        if (own && own->getRootFolder() && manager->wasChannelModified(own->getRootFolder())) {
            delayedRelease();
            document->postNotification(0x80020);
            return;
        }
    }
    QVBehaviorInspectorController::notify(flags);
}
