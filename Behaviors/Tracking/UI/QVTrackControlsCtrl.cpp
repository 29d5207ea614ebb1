/*
 * Builds a row with an add and a delete button for the tracks of a point tracker and carries out
 * their clicks. initWithTracker registers the builder that makes the views, loads it into a new
 * row and connects the buttons. Both buttons lead to change, which records an undo step, edits the
 * tracker under its mutex and then posts a notification. The tracker and the behaviour are held as
 * plain pointers, and either may be null.
 */
#include "QVTrackControlsCtrl.h"

#include <Behaviors/Tracking/QVClassicTracker.h>
#include <Behaviors/Tracking/QVTrackerBehavior.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelFolder.h>
#include <runtime/Log.h>
#include <ui/NibRegistry.h>
#include <ui/View.h>
#include <widgetry/WGButton.h>

#include <mutex>

namespace {

YNBuildContext* trackButtonsContext()
{
    // Created on the first call and kept until the process ends, so the rows share one context and
    // none of them has to free it.
    static YNBuildContext* const context = new YNBuildContext(false, KWString(QVTalvexBundleID()));
    return context;
}

void registerTrackButtonsNib()
{
    if (ui::NibRegistry::contains(QVTrackControlsCtrl::kNib))
        return;
    ui::NibRegistry::registerBuilder<QVTrackControlsCtrl>(QVTrackControlsCtrl::kNib, [](QVTrackControlsCtrl& owner) {
        owner._pNibView = std::make_shared<ui::View>(ui::Rect(0, 0, 170, 24));
        owner._add = std::make_shared<WGButton>(ui::Rect(0, 2, 80, 20));
        owner._add->setTitle(QVLocalizedString(KWString("Tracker Add Track Button")).toUTF8());
        owner._delete = std::make_shared<WGButton>(ui::Rect(88, 2, 80, 20));
        owner._delete->setTitle(QVLocalizedString(KWString("Tracker Delete Track Button")).toUTF8());
        // The empty frame lets the view exist without taking room in the row.
        owner._name = std::make_shared<ui::View>(ui::Rect(0, 0, 0, 0));
        owner._pNibView->addSubview(owner._add);
        owner._pNibView->addSubview(owner._delete);
        owner._pNibView->addSubview(owner._name);
    });
}

} // namespace

QVTrackControlsCtrl::QVTrackControlsCtrl(QVClassicTracker* tracker, QVTrackerBehavior* behavior)
    : QVViewController(tracker ? tracker->getRootFolder() : nullptr, trackButtonsContext()),
      _tracker(tracker),
      _behavior(behavior)
{
}

QVTrackControlsCtrl::~QVTrackControlsCtrl() = default;

std::unique_ptr<QVTrackControlsCtrl> QVTrackControlsCtrl::initWithTracker(QVClassicTracker* tracker,
                                                                        QVTrackerBehavior* behavior)
{
    std::unique_ptr<QVTrackControlsCtrl> row(new QVTrackControlsCtrl(tracker, behavior));
    registerTrackButtonsNib();
    if (!ui::NibRegistry::load(kNib, *row) || !row->_pNibView) {
        rt::Log::error("Unable to load QVTrackButtons nib");
        return nullptr;
    }
    row->setView(row->_pNibView);
    row->encloseViewInBox();
    // The row's address stays the same when the unique_ptr passes to the caller, so the actions
    // can capture it; a reference to the local row would dangle.
    QVTrackControlsCtrl* self = row.get();
    row->_add->setAction([self](WGButton&) { self->addTrack(); });
    row->_delete->setAction([self](WGButton&) { self->deleteTrack(); });
    return row;
}

void QVTrackControlsCtrl::update()
{
    // Only the add button follows the tracker here; the delete button keeps its state.
    if (_tracker)
        _add->setEnabled(_tracker->canAddTracks());
}

void QVTrackControlsCtrl::enable()
{
    _add->setEnabled(true);
    _delete->setEnabled(true);
}

void QVTrackControlsCtrl::disable()
{
    _add->setEnabled(false);
    _delete->setEnabled(false);
}

void QVTrackControlsCtrl::change(bool add)
{
    abort();
    // Recorded before the edit, while the tracker still holds its old tracks.
    if (_behavior)
        _behavior->addToUndo(QVLocalizedString(KWString(add ? "Undo Add Track" : "Undo Delete Track")), 0);
    // The lock covers the edit alone and ends with this block, so whatever runs from the flag
    // update or the notification does not find this thread still holding the mutex.
    if (_tracker) {
        std::lock_guard<KWMutex> lock(_tracker->getMutex());
        if (add)
            _tracker->addTrack();
        else
            _tracker->removeSelectedTracks();
    }
    if (_behavior)
        _behavior->updateTrackerFlags();
    postNotification(0x8000C);
}

void QVTrackControlsCtrl::addTrack() { change(true); }
void QVTrackControlsCtrl::deleteTrack() { change(false); }

void QVTrackControlsCtrl::postNotification(std::uint32_t flags)
{
    // Stored before forwarding, so a receiver reading lastPosted during the call sees this value.
    _lastPosted = flags;
    QVViewController::postNotification(flags);
}
