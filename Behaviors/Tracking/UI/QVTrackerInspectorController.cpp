/*
 * Builds the inspector page for a tracking behaviour and notices when the page no longer matches
 * it. initWithBehaviors constructs the page, then hands buildOwnRows a callback that runs buildUI,
 * which adds the fixed rows before those of the tracker chosen by the method. Ownership of the row
 * controllers moves into the page's tree, while members such as _trackerControls keep plain
 * pointers into it. notify rebuilds nothing in place: it marks the page as pending release and
 * posts on the document, which it reaches through the behaviour's node and scene.
 */
#include "QVTrackerInspectorController.h"

#include "QVTrackControlsCtrl.h"
#include "QVTrackerControlsCtrl.h"
#include "detail/QVTrackerPageRows.h"

#include <Behaviors/Tracking/QVClassicTracker.h>
#include <Behaviors/Tracking/QVQuenvarTracker.h>
#include <Behaviors/Tracking/QVTracewiseTracker.h>
#include <Behaviors/Tracking/QVTracker.h>
#include <Behaviors/Tracking/QVTrackerBehavior.h>

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>

#include <paneline/QVFolderGroupController.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>

namespace {

// Walks from behaviour to node to scene to document. A null at any step, including a null
// behaviour, gives null, so callers test only the result.
QVDocument* trackerPageDocumentOf(QVBehavior* b)
{
    QVSceneNode* node = b ? b->getSceneNode() : nullptr;
    QVScene* scene = node ? node->getScene() : nullptr;
    return scene ? scene->getDocument() : nullptr;
}

// Uses the same walk as trackerPageDocumentOf, but a broken chain falls back to time zero, so the
// classic tracker's rows can still be built for a behaviour outside a scene.
CMTime trackerPageSceneTime(QVBehavior* b)
{
    QVSceneNode* node = b ? b->getSceneNode() : nullptr;
    QVScene* scene = node ? node->getScene() : nullptr;
    return scene ? scene->getCurrentTime() : kCMTimeZero;
}

} // namespace

QVTrackerInspectorController::QVTrackerInspectorController(const std::vector<QVBehavior*>& behaviors)
    : QVBehaviorInspectorController(behaviors, true)
{
}

QVTrackerInspectorController::~QVTrackerInspectorController() = default;

std::unique_ptr<QVTrackerInspectorController>
QVTrackerInspectorController::initWithBehaviors(const std::vector<QVBehavior*>& behaviors)
{
    auto* first = firstOfKind<QVTrackerBehavior>(behaviors);
    if (!first)
        return nullptr;
    // The constructor is protected, which std::make_unique cannot reach, hence the plain new. The
    // callback below captures locals by reference and so is valid only while this call runs.
    std::unique_ptr<QVTrackerInspectorController> page(new QVTrackerInspectorController(behaviors));
    page->buildOwnRows(first, behaviors, [&] { page->buildUI(first, first->getRootChannel()); });
    return page;
}

QVTrackerBehavior* QVTrackerInspectorController::trackerBehavior() const
{
    return dynamic_cast<QVTrackerBehavior*>(behavior());
}

void QVTrackerInspectorController::post(std::uint32_t flags)
{
    if (QVDocument* document = trackerPageDocumentOf(behavior()))
        document->postNotification(flags);
}

void QVTrackerInspectorController::buildUI(QVTrackerBehavior* b, QVChannelBase* root)
{
    if (!b || !root)
        return;
    YNBuildContext* context = pageContext();
    auto heading = std::make_unique<QVLabeledParamController>(root, context);
    auto group = std::make_unique<QVViewControllerGroup>(root, context);

    std::unique_ptr<QVTrackerControlsCtrl> analyse = QVTrackerControlsCtrl::initWithTrackerBehavior(b, true, context);
    // The plain pointer has to be taken before the next statement, because std::move leaves
    // analyse null once the row owns the control.
    _trackerControls = analyse.get();
    group->addController(qvtrackerpage::labelledRow("Tracker Behavior Analyze", std::move(analyse), context), true);
    group->addController(qvtrackerpage::labelledRow("Tracker Behavior Add Track",
                                                    QVTrackControlsCtrl::initWithTracker(b->getTracewiseTracker(), b),
                                                    context),
                         true);
    // The flags are brought up to date before any method-specific rows are built. notify makes the
    // same call when Method changes.
    b->updateTrackerFlags();
    // Without a method channel the value is -1, which matches neither branch, so the page keeps
    // just the analyse and add-track rows.
    const int method = b->getMethodChannel() ? b->getMethodChannel()->getValueAsInt(kCMTimeZero) : -1;
    if (method == 0)
        buildQuenvarTrackerUI(b->getQuenvarTracker(), *group, false, context);
    else if (method == 1)
        buildClassicTrackerUI(b->getTracewiseTracker(), *group, false, context);

    // Saved before group is moved into the folder controller on the next statement; afterwards the
    // local pointer is null and the page's tree owns the group.
    _tracksRootController = group.get();
    addController(std::make_unique<QVFolderGroupController>(std::move(heading), std::move(group), context), true);
}

void QVTrackerInspectorController::buildQuenvarTrackerUI(QVQuenvarTracker* tracker, QVViewControllerGroup& into,
                                                         bool encloseInFolder, YNBuildContext* context)
{
    // buildUI passes false for encloseInFolder, so from there this returns without adding a row.
    // With true and a root folder it adds a folder whose group is empty.
    if (!encloseInFolder || !tracker || !tracker->getRootFolder())
        return;
    QVChannelFolder* root = tracker->getRootFolder();
    auto heading = std::make_unique<QVLabeledParamController>(root, context);
    auto group = std::make_unique<QVViewControllerGroup>(root, context);
    into.addController(std::make_unique<QVFolderGroupController>(std::move(heading), std::move(group), context), true);
}

void QVTrackerInspectorController::buildClassicTrackerUI(QVClassicTracker* tracker, QVViewControllerGroup& into,
                                                         bool encloseInFolder, YNBuildContext* context)
{
    if (!tracker)
        return;
    QVTrackerBehavior* b = trackerBehavior();
    qvtrackerpage::ClassicPartOptions options;
    // Remove buttons need both a tracking behaviour and its consent; without a behaviour the
    // option is false.
    options.removeButtons = b && b->canRemoveTracks();
    // Without enclosure, or without a root folder to head one, the rows go straight into the
    // caller's group. This is the path buildUI takes.
    if (!encloseInFolder || !tracker->getRootFolder()) {
        qvtrackerpage::addClassicTrackerRows(into, tracker, trackerPageSceneTime(b), options, _tracksControllers,
                                             context);
        return;
    }
    QVChannelFolder* root = tracker->getRootFolder();
    auto heading = std::make_unique<QVLabeledParamController>(root, context);
    auto group = std::make_unique<QVViewControllerGroup>(root, context);
    // The rows must be added while group still owns the view group, since the next statement moves
    // it away.
    qvtrackerpage::addClassicTrackerRows(*group, tracker, trackerPageSceneTime(b), options, _tracksControllers,
                                         context);
    into.addController(std::make_unique<QVFolderGroupController>(std::move(heading), std::move(group), context), true);
}

void QVTrackerInspectorController::notify(std::uint32_t flags)
{
    QVTrackerBehavior* b = trackerBehavior();
    QVDocument* document = trackerPageDocumentOf(b);
    QVNotificationManager* manager = document ? document->getNotificationManager() : nullptr;
    QVTracker* tracker = b ? b->getTrackerBase() : nullptr;
    // Only flags with bit 0x4 or 0x8 lead to the checks. The value posted below, 0x80020, has
    // neither bit (0x80020 & 0xC is 0), so receiving it here would go straight to the base class.
    // A non-null tracker also implies a non-null b.
    if ((flags & (0x4 | 0x8)) && manager && tracker) {
        // Method is tested before the tracker's folder because it alone needs the tracker flags
        // updated ahead of the rebuild request. Both cases return early, so the base class does
        // not process a notification for a page that is about to be replaced.
        if (b->getMethodChannel() && manager->wasChannelModified(b->getMethodChannel())) {
            b->updateTrackerFlags();
            delayedRelease();
            document->postNotification(0x80020);
            return;
        }
        if (tracker->getRootFolder() && manager->wasChannelModified(tracker->getRootFolder())) {
            delayedRelease();
            document->postNotification(0x80020);
            return;
        }
    }
    QVBehaviorInspectorController::notify(flags);
}
