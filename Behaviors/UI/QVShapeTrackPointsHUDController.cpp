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

void tpHUDSetShown(QVViewController* row, bool shown)
{
    if (ui::View* v = row ? row->view() : nullptr)
        v->setHidden(!shown);
}

} // namespace

QVShapeTrackPointsHUDController::QVShapeTrackPointsHUDController(const std::vector<QVObjectManipulator*>& objects)
    : QVAutoHUDController(objects)
{
}

QVShapeTrackPointsHUDController::~QVShapeTrackPointsHUDController()
{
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
    _pBH = objects.empty() ? nullptr : dynamic_cast<QVShapeTrackPointsBehavior*>(objects.front());
    _pAnalyze = nullptr;
    buildTrackerUI(root, context);
}

void QVShapeTrackPointsHUDController::buildTrackerUI(QVViewCtlrRoot& root, YNBuildContext& context)
{
    if (!_pBH)
        return;
    _pBH->updateTrackerFlags();
    root.augmentUIWithChan(_pBH->getSourceChannel(), &context);
    root.augmentUIWithChan(_pBH->getApplyModeChannel(), &context);
    std::unique_ptr<QVTrackerControlsCtrl> controls = QVTrackerControlsCtrl::initWithTrackerBehavior(_pBH, true, &context);
    _pControls = controls.get();
    if (controls) {
        std::unique_ptr<QVViewControllerGroup> analyse =
            qvtrackerpage::labelledRow("Tracker Behavior Analyze", std::move(controls), &context);
        _pAnalyze = analyse.get();
        root.addController(std::move(analyse), true);
    }
    QVTracewiseTracker* own = _pBH->getOwnTracker();
    QVChannelBool* offset = own ? own->getOffsetChannel() : nullptr;
    if (offset) {
        root.augmentUIWithChan(offset, &context);
        _pOffset = root.getControllerForChan(offset);
    }
    root.setSupervisor(this);
}

std::shared_ptr<ui::View> QVShapeTrackPointsHUDController::loadView()
{
    std::shared_ptr<ui::View> v = QVAutoHUDController::loadView();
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
    willUpdateHideShowState();
    _pBH->updateTrackerFlags();
    QVObjectManipulator* source = _pBH->getSourceChannel() ? _pBH->getSourceChannel()->getObject() : nullptr;
    const bool footage = dynamic_cast<QVImageElement*>(source) != nullptr;
    tpHUDSetShown(_pAnalyze, footage);
    tpHUDSetShown(_pControls, footage);
    tpHUDSetShown(_pOffset, footage);
    if (_pViewController)
        _pViewController->restack();
    didUpdateHideShowState();
}

bool QVShapeTrackPointsHUDController::sourceWasModified() const
{
    QVScene* scene = tpHUDSceneOf(_pBH);
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    QVNotificationManager* manager = document ? document->getNotificationManager() : nullptr;
    return manager && _pBH->getSourceChannel() && manager->wasChannelModified(_pBH->getSourceChannel());
}

void QVShapeTrackPointsHUDController::applySource()
{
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
    if (!_pBH || !sourceWasModified())
        return;
    applySource();
    hideAndShowChannels();
    redrawContent();
    if (QVScene* scene = tpHUDSceneOf(_pBH))
        if (QVDocument* document = scene->getDocument())
            document->postNotification(8);
}

void QVShapeTrackPointsHUDController::notify(std::uint32_t flags)
{
    QVAutoHUDController::notify(flags);
    if (!_pBH || !sourceWasModified())
        return;
    applySource();
    hideAndShowChannels();
    if (_pViewController)
        _pViewController->update();
    redrawContent();
}
