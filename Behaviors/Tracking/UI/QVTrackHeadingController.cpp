/*
 * Builds the heading row of one track, found by its index in the tracker, and handles its remove
 * and reset buttons. The constructor resolves the index to the track's folder for the base class,
 * loads the remove button through the nib registry and adds the reset button in code. removeTrack
 * looks the track up by index again, while resetChannel uses the row's channel; both post a
 * notification at the end.
 */
#include "QVTrackHeadingController.h"

#include <Behaviors/Tracking/QVChannelTrackFolder.h>
#include <Behaviors/Tracking/QVClassicTracker.h>
#include <Behaviors/Tracking/QVTrack.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>

#include <paneline/QVChanFolderController.h>
#include <paramlink/QVChannelFolder.h>
#include <runtime/Log.h>
#include <ui/NibRegistry.h>
#include <ui/View.h>
#include <widgetry/WGButton.h>

#include <limits>

namespace {

QVChannelBase* headingTrackFolder(QVClassicTracker* tracker, std::uint32_t index)
{
    // An index past the end gives a row without a channel instead of a failure: with 2 tracks,
    // index 2 returns null.
    if (!tracker || int(index) >= tracker->getNumberOfTracks())
        return nullptr;
    QVTrack* track = tracker->getTrack(int(index));
    return track ? static_cast<QVChannelBase*>(track->getFolder()) : nullptr;
}

void registerTrackHeadingNib()
{
    if (ui::NibRegistry::contains(QVTrackHeadingController::kNib))
        return;
    ui::NibRegistry::registerBuilder<QVTrackHeadingController>(
        QVTrackHeadingController::kNib, [](QVTrackHeadingController& owner) {
            owner._pNibView = std::make_shared<ui::View>(ui::Rect(0, 0, 170, 23));
            owner._pRemoveButton = std::make_shared<WGButton>(ui::Rect(0, 2, 60, 19));
            owner._pRemoveButton->setTitle(QVLocalizedString(KWString("Tracker Remove Track Button")).toUTF8());
            owner._pNibView->addSubview(owner._pRemoveButton);
        });
}

} // namespace

QVTrackHeadingController::QVTrackHeadingController(QVClassicTracker* tracker, std::uint32_t trackIndex,
                                                   bool withRemoveButton, YNBuildContext* context)
    : QVViewController(headingTrackFolder(tracker, trackIndex), context), _trackIndex(trackIndex), _pTracker(tracker)
{
    registerTrackHeadingNib();
    if (ui::NibRegistry::load(kNib, *this) && _pNibView) {
        setView(_pNibView);
        encloseViewInBox();
        setMinWidth(150);
        _pRemoveButton->setAction([this](WGButton&) { removeTrack(); });
        // Hidden and not dropped, so removeButton still returns a button.
        if (!withRemoveButton)
            _pRemoveButton->setHidden(true);
    } else {
        rt::Log::error("Unable to load nib");
    }
    // In a view 170 points wide the button starts at 170 - 18 = 152. Without a view the width
    // counts as 0, and the button is made but added to nothing.
    const double width = view() ? view()->frame().width() : 0.0;
    _pResetButton = std::make_shared<WGButton>(ui::Rect(width - kResetButtonWidth, 2, kResetButtonWidth, 19));
    _pResetButton->setAction([this](WGButton&) { resetChannel(); });
    if (view())
        view()->addSubview(_pResetButton);
    QVChanFolderController::initResetButton(*_pResetButton);
}

QVTrackHeadingController::~QVTrackHeadingController()
{
    // Both actions capture this, and the buttons are shared, so they are cleared in case a button
    // outlives the row.
    if (_pResetButton)
        _pResetButton->setAction(nullptr);
    if (_pRemoveButton)
        _pRemoveButton->setAction(nullptr);
}

// The largest float, not the largest double, stays finite when a caller narrows it to float.
double QVTrackHeadingController::suggestedMaxParamWidth() const { return std::numeric_limits<float>::max(); }

void QVTrackHeadingController::layoutResetButton()
{
    if (!view() || !_pResetButton)
        return;
    const double width = view()->frame().width();
    _pResetButton->setFrame(ui::Rect(width - kResetButtonWidth, 2, kResetButtonWidth, 19));
}

void QVTrackHeadingController::resizeColumnsLabelWidth(double labelWidth, double paramWidth)
{
    // The base class goes first, because the button is placed from the width the view has
    // afterwards.
    QVViewController::resizeColumnsLabelWidth(labelWidth, paramWidth);
    layoutResetButton();
}

void QVTrackHeadingController::removeTrack()
{
    QVObjectManipulator* owner =
        _pTracker && _pTracker->getRootFolder() ? _pTracker->getRootFolder()->getObjectManipulator() : nullptr;
    // Tracks may have been removed since the row was built, so the index is checked again before
    // use.
    if (_pTracker && int(_trackIndex) < _pTracker->getNumberOfTracks()) {
        // The undo step has to be recorded while the track still exists.
        if (owner)
            owner->addToUndo(QVLocalizedString(KWString("Undo Delete Track")), 0);
        _pTracker->removeTrack(_pTracker->getTrack(int(_trackIndex)));
    }
    postNotification(0x80008);
}

void QVTrackHeadingController::resetChannel()
{
    if (QVChannelBase* folder = channel())
        folder->resetToDefault();
    postNotification(0x8);
}

void QVTrackHeadingController::postNotification(std::uint32_t flags)
{
    _lastPosted = flags;
    QVViewController::postNotification(flags);
}
