/*
 * Shows one of two sets of rows depending on what the Source channel refers to, and switches
 * between them as the Source changes. buildUIWithObjectList creates both sets up front and keeps
 * plain pointers to the rows; hideAndShowChannels then only shows or hides them. That method runs
 * after building, after loading, after the final layout and after a Source edit, so it has to give
 * the same result when repeated. channelChanged and notify both act only if sourceWasModified()
 * says so, then refresh the pop-up and redraw.
 */
#include "QVMatchMovePositionHUDController.h"

#include "QVTrackerControlsCtrl.h"
#include "detail/QVTrackerPageRows.h"

#include <Behaviors/Tracking/QVMatchMovePositionBehavior.h>
#include <Behaviors/Tracking/QVTracewiseTracker.h>
#include <Behaviors/Tracking/QVTrackerBehavior.h>

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>

#include <paneline/QVChanParamControllers.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelEnum.h>

#include <ui/View.h>

using qvtrackerpage::setRowShown;

QVMatchMovePositionHUDController::QVMatchMovePositionHUDController(const std::vector<QVObjectManipulator*>& objects)
    : QVAutoHUDController(objects)
{
}

QVMatchMovePositionHUDController::~QVMatchMovePositionHUDController()
{
    // Root was given this object as its supervisor, so the link is cut before the object goes
    // away. The comparison leaves a supervisor set by someone else in place.
    if (_pViewController && _pViewController->supervisor() == this)
        _pViewController->setSupervisor(nullptr);
}

QVChannelBase* QVMatchMovePositionHUDController::getRootChan(QVObjectManipulator* object)
{
    auto* behavior = dynamic_cast<QVBehavior*>(object);
    return behavior ? behavior->getRootChannel() : nullptr;
}

void QVMatchMovePositionHUDController::buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects,
                                                             QVViewCtlrRoot& root, YNBuildContext& context)
{
    _pBH = objects.empty() ? nullptr : dynamic_cast<QVMatchMovePositionBehavior*>(objects.front());
    // Cleared before the early return, so analyzeRow() does not hand out a row from an earlier
    // build when there is no behaviour.
    _pAnalyze = nullptr;
    if (!_pBH)
        return;
    _pBH->updateTrackerFlags();
    root.augmentUIWithChan(_pBH->getSourceChannel(), &context);
    root.augmentUIWithChan(_pBH->getApplyModeChannel(), &context);
    // Our enumeration row is the label and the pop-up in one controller.
    if (QVChannelEnum* index = _pBH->getTrackIndexChannel()) {
        auto row = std::make_unique<QVChanEnumController>(index, &context);
        // The pointers are taken before the row moves into root, which owns it from then on. They
        // are valid only as long as root keeps the row.
        _pTrackIndexController = _pTrackIndexGroupController = row.get();
        root.addController(std::move(row), true);
    }
    const qvtrackerpage::AnalyseRows rows = qvtrackerpage::addAnalyseRows(root, _pBH, _pBH->getOwnTracker(), context);
    _pControls = rows.controls;
    _pAnalyze = rows.analyse;
    _pOffset = rows.offset;
    root.setSupervisor(this);
    // Comes last because it works on the row pointers set above.
    hideAndShowChannels();
}

std::shared_ptr<ui::View> QVMatchMovePositionHUDController::loadView()
{
    std::shared_ptr<ui::View> v = QVAutoHUDController::loadView();
    viewDidLoad();
    return v;
}

void QVMatchMovePositionHUDController::viewDidLoad()
{
    hideAndShowChannels();
    redrawContent();
}

void QVMatchMovePositionHUDController::hideAndShowChannels()
{
    if (!_pBH)
        return;
    willUpdateHideShowState();
    _pBH->updateTrackerFlags();
    // The behaviour takes in its Source before the object is read below.
    _pBH->didSetTrackerSource();
    QVObjectManipulator* source = _pBH->getSourceChannel() ? _pBH->getSourceChannel()->getObject() : nullptr;
    // Both casts give null for an empty Source, which therefore lands in the else branch with
    // footage.
    auto* tracking = dynamic_cast<QVTrackerBehavior*>(source);
    auto* position = dynamic_cast<QVMatchMovePositionBehavior*>(source);
    if (tracking || position) {
        setRowShown(_pAnalyze, false);
        setRowShown(_pControls, false);
        setRowShown(_pOffset, false);
        // Example: a tracking Source whose method reads 1 at time zero hides the analyse rows and
        // shows the pop-up. With method 0 the analyse rows are hidden too, but the pop-up is not
        // touched.
        const bool points = tracking && tracking->getMethodChannel() &&
                            tracking->getMethodChannel()->getValueAsInt(kCMTimeZero) == 1;
        // Otherwise the pop-up keeps the state it had.
        if (position || points)
            setRowShown(_pTrackIndexController, true);
    } else {
        setRowShown(_pAnalyze, true);
        setRowShown(_pControls, true);
        setRowShown(_pOffset, true);
        setRowShown(_pTrackIndexController, false);
    }
    // Restacking follows the visibility changes, so the layout is made from the new set of rows.
    if (_pViewController)
        _pViewController->restack();
    didUpdateHideShowState();
}

void QVMatchMovePositionHUDController::updateViewFinalFrame()
{
    QVAutoHUDController::updateViewFinalFrame();
    hideAndShowChannels();
}

QVDocument* QVMatchMovePositionHUDController::behaviorDocument() const
{
    QVSceneNode* node = _pBH ? _pBH->getSceneNode() : nullptr;
    QVScene* scene = node ? node->getScene() : nullptr;
    return scene ? scene->getDocument() : nullptr;
}

bool QVMatchMovePositionHUDController::sourceWasModified() const
{
    return _pBH && qvtrackerpage::sourceWasModified(_pBH, _pBH->getSourceChannel());
}

void QVMatchMovePositionHUDController::updateTrackIndexMenu()
{
    if (_pTrackIndexController)
        _pTrackIndexController->update();
}

void QVMatchMovePositionHUDController::redrawContent()
{
    if (ui::View* content = _pViewController ? _pViewController->view() : nullptr)
        content->setNeedsDisplay();
}

void QVMatchMovePositionHUDController::channelChanged(QVChannelBase* channel, QVViewControllerGroup* group,
                                                      const CMTime& time, std::uint32_t qualifiers)
{
    (void)channel;
    (void)group;
    (void)time;
    (void)qualifiers;
    // The channel passed in is ignored and the Source is asked about instead. An edit of Apply
    // Mode alone ends here, with no redraw and no 0x8 posted.
    if (!_pBH || !sourceWasModified())
        return;
    hideAndShowChannels();
    updateTrackIndexMenu();
    redrawContent();
    if (QVDocument* doc = behaviorDocument())
        doc->postNotification(0x8);
}

void QVMatchMovePositionHUDController::notify(std::uint32_t flags)
{
    QVAutoHUDController::notify(flags);
    if (!_pBH || !sourceWasModified())
        return;
    hideAndShowChannels();
    updateTrackIndexMenu();
    // Differs from channelChanged in updating the whole view controller and in posting nothing to
    // the document itself.
    if (_pViewController)
        _pViewController->update();
    redrawContent();
}
