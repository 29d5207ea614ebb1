/*
 * Builds the rows for the first object handed in and keeps them in step with its Source. Building
 * stores plain pointers to the rows, which hideAndShowChannels later shows or hides. A new Source
 * arrives by channelChanged or by notify; both ask sourceWasModified, apply the Source, and only
 * then refresh the rows, so that these reflect the applied state. Without a Track Points behaviour
 * neither path applies anything.
 */
#include "QVShapeTrackPointsHUDController.h"

#include <Behaviors/Shape/QVShapeTrackPointsBehavior.h>
#include <Behaviors/Tracking/QVTracewiseTracker.h>
#include <Behaviors/Tracking/UI/QVTrackerControlsCtrl.h>
#include <Behaviors/Tracking/UI/detail/QVTrackerPageRows.h>

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>

#include <paneline/QVViewCtlrRoot.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelBool.h>

#include <ui/View.h>

namespace {

QVScene* tpHUDSceneOf(QVBehavior* b)
{
    QVSceneNode* node = b ? b->getSceneNode() : nullptr;
    return node ? node->getScene() : nullptr;
}

} // namespace

using qvtrackerpage::setRowShown;

QVShapeTrackPointsHUDController::QVShapeTrackPointsHUDController(const std::vector<QVObjectManipulator*>& objects)
    : QVAutoHUDController(objects)
{
}

QVShapeTrackPointsHUDController::~QVShapeTrackPointsHUDController()
{
    // The view controller holds a plain pointer back to this object, which must not outlive it.
    // The comparison leaves a supervisor set by someone else in place.
    if (_pViewController && _pViewController->supervisor() == this)
        _pViewController->setSupervisor(nullptr);
}

QVChannelBase* QVShapeTrackPointsHUDController::getRootChan(QVObjectManipulator* object)
{
    auto* behavior = dynamic_cast<QVBehavior*>(object);
    return behavior ? behavior->getRootChannel() : nullptr;
}

void QVShapeTrackPointsHUDController::buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects,
                                                            QVViewCtlrRoot& root, YNBuildContext& context)
{
    // Only the front object counts. An empty list or another kind of object gives null, and
    // buildTrackerUI then adds no rows.
    _pBH = objects.empty() ? nullptr : dynamic_cast<QVShapeTrackPointsBehavior*>(objects.front());
    _pAnalyze = nullptr;
    buildTrackerUI(root, context);
}

void QVShapeTrackPointsHUDController::buildTrackerUI(QVViewCtlrRoot& root, YNBuildContext& context)
{
    if (!_pBH)
        return;
    // The flags are brought up to date before any row is made from the channels.
    _pBH->updateTrackerFlags();
    root.augmentUIWithChan(_pBH->getSourceChannel(), &context);
    root.augmentUIWithChan(_pBH->getApplyModeChannel(), &context);
    const qvtrackerpage::AnalyseRows rows = qvtrackerpage::addAnalyseRows(root, _pBH, _pBH->getOwnTracker(), context);
    _pControls = rows.controls;
    _pAnalyze = rows.analyse;
    _pOffset = rows.offset;
    // Pairs with the destructor, which takes this registration back.
    root.setSupervisor(this);
}

std::shared_ptr<ui::View> QVShapeTrackPointsHUDController::loadView()
{
    std::shared_ptr<ui::View> v = QVAutoHUDController::loadView();
    // Must follow the base's load, since it shows, hides and redraws rows that belong to the
    // loaded view.
    viewDidLoad();
    return v;
}

void QVShapeTrackPointsHUDController::viewDidLoad()
{
    hideAndShowChannels();
    redrawContent();
}

void QVShapeTrackPointsHUDController::redrawContent()
{
    // The rows' view (asking for the module's view here would load it again
    // while it loads).
    if (ui::View* content = _pViewController ? _pViewController->view() : nullptr)
        content->setNeedsDisplay();
}

void QVShapeTrackPointsHUDController::hideAndShowChannels()
{
    if (!_pBH)
        return;
    // Opens a bracket that didUpdateHideShowState closes; the early return stands before it so
    // that the two stay paired.
    willUpdateHideShowState();
    _pBH->updateTrackerFlags();
    QVObjectManipulator* source = _pBH->getSourceChannel() ? _pBH->getSourceChannel()->getObject() : nullptr;
    // No source channel, no object and an object of another kind all give false. With a tracking
    // behaviour as the Source, for example, all three rows are hidden.
    const bool footage = dynamic_cast<QVImageElement*>(source) != nullptr;
    setRowShown(_pAnalyze, footage);
    setRowShown(_pControls, footage);
    setRowShown(_pOffset, footage);
    // Restacked once, after the three visibility changes, so the layout sees the final set of
    // rows.
    if (_pViewController)
        _pViewController->restack();
    didUpdateHideShowState();
}

bool QVShapeTrackPointsHUDController::sourceWasModified() const
{
    // Needs a behaviour: _pBH is dereferenced here, so callers test it first.
    return qvtrackerpage::sourceWasModified(_pBH, _pBH->getSourceChannel());
}

void QVShapeTrackPointsHUDController::applySource()
{
    // Renders are aborted before the behaviour takes up the Source, so that they do not carry on
    // with the old one. A missing scene or render manager skips only the abort.
    QVScene* scene = tpHUDSceneOf(_pBH);
    if (QVRenderManager* renders = scene ? scene->getRenderManager() : nullptr)
        renders->abort(false);
    _pBH->didSetTrackerSource();
}

void QVShapeTrackPointsHUDController::channelChanged(QVChannelBase* channel, QVViewControllerGroup* group,
                                                     const CMTime& time, std::uint32_t qualifiers)
{
    (void)channel;
    (void)group;
    (void)time;
    (void)qualifiers;
    // The arguments play no part: the question is whether the Source was modified, so an edit of
    // Apply Mode alone ends here.
    if (!_pBH || !sourceWasModified())
        return;
    applySource();
    hideAndShowChannels();
    redrawContent();
    // Posted last, when the Source is applied and the rows already match it.
    if (QVScene* scene = tpHUDSceneOf(_pBH))
        if (QVDocument* document = scene->getDocument())
            document->postNotification(8);
}

void QVShapeTrackPointsHUDController::notify(std::uint32_t flags)
{
    // The base sees every notification, including those that do not concern the Source.
    QVAutoHUDController::notify(flags);
    if (!_pBH || !sourceWasModified())
        return;
    applySource();
    hideAndShowChannels();
    // This path refreshes the controllers directly and posts nothing, unlike channelChanged,
    // because it is already answering a notification.
    if (_pViewController)
        _pViewController->update();
    redrawContent();
}
