/*
 * Builds and runs the row that starts an analysis and sets its direction. initWithTrackerBehavior
 * finds the tracker, loads the views through the nib registry and connects both buttons to the
 * row. The row keeps the behaviour, not the tracker: update, analyze and setReverse look the
 * tracker up again, so they follow a behaviour whose tracker changes. The behaviour is held by a
 * plain pointer that the row does not own.
 */
#include "QVTrackerControlsCtrl.h"

#include <Behaviors/Shape/QVShapeTrackPointsBehavior.h>

#include <Behaviors/Tracking/QVMatchMovePositionBehavior.h>
#include <Behaviors/Tracking/QVTracewiseTracker.h>
#include <Behaviors/Tracking/QVTracker.h>
#include <Behaviors/Tracking/QVTrackerBehavior.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <paneline/QVViewCtlrDelegate.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <reelbase/RBPMRSimpleTimer.h>
#include <runtime/Log.h>
#include <ui/NibRegistry.h>
#include <ui/View.h>
#include <widgetry/WGButton.h>

namespace {

// Registers builders that create the row's views in code under the two nib names. It runs for each
// new row, and names already registered are passed over. It has to come before the load that asks
// for them.
void registerAnalyzeNibs()
{
    for (const char* name : {QVTrackerControlsCtrl::kNib, QVTrackerControlsCtrl::kHUDNib}) {
        if (ui::NibRegistry::contains(name))
            continue;
        const bool hud = std::string(name) == QVTrackerControlsCtrl::kHUDNib;
        // hud is captured by value because the builder can run after this loop has ended.
        ui::NibRegistry::registerBuilder<QVTrackerControlsCtrl>(name, [hud](QVTrackerControlsCtrl& owner) {
            owner._pNibView = std::make_shared<ui::View>(ui::Rect(0, 0, hud ? 188 : 170, 24));
            owner._analyze = std::make_shared<WGButton>(ui::Rect(0, 2, 80, 20));
            owner._analyze->setTitle(QVLocalizedString(KWString("Analyze")).toUTF8());
            owner._reverse = std::make_shared<WGButton>(ui::Rect(88, 2, 80, 20));
            owner._reverse->setButtonType(WGButton::Type::checkBox);
            owner._reverse->setTitle(QVLocalizedString(KWString("Reverse")).toUTF8());
            owner._pNibView->addSubview(owner._analyze);
            owner._pNibView->addSubview(owner._reverse);
        });
    }
}

// Reads the method at time zero, whatever the playhead's time. A behaviour of another type, or one
// with no method channel, answers false.
bool methodIsDominantMotion(QVBehavior* behavior)
{
    auto* tb = dynamic_cast<QVTrackerBehavior*>(behavior);
    return tb && tb->getMethodChannel() && tb->getMethodChannel()->getValueAsInt(kCMTimeZero) == 0;
}

} // namespace

// The first matching type decides. A null behaviour fails every cast and so gives null as well.
QVTracker* QVTrackerControlsCtrl::getTrackerWithBehavior(QVObjectManipulator* behavior)
{
    if (auto* tb = dynamic_cast<QVTrackerBehavior*>(behavior))
        return tb->getTrackerBase();
    if (auto* mmp = dynamic_cast<QVMatchMovePositionBehavior*>(behavior))
        return mmp->getOwnTracker();
    if (auto* points = dynamic_cast<QVShapeTrackPointsBehavior*>(behavior))
        return points->getOwnTracker();
    return nullptr;
}

// Reads the tracker at once for its root folder, so it must not be null; the factory checks that
// first.
QVTrackerControlsCtrl::QVTrackerControlsCtrl(QVTracker* tracker, YNBuildContext* context)
    : QVViewController(tracker->getRootFolder(), context)
{
}

QVTrackerControlsCtrl::~QVTrackerControlsCtrl() = default;

std::unique_ptr<QVTrackerControlsCtrl> QVTrackerControlsCtrl::initWithTrackerBehavior(QVBehavior* behavior,
                                                                                    bool showReverse,
                                                                                    YNBuildContext* context)
{
    QVTracker* tracker = getTrackerWithBehavior(behavior);
    if (!tracker)
        return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<QVTrackerControlsCtrl> row(new QVTrackerControlsCtrl(tracker, context));
    row->_trackerBH = behavior;
    row->_showReverse = showReverse;
    row->_ignoreChanEnableState = true;
    registerAnalyzeNibs();
    const char* nib = context && context->isHUD() ? kHUDNib : kNib;
    // A load that succeeds but leaves no root view counts as a failure too, since the row needs
    // that view below.
    if (!ui::NibRegistry::load(nib, *row) || !row->_pNibView) {
        rt::Log::error("Unable to load QVTrackerAnalyzeButtonWithReverse nib");
        return nullptr;
    }
    row->setView(row->_pNibView);
    row->encloseViewInBox();
    // The actions keep the row's plain address, which stays the same when the returned unique_ptr
    // is moved.
    QVTrackerControlsCtrl* self = row.get();
    row->_analyze->setAction([self](WGButton&) { self->analyze(); });
    row->_reverse->setAction([self](WGButton&) { self->setReverse(); });
    if (!showReverse)
        row->_reverse->setHidden(true);
    row->_ignoreChanEnableState = true;
    return row;
}

bool QVTrackerControlsCtrl::isQuenvar() const { return methodIsDominantMotion(_trackerBH); }

void QVTrackerControlsCtrl::update()
{
    // The checkbox keeps its state when the direction does not apply or is not offered.
    if (isQuenvar() || !_showReverse)
        return;
    // The checkbox is the inverse of the tracker's flag: forward gives 0, backward gives 1.
    if (QVTracker* tracker = getTrackerWithBehavior(_trackerBH))
        _reverse->setState(tracker->isForward() ? 0 : 1);
}

void QVTrackerControlsCtrl::enable()
{
    _analyze->setEnabled(true);
    if (_showReverse)
        _reverse->setEnabled(true);
}

void QVTrackerControlsCtrl::disable()
{
    _analyze->setEnabled(false);
    if (_showReverse)
        _reverse->setEnabled(false);
}

void QVTrackerControlsCtrl::updateEnableState()
{
    // The factory sets this flag, so its rows skip the base class's rule and are simply enabled.
    if (!_ignoreChanEnableState) {
        QVViewController::updateEnableState();
        return;
    }
    enable();
}

void QVTrackerControlsCtrl::hide()
{
    _analyze->setHidden(true);
    if (_showReverse)
        _reverse->setHidden(true);
}

void QVTrackerControlsCtrl::show()
{
    _analyze->setHidden(false);
    // Reverse comes back only if it is meant to be shown; otherwise hiding and showing the row
    // would undo setShowReverse(false).
    if (_showReverse)
        _reverse->setHidden(false);
}

void QVTrackerControlsCtrl::setShowReverse(bool show)
{
    _reverse->setHidden(!show);
    _showReverse = show;
}

void QVTrackerControlsCtrl::analyze()
{
    QVTracker* tracker = getTrackerWithBehavior(_trackerBH);
    if (!tracker)
        return;
    RBPMRSimpleTimer timer{};
    RBPMRSimpleTimerStart(&timer);
    // The undo entry is made before the session begins, so it comes ahead of the changes the
    // session makes.
    _trackerBH->addToUndo(QVLocalizedString(KWString("Undo Tracker Analyze")), 0);
    QVViewCtlrDelegate* d = delegate();
    // The session starts at the delegate's current time for the behaviour's root channel, or at
    // zero without a delegate.
    const CMTime now = d ? d->currentTimeForChannel(_trackerBH->getRootChannel()) : kCMTimeZero;
    tracker->beginTrackingSession(now);
    RBPMRSimpleTimerStopAndReportElapsedTime(&timer, "Analysis", "Analyze", "Analyze", 1.0);
}

void QVTrackerControlsCtrl::setReverse()
{
    // The direction is left alone here, but the notification still goes out.
    if (isQuenvar() || !_showReverse) {
        postNotification(0xC);
        return;
    }
    QVTracker* tracker = getTrackerWithBehavior(_trackerBH);
    if (!tracker)
        return;
    // The direction follows the checkbox's state and is not flipped from its old value: 1 sets the
    // tracker backward, anything else forward.
    const int state = _reverse->state();
    auto* scene = dynamic_cast<QVScene*>(_trackerBH->getScene());
    // The capture is opened before setForward and closed after it, so the change falls inside the
    // named undo step. Without a scene the direction is still set, with no capture.
    if (scene)
        scene->startCaptureModifiedChannels(
            QVLocalizedString(KWString(state == 1 ? "Undo Tracker Set Reverse" : "Undo Tracker Set Forward")));
    tracker->setForward(state != 1);
    if (scene)
        scene->endCaptureModifiedChannels();
    postNotification(0xC);
}

void QVTrackerControlsCtrl::postNotification(std::uint32_t flags)
{
    // Stored before the base class posts, so lastPosted() is already up to date for code that runs
    // during the post.
    _lastPosted = flags;
    QVViewController::postNotification(flags);
}
