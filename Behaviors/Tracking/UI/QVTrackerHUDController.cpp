/*
 * Builds the heads-up rows of a tracking behaviour and offers the pieces for HUDs derived from it.
 * buildUIWithObjectList picks the behaviour and adds the rows through addAnalyseRow and
 * addOffsetRow, which keep plain pointers for later access while the root holds the controllers.
 * The document helpers climb from the behaviour through its node and scene; when a link is absent,
 * wasModified answers false and postToDocument does nothing.
 */
#include "QVTrackerHUDController.h"

#include "QVTrackerControlsCtrl.h"
#include "detail/QVTrackerPageRows.h"

#include <Behaviors/Tracking/QVClassicTracker.h>
#include <Behaviors/Tracking/QVTracewiseTracker.h>
#include <Behaviors/Tracking/QVTrackerBehavior.h>

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>

#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelEnum.h>

#include <ui/View.h>

QVTrackerHUDController::QVTrackerHUDController(const std::vector<QVObjectManipulator*>& objects)
    : QVAutoHUDController(objects)
{
}

QVTrackerHUDController::~QVTrackerHUDController()
{
    // Should the view controller live on, it must not keep a pointer to this HUD. A supervisor set
    // by someone else since then is left in place.
    if (_pViewController && _pViewController->supervisor() == this)
        _pViewController->setSupervisor(nullptr);
}

QVChannelBase* QVTrackerHUDController::getRootChan(QVObjectManipulator* object)
{
    auto* behavior = dynamic_cast<QVBehavior*>(object);
    return behavior ? behavior->getRootChannel() : nullptr;
}

void QVTrackerHUDController::buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects,
                                                   QVViewCtlrRoot& root, YNBuildContext& context)
{
    // Only the first object counts. An empty list or a first object of another type leaves _pBH
    // null and the HUD without rows.
    _pBH = objects.empty() ? nullptr : dynamic_cast<QVTrackerBehavior*>(objects.front());
    if (!_pBH)
        return;
    _pBH->updateTrackerFlags();
    // The dominant motion has no rows here.
    if (!_pBH->getMethodChannel() || _pBH->getMethodChannel()->getValueAsInt(kCMTimeZero) != 1)
        return;
    addAnalyseRow(root, context, true);
    addOffsetRow(root, context, _pBH->getTracewiseTracker());
}

void QVTrackerHUDController::addAnalyseRow(QVViewCtlrRoot& root, YNBuildContext& context, bool showReverse)
{
    std::unique_ptr<QVTrackerControlsCtrl> controls =
        QVTrackerControlsCtrl::initWithTrackerBehavior(_pBH, showReverse, &context);
    // Taken before the move below, which leaves controls empty. When no row could be made this
    // stores null, so a pointer from an earlier build does not remain.
    _pControls = controls.get();
    _pAnalyze = nullptr;
    if (!controls)
        return;
    std::unique_ptr<QVViewControllerGroup> row =
        qvtrackerpage::labelledRow("Tracker Behavior Analyze", std::move(controls), &context);
    // Again taken before ownership passes to the root.
    _pAnalyze = row.get();
    root.addController(std::move(row), true);
}

void QVTrackerHUDController::addOffsetRow(QVViewCtlrRoot& root, YNBuildContext& context, QVClassicTracker* tracker)
{
    // A null tracker is accepted and simply adds no row.
    QVChannelBool* offset = tracker ? tracker->getOffsetChannel() : nullptr;
    if (!offset)
        return;
    root.augmentUIWithChan(offset, &context);
    // The root makes the controller itself, so it can be fetched by its channel only after the row
    // has been added.
    _pOffset = root.getControllerForChan(offset);
}

void QVTrackerHUDController::channelChanged(QVChannelBase* channel, QVViewControllerGroup* group, const CMTime& time,
                                            std::uint32_t qualifiers)
{
    (void)channel;
    (void)group;
    (void)time;
    (void)qualifiers;
}

void QVTrackerHUDController::hideAndShowChannels()
{
    // Nothing changes between the two calls here; an override sets its rows' visibility between
    // them.
    willUpdateHideShowState();
    didUpdateHideShowState();
}

void QVTrackerHUDController::updateViewFinalFrame()
{
    // The base class goes first, because its layout would otherwise overwrite the visibility set
    // by hideAndShowChannels.
    QVAutoHUDController::updateViewFinalFrame();
    hideAndShowChannels();
}

QVDocument* QVTrackerHUDController::behaviorDocument() const
{
    // Before a behaviour has been picked, the cast of null gives null and the whole chain answers
    // null.
    auto* behavior = dynamic_cast<QVBehavior*>(_pBH);
    QVSceneNode* node = behavior ? behavior->getSceneNode() : nullptr;
    QVScene* scene = node ? node->getScene() : nullptr;
    return scene ? scene->getDocument() : nullptr;
}

bool QVTrackerHUDController::wasModified(const QVChannelBase* channel) const
{
    QVDocument* doc = behaviorDocument();
    QVNotificationManager* manager = doc ? doc->getNotificationManager() : nullptr;
    // A null channel, or a document that cannot be reached, counts as not modified.
    return channel && manager && manager->wasChannelModified(channel);
}

void QVTrackerHUDController::postToDocument(std::uint32_t flags)
{
    if (QVDocument* doc = behaviorDocument())
        doc->postNotification(flags);
}

void QVTrackerHUDController::redrawContent()
{
    // The rows' view (asking for the module's view here would load it again
    // while it loads).
    if (ui::View* content = _pViewController ? _pViewController->view() : nullptr)
        content->setNeedsDisplay();
}

void QVTrackerHUDController::refresh()
{
    // Visibility is settled before the rows update, and the redraw comes last so that it covers
    // both.
    hideAndShowChannels();
    if (_pViewController)
        _pViewController->update();
    redrawContent();
}
