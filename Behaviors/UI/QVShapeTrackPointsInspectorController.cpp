/*
 * Builds an inspector page whose rows depend on the kind of object the Source refers to.
 * initWithBehaviors creates the page and has buildUI fill it. Later changes of the Source, the own
 * tracker's folder or the shape's outline do not alter the rows in place: notify posts a request
 * for a rebuild, and delayedRelease keeps the present view alive meanwhile. Other notifications go
 * to the base class.
 */
#include "QVShapeTrackPointsInspectorController.h"

#include <Behaviors/Shape/QVShapeTrackPointsBehavior.h>
#include <Behaviors/Shape/QVShapeVertexToTrack.h>
#include <Behaviors/Tracking/QVClassicTracker.h>
#include <Behaviors/Tracking/QVTracewiseTracker.h>
#include <Behaviors/Tracking/UI/QVTrackerControlsCtrl.h>
#include <Behaviors/Tracking/UI/detail/QVTrackerPageRows.h>

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>

#include <paneline/QVFolderGroupController.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>

#include <runtime/MainLoop.h>

#include <ui/View.h>

#include <memory>

namespace {

// A missing behaviour, node or scene gives null, which the callers accept.
QVScene* tpPageSceneOf(QVBehavior* b)
{
    QVSceneNode* node = b ? b->getSceneNode() : nullptr;
    return node ? node->getScene() : nullptr;
}

void tpPageAbortRenders(QVScene* scene)
{
    if (QVRenderManager* renders = scene ? scene->getRenderManager() : nullptr)
        renders->abort(false);
}

} // namespace

QVShapeTrackPointsInspectorController::QVShapeTrackPointsInspectorController(const std::vector<QVBehavior*>& behaviors)
    : QVBehaviorInspectorController(behaviors, true)
{
}

QVShapeTrackPointsInspectorController::~QVShapeTrackPointsInspectorController() = default;

std::unique_ptr<QVShapeTrackPointsInspectorController>
QVShapeTrackPointsInspectorController::initWithBehaviors(const std::vector<QVBehavior*>& behaviors)
{
    auto* first = firstOfKind<QVShapeTrackPointsBehavior>(behaviors);
    if (!first)
        return nullptr;
    // Uses new because the constructor is protected and std::make_unique could not reach it.
    std::unique_ptr<QVShapeTrackPointsInspectorController> page(new QVShapeTrackPointsInspectorController(behaviors));
    // The lambda borrows its variables by reference, so it may be run only during this call and
    // must not be stored.
    page->buildOwnRows(first, behaviors, [&] { page->buildUI(behaviors, first->getRootChannel()); });
    return page;
}

QVShapeTrackPointsBehavior* QVShapeTrackPointsInspectorController::trackPoints() const
{
    return dynamic_cast<QVShapeTrackPointsBehavior*>(behavior());
}

void QVShapeTrackPointsInspectorController::buildUI(const std::vector<QVBehavior*>& behaviors, QVChannelBase* root)
{
    (void)behaviors;
    QVShapeTrackPointsBehavior* b = trackPoints();
    if (!b || !root)
        return;
    YNBuildContext* context = pageContext();
    // Heading and group both stand for the root channel; they are filled separately and joined
    // into one folder at the end.
    auto heading = std::make_unique<QVLabeledParamController>(root, context);
    auto group = std::make_unique<QVViewControllerGroup>(root, context);
    group->indent();
    b->updateTrackerFlags();
    group->augmentUIWithChan(b->getSourceChannel(), context);
    group->augmentUIWithChan(b->getApplyModeChannel(), context);
    group->augmentUIWithChan(b->getAlignTangentsChannel(), context);
    QVObjectManipulator* source = b->getSourceChannel() ? b->getSourceChannel()->getObject() : nullptr;
    // The Source decides the rest of the page: footage brings the own tracker's rows, a behaviour
    // brings one row per track channel, and anything else, or no Source, leaves just the three
    // rows above.
    if (dynamic_cast<QVImageElement*>(source)) {
        std::unique_ptr<QVTrackerControlsCtrl> analyse = QVTrackerControlsCtrl::initWithTrackerBehavior(b, true, context);
        // The pointer is taken before std::move empties the unique_ptr. It is null when no
        // controls were made; the analyse row is then left out, but the tracker's rows still
        // follow.
        _trackerControls = analyse.get();
        if (analyse)
            group->addController(qvtrackerpage::labelledRow("Tracker Behavior Analyze", std::move(analyse), context),
                                 true);
        buildClassicTrackerUI(b->getOwnTracker(), *group, false, context);
    } else if (dynamic_cast<QVBehavior*>(source)) {
        for (QVShapeVertexToTrack* track : b->getTrackChannels())
            group->augmentUIWithChan(track, context);
    }
    // Has to come before the next statement, which moves the group away; get() would then give
    // null.
    _tracksRootController = group.get();
    addController(std::make_unique<QVFolderGroupController>(std::move(heading), std::move(group), context), true);
}

void QVShapeTrackPointsInspectorController::buildClassicTrackerUI(QVClassicTracker* tracker, QVViewControllerGroup& into,
                                                                  bool encloseInFolder, YNBuildContext* context)
{
    if (!tracker)
        return;
    qvtrackerpage::ClassicPartOptions options;
    options.tracewiseRows = false;
    options.removeButtons = false;
    const QVScene* scene = tpPageSceneOf(behavior());
    // Without a scene the rows are built for time zero.
    const CMTime time = scene ? scene->getCurrentTime() : kCMTimeZero;
    // Rows go straight into the given group when no folder is wanted or the tracker has no root
    // folder to head one. buildUI passes false and so takes this branch.
    if (!encloseInFolder || !tracker->getRootFolder()) {
        qvtrackerpage::addClassicTrackerRows(into, tracker, time, options, _tracksControllers, context);
        return;
    }
    QVChannelFolder* root = tracker->getRootFolder();
    auto heading = std::make_unique<QVLabeledParamController>(root, context);
    auto group = std::make_unique<QVViewControllerGroup>(root, context);
    // The new group is filled while it is still held here, then moved into its folder.
    qvtrackerpage::addClassicTrackerRows(*group, tracker, time, options, _tracksControllers, context);
    into.addController(std::make_unique<QVFolderGroupController>(std::move(heading), std::move(group), context), true);
}

void QVShapeTrackPointsInspectorController::delayedRelease()
{
    // Set even when there is no main loop, in which case the view is not held any longer.
    _releasePending = true;
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop)
        return;
    // The timer's lambda owns a share of the view and does not capture this, so the page itself
    // may be destroyed before the 10 seconds are up.
    std::shared_ptr<ui::View> keep = sharedView();
    loop->performAfter(kDelayedRelease, [keep]() mutable { keep.reset(); });
}

void QVShapeTrackPointsInspectorController::notify(std::uint32_t flags)
{
    QVShapeTrackPointsBehavior* b = trackPoints();
    QVScene* scene = tpPageSceneOf(b);
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    QVNotificationManager* manager = document ? document->getNotificationManager() : nullptr;
    if (b && manager) {
        // The mask is 0xC: flags of 0x8 enter here, while 0x1000000 alone goes on to the outline
        // test.
        if (flags & (0x4 | 0x8)) {
            if (b->getSourceChannel() && manager->wasChannelModified(b->getSourceChannel())) {
                // Renders stop before the behaviour takes up the new Source, and the rebuild is
                // requested only once it has. Returning skips the base class, as this page is due
                // to be replaced.
                tpPageAbortRenders(scene);
                b->updateTrackerFlags();
                b->didSetTrackerSource();
                delayedRelease();
                document->postNotification(0x80000);
                return;
            }
            // Reached only when the Source is unmodified, so a pass that changed both posts the
            // Source's request alone.
            QVTracewiseTracker* own = b->getOwnTracker();
            if (own && own->getRootFolder() && manager->wasChannelModified(own->getRootFolder())) {
                delayedRelease();
                document->postNotification(0x80020);
                return;
            }
        }
        QVRotoshape* shape = b->getRotoshape();
        // Needs both the flag bit and a modified outline. The Source stays as it was, so nothing
        // is applied to the behaviour.
        if ((flags & 0x1000000) && shape && manager->wasChannelModified(&shape->getOutlineChannel())) {
            tpPageAbortRenders(scene);
            delayedRelease();
            document->postNotification(0x80000);
            return;
        }
    }
    // Also reached when the behaviour or the notification manager is missing.
    QVBehaviorInspectorController::notify(flags);
}
