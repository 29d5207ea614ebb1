/*
 * Keeps two trackers side by side under one method folder and lets an enum channel decide which
 * one is active. The constructors build or find only the folder and the enum; both tracker
 * pointers stay null until createTrackers or createTrackersAndCopy runs, which is why flag
 * updates, assignment, removal and undo test them first. The enum's value at time zero then steers
 * which folder is shown, which tracker getTrackerBase returns and which one has its time reset on
 * undo.
 */
#include "QVTrackerBehavior.h"

#include "QVQuenvarTracker.h"
#include "QVTracewiseTracker.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelBehaviorRoot.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFolder_Factory.h>

#include <typeinfo>

namespace {

constexpr std::uint64_t kTrackerBehaviorHidden = 0x2;
constexpr std::uint64_t kMethodFolderFlags = 0x2000000;

} // namespace

QVTrackerBehavior::QVTrackerBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVChannelBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _methodFolder = new QVChannelFolder(QVChannelFolder_Factory::getInstance(),
                                        QVLocalizedString("Tracker Behavior Method Root"), root, kMethodFolderID,
                                        kMethodFolderFlags);
    _methodFolder->setFoldFlag(4);
    _methodFolder->saveStateAsDefault();
    _method = new QVChannelEnum(0, QVLocalizedString("Tracker Parameter Method"),
                                QVLocalizedString("Tracker Behavior Method"), root, kMethodID, 0);
}

QVTrackerBehavior::QVTrackerBehavior(const QVTrackerBehavior& other, std::uint32_t copyFlags)
    : QVChannelBehavior(other, copyFlags)
{
    // The root's copy brought clones of both channels and of the trackers'
    // folders; the trackers are made again as copies of the other's.
    QVChannelFolder* root = getRootChannel();
    _methodFolder = dynamic_cast<QVChannelFolder*>(root->getChildWithID(kMethodFolderID));
    _method = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kMethodID));
    // Empties the cloned folder so that IDs 202 and 203 are free for the root folders the new
    // trackers create. The loop ends only because deleting a child also takes it out of this list.
    if (_methodFolder)
        while (!_methodFolder->getChildren().empty())
            delete _methodFolder->getChildren().back();
    if (_methodFolder && other._methodFolder)
        _methodFolder->assign(other._methodFolder);
    if (_method && other._method)
        _method->assign(other._method);
}

QVTrackerBehavior::~QVTrackerBehavior()
{
    // The trackers go here, before the base destructor runs, because their root folders live in
    // the method folder under the base's root channel.
    delete _tracewise;
    _tracewise = nullptr;
    delete _quenvar;
    _quenvar = nullptr;
}

QVTrackerBehavior& QVTrackerBehavior::operator=(const QVBehavior& other)
{
    QVChannelBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVTrackerBehavior&>(other);
    if (this == &source)
        return *this;
    _methodFolder->assign(source._methodFolder);
    _method->assign(source._method);
    // Copied only where both sides have the tracker, so assignment creates and deletes none. The
    // cast to QVTracker selects the virtual operator= taking a QVTracker, not an overload of the
    // concrete class.
    if (_quenvar && source._quenvar)
        static_cast<QVTracker&>(*_quenvar) = *source._quenvar;
    if (_tracewise && source._tracewise)
        *static_cast<QVTracker*>(_tracewise) = *source._tracewise;
    return *this;
}

// Overwrites both pointers without deleting, so it may run only once per behaviour.
void QVTrackerBehavior::makeTrackers(int kind)
{
    _tracewise = new QVTracewiseTracker(_methodFolder, 0, kTracewiseRootID, kind);
    _quenvar = new QVQuenvarTracker(_methodFolder, 0, kQuenvarRootID, kind);
}

void QVTrackerBehavior::createTrackers(int kind)
{
    makeTrackers(kind);
    // Only a starting state: updateTrackerFlags sets both folders' flags again from the method, so
    // with method 0 this one is cleared at once.
    _quenvar->getRootFolder()->setFlag(kTrackerBehaviorHidden);
    updateTrackerFlags();
}

void QVTrackerBehavior::createTrackersAndCopy(int kind, const QVTrackerBehavior& other)
{
    makeTrackers(kind);
    if (other._tracewise)
        *static_cast<QVTracker*>(_tracewise) = *other._tracewise;
    if (other._quenvar)
        static_cast<QVTracker&>(*_quenvar) = *other._quenvar;
    updateTrackerFlags();
}

// Null until the trackers have been created. The method is read at time zero, so one choice holds
// for the whole timeline.
QVTracker* QVTrackerBehavior::getTrackerBase() const
{
    if (_method && _method->getValueAsInt(kCMTimeZero) == 0)
        return _quenvar;
    return _tracewise;
}

QVClassicTracker* QVTrackerBehavior::getAssociatedTracker() { return _tracewise; }

void QVTrackerBehavior::updateTrackerFlags()
{
    if (!_tracewise || !_quenvar)
        return;
    const bool tracewise = _method->getValueAsInt(kCMTimeZero) == 1;
    QVChannelFolder* shown = tracewise ? _tracewise->getRootFolder() : _quenvar->getRootFolder();
    QVChannelFolder* hidden = tracewise ? _quenvar->getRootFolder() : _tracewise->getRootFolder();
    hidden->setFlag(kTrackerBehaviorHidden);
    shown->resetFlag(kTrackerBehaviorHidden, true);
    // The inactive tracker refreshes its channels too, so they are up to date when the method
    // changes.
    _quenvar->updateChannelFlags();
    _tracewise->updateChannelFlags();
}

bool QVTrackerBehavior::canRemoveTracks() { return false; }

void QVTrackerBehavior::willRemove()
{
    // Only the cleanup runs here; the trackers themselves live on until the destructor.
    if (_tracewise)
        _tracewise->cleanup();
    if (_quenvar)
        _quenvar->cleanup();
    QVChannelBehavior::willRemove();
}

void QVTrackerBehavior::willUndoLastChange()
{
    QVChannelBehavior::willUndoLastChange();
    if (!_tracewise || !_quenvar)
        return;
    if (_method->getValueAsInt(kCMTimeZero) != 0) {
        // Tracewise goes to the frame its analysis-frame channel holds for the current time;
        // Quenvar, below, goes back to the start of its range.
        const CMTime now = getRootChannel()->getCurrentTime(true);
        _tracewise->setTrackerCurrentTime(_tracewise->getAnalysisTime(now));
    } else {
        _quenvar->setTrackerCurrentTime(_quenvar->getTrackerTimeRange().start);
    }
}
