/*
 * Runs a point tracker over a clip: it owns a list of tracks and the channels that hold the
 * settings, and turns solved points into keyframes. A session starts in beginTrackingSession();
 * track() then handles one frame per call, checks it with validateTracker() and shouldTrack(), and
 * takes each active track through solveTrack() and update(). A track's status steers this flow: 0
 * keeps it running, other values make track() skip it. Result keys are stored relative to the root
 * folder's time offset, so the methods that write them subtract it first. The remaining code edits
 * tracks by hand, cuts out bitmaps and finds hint points.
 */
#include "QVClassicTracker.h"

#include "QVChannelTrackFolder.h"
#include "QVTrack.h"
#include "QVTrackerAppSpecific.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include "detail/QVTrackingSupport.h"

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorGamut.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWDSP.h>
#include <kernwell/KWHashWriteStream.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelColor.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelRef.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVKeyframe.h>

#include <algorithm>
#include <limits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <typeinfo>

QVClassicTrackerInterface::~QVClassicTrackerInterface() = default;

namespace {

bool trackerHasKeys(const QVChannel& channel) { return channel.getNumberOfKeyframes() != 0; }

// Z is left out, so a position with keys on Z alone counts as having none.
bool trackerHasAnyKey(const QVChannelPosition3D& p)
{
    return trackerHasKeys(p.getX()) || trackerHasKeys(p.getY());
}

} // namespace

// --- Construction ----------------------------------------------------------------------------

QVClassicTracker::QVClassicTracker(QVChannelFolder* parent, int noGlue, std::uint32_t rootID, int kind)
    : QVTracker(parent, noGlue, rootID), _mutex(std::make_unique<KWMutex>(true))
{
    makeChannels();
    // The kind is stored as default and as initial value before the tracks are made, since the set
    // of starting tracks is chosen from getKind().
    getTypeChannel()->setDefaultValue(kind);
    getTypeChannel()->setInitialValue(kind);
    makeDefaultTracks(getKind());
}

// The copy constructor builds the same set of channels without calling this, operator= assigns
// them one by one, and the destructor deletes them. A channel added here has to be added in those
// three places as well.
void QVClassicTracker::makeChannels()
{
    QVChannelFolder* root = getRootFolder();
    _globalReference = new QVChannelEnum(0, QVLocalizedString("Tracker Parameter Global Reference Behavior"),
                                         QVLocalizedString("Tracker Module Global Reference Behavior"), root,
                                         kGlobalReferenceBehaviorID, 0);
    _direction = new QVChannelBool(true, QVLocalizedString("Tracker Module Direction"), root, kDirectionID, 0x2);
    _offset = new QVChannelBool(false, QVLocalizedString("Tracker Module Offset"), root, kOffsetID, 0x10000);
    // Made before the zoom channels, which take this folder as their parent.
    _display = new QVChannelFolder(QVChannelFolder_Factory::getInstance(),
                                   QVLocalizedString("Tracker Module Display Heading"), root, kDisplayFolderID,
                                   0x10000);
    _autoZoom = new QVChannelEnum(2, QVLocalizedString("Tracker Parameter Auto Zoom"),
                                  QVLocalizedString("Tracker Module Auto Zoom"), _display, kAutoZoomID, 0);
    _autoZoomMode = new QVChannelEnum(0, QVLocalizedString("Tracker Parameter Auto Zoom Mode"),
                                      QVLocalizedString("Tracker Module Auto Zoom Mode"), _display, kAutoZoomModeID, 0);
    _autoZoomFrameOffset = new QVChannelUint32(3, QVLocalizedString("Tracker Module Autozoom Frame Offset"),
                                               _display, kAutoZoomFrameOffsetID, 0);
    _display->setFoldFlag(4);
    // Saved after the fold flag is set, so that the flag belongs to the default state.
    _display->saveStateAsDefault();
    _autoZoomFrameOffset->setKeyframable(false);
    _autoZoomFrameOffset->setSliderMax(10);
    _numberOfHints =
        new QVChannelUint32(50, QVLocalizedString("Tracker Module Number Of Hints"), root, kNumberOfHintsID, 0x2);
    _hintRadius = new QVChannelUint32(5, QVLocalizedString("Tracker Module Hint Radius"), root, kHintRadiusID, 0x2);
}

// Kind 0 starts with one track, kind 1 with six named ones, and kind 2 or an unknown kind with
// none. Kinds 0 and 2 also put flag 0x2 on the source channel and save that as its default state.
void QVClassicTracker::makeDefaultTracks(int kind)
{
    switch (kind) {
    case 0:
        appendNewTrack();
        getSourceChannel()->setFlag(0x2);
        getSourceChannel()->saveStateAsDefault();
        break;
    case 1: {
        static const char* const names[] = {"Track Anchor Point", "Track Rotation-Scale", "Channel Top Left",
                                            "Channel Top Right",  "Channel Bottom Right", "Channel Bottom Left"};
        for (int i = 0; i < 6; ++i) {
            QVTrack* track = appendNewTrack();
            setTrackName(track, QVLocalizedString(names[i]));
            if (i == 1)
                enableTrack(track, false);
            // Flag 0x2 on a track's folder makes takesPart() false. With the second track disabled
            // above and the last four flagged here, a new tracker of kind 1 begins with just its
            // first track taking part in sessions.
            if (i >= 2) {
                track->getFolder()->setFlag(0x2);
                track->getFolder()->saveStateAsDefault();
            }
        }
        break;
    }
    case 2:
        getSourceChannel()->setFlag(0x2);
        getSourceChannel()->saveStateAsDefault();
        break;
    default:
        break;
    }
}

QVClassicTracker::QVClassicTracker(const QVClassicTracker& other, QVChannelFolder* parent)
    : QVTracker(other, parent), _mutex(std::make_unique<KWMutex>(true))
{
    // The new channels hang under this tracker's own root, and the zoom channels under its own
    // _display, so nothing in the copy points at a parent owned by the other tracker.
    QVChannelFolder* root = getRootFolder();
    _globalReference = new QVChannelEnum(*other._globalReference, root);
    _direction = new QVChannelBool(*other._direction, root);
    _offset = new QVChannelBool(*other._offset, root);
    _display = new QVChannelFolder(*other._display, root, false);
    _autoZoom = new QVChannelEnum(*other._autoZoom, _display);
    _autoZoomMode = new QVChannelEnum(*other._autoZoomMode, _display);
    _autoZoomFrameOffset = new QVChannelUint32(*other._autoZoomFrameOffset, _display);
    _numberOfHints = new QVChannelUint32(*other._numberOfHints, root);
    _hintRadius = new QVChannelUint32(*other._hintRadius, root);
    _globalReference->assign(other._globalReference);
    _direction->assign(other._direction);
    _offset->assign(other._offset);
    _display->assign(other._display);
    _autoZoom->assign(other._autoZoom);
    _autoZoomMode->assign(other._autoZoomMode);
    _autoZoomFrameOffset->assign(other._autoZoomFrameOffset);
    _numberOfHints->assign(other._numberOfHints);
    _hintRadius->assign(other._hintRadius);
    for (QVTrack* source : other._tracks) {
        // Each track is created with the ID of its source, gaps included: IDs 1 and 4 stay 1 and
        // 4. operator= differs here, since it goes through addTrack(), which picks the IDs itself.
        auto* track = new QVTrack(*this, source->getTrackID());
        *track = *source;
        _tracks.push_back(track);
    }
}

QVClassicTracker::~QVClassicTracker()
{
    // Derived trackers have removed their library entries already; the
    // list goes without the virtual table here.
    while (!_tracks.empty()) {
        // The track leaves the list and its folder leaves the root before the delete, so neither
        // is left holding a pointer to freed memory.
        QVTrack* track = _tracks.back();
        _tracks.pop_back();
        getRootFolder()->removeDescendant(track->getFolder());
        delete track;
    }
    // Deleted in reverse order of creation, which frees the three zoom channels before the
    // _display folder that is their parent.
    delete _hintRadius;
    delete _numberOfHints;
    delete _autoZoomFrameOffset;
    delete _autoZoomMode;
    delete _autoZoom;
    delete _display;
    delete _offset;
    delete _direction;
    delete _globalReference;
}

QVTracker& QVClassicTracker::operator=(const QVTracker& other)
{
    // The cast is to a reference, so a tracker of another class throws std::bad_cast before
    // anything in this one has changed.
    const auto& source = dynamic_cast<const QVClassicTracker&>(other);
    return operator=(source);
}

QVClassicTracker& QVClassicTracker::operator=(const QVClassicTracker& other)
{
    // Without this test, self-assignment would delete the tracks below and then find none left to
    // copy.
    if (this == &other)
        return *this;
    QVTracker::operator=(other);
    _globalReference->assign(other._globalReference);
    _direction->assign(other._direction);
    _offset->assign(other._offset);
    _display->assign(other._display);
    _autoZoom->assign(other._autoZoom);
    _autoZoomMode->assign(other._autoZoomMode);
    _autoZoomFrameOffset->assign(other._autoZoomFrameOffset);
    _numberOfHints->assign(other._numberOfHints);
    _hintRadius->assign(other._hintRadius);
    // Runs from the back because removing an entry shifts the ones after it; the indices still to
    // be visited stay valid.
    for (int i = getNumberOfTracks() - 1; i >= 0; --i)
        removeTrack(getTrack(i));
    for (QVTrack* source : other._tracks) {
        // The list is empty by now, so new tracks are numbered from 1 upwards as they are created,
        // whatever IDs the sources have.
        QVTrack* track = addTrack();
        *track = *source;
    }
    return *this;
}

void QVClassicTracker::updateChannelFlags() { QVTracker::updateChannelFlags(); }

void QVClassicTracker::setForward(bool forward) { _direction->setValue(kCMTimeZero, forward ? 1.0 : 0.0); }

bool QVClassicTracker::isForward() const { return _direction->getValueAsInt(kCMTimeZero) != 0; }

// --- Track list --------------------------------------------------------------------------------

std::int32_t QVClassicTracker::getLastTrackID() const { return _tracks.empty() ? 0 : _tracks.back()->getTrackID(); }

// The new ID is one above that of the last track in the list: 1 for an empty list, 7 when the last
// track has ID 6. The lock covers both the choice of ID and the push, so two threads calling this
// cannot pick the same number.
QVTrack* QVClassicTracker::appendNewTrack()
{
    std::lock_guard<KWMutex> lock(*_mutex);
    auto* track = new QVTrack(*this, getLastTrackID() + 1);
    _tracks.push_back(track);
    return track;
}

// Recreates a track while a document is read. The channel ID is kFolderBaseID plus the track ID,
// so the subtraction gives the track ID back. Tracks have to arrive in rising order: after track
// 3, IDs up to 3 are refused with null and 5 is accepted.
QVChannelBase* QVClassicTracker::makeChildForReading(std::uint32_t id)
{
    // Worked out in 64 bits, so an ID below the base becomes a negative number and is refused,
    // where unsigned arithmetic would wrap to a huge one.
    const std::int64_t trackID = std::int64_t(id) - std::int64_t(QVTrack::kFolderBaseID);
    if (trackID <= getLastTrackID() || trackID > std::numeric_limits<std::int32_t>::max())
        return nullptr;
    // Appended through the derived tracker, which keeps its own entries.
    QVTrack* track = insertTrack(getNumberOfTracks(), new QVTrack(*this, std::int32_t(trackID)));
    // Status 6 is what removeInvalidTracks() looks for, so a track that still has it when that
    // runs is deleted.
    setTrackState(track, 6);
    return track->getFolder();
}

// Announces the change on the root folder first. The constructor's default tracks call
// appendNewTrack() directly and so skip that notice.
QVTrack* QVClassicTracker::addTrack()
{
    getRootFolder()->willBeModified(1);
    return appendNewTrack();
}

QVTrack* QVClassicTracker::insertTrack(QVTrack* before, QVTrack* track)
{
    getRootFolder()->willBeModified(1);
    if (!track)
        track = new QVTrack(*this, getLastTrackID() + 1);
    std::lock_guard<KWMutex> lock(*_mutex);
    auto it = std::find(_tracks.begin(), _tracks.end(), before);
    if (it == _tracks.end())
        return track;
    // The folder order under the root follows the list order, so both insertions use the same
    // neighbour and have to be changed together.
    getRootFolder()->insertDescendantBefore(track->getFolder(), before->getFolder());
    _tracks.insert(it, track);
    return track;
}

// An index outside the list, negative ones included, means the end: with three tracks, 3 and -1
// both append. A null track asks for a new one with the next ID.
QVTrack* QVClassicTracker::insertTrack(int index, QVTrack* track)
{
    getRootFolder()->willBeModified(1);
    if (!track)
        track = new QVTrack(*this, getLastTrackID() + 1);
    std::lock_guard<KWMutex> lock(*_mutex);
    if (index >= 0 && index < getNumberOfTracks()) {
        getRootFolder()->insertDescendantBefore(track->getFolder(), _tracks[std::size_t(index)]->getFolder());
        _tracks.insert(_tracks.begin() + index, track);
    } else {
        _tracks.push_back(track);
    }
    return track;
}

// Deletes the track, so the caller's pointer is dead afterwards. A pointer that is not in the
// list, null included, is ignored without a change notice.
void QVClassicTracker::removeTrack(QVTrack* track)
{
    std::lock_guard<KWMutex> lock(*_mutex);
    auto it = std::find(_tracks.begin(), _tracks.end(), track);
    if (it == _tracks.end())
        return;
    getRootFolder()->willBeModified(1);
    getRootFolder()->removeDescendant(track->getFolder());
    _tracks.erase(it);
    delete track;
}

void QVClassicTracker::removeTrack(int index)
{
    // The qualified call runs this class's own removal even where a derived class overrides it. An
    // index out of range does nothing.
    if (index >= 0 && index < getNumberOfTracks())
        QVClassicTracker::removeTrack(_tracks[std::size_t(index)]);
}

void QVClassicTracker::removeSelectedTracks()
{
    // getSelectedTracks() returns a separate vector, so the loop is not disturbed when
    // removeTrack() shrinks _tracks.
    for (QVTrack* track : getSelectedTracks())
        removeTrack(track);
}

void QVClassicTracker::removeAllTracks()
{
    // Ends only because removeTrack() takes the entry off the list; an override that left it there
    // would make this loop run forever.
    while (!_tracks.empty())
        removeTrack(_tracks.back());
}

void QVClassicTracker::removeInvalidTracks()
{
    // Collected first and removed afterwards, since erasing from _tracks while iterating over it
    // would invalidate the loop's iterator.
    std::vector<QVTrack*> invalid;
    for (QVTrack* track : _tracks)
        if (track->getStatus() == 6)
            invalid.push_back(track);
    for (QVTrack* track : invalid)
        removeTrack(track);
}

// Kind 2 is limited to two tracks; the other kinds have no limit. This is just a query: addTrack()
// and insertTrack() do not consult it.
bool QVClassicTracker::canAddTracks() const { return !(getKind() == 2 && getNumberOfTracks() >= 2); }

int QVClassicTracker::getNumberOfTracks() const { return int(_tracks.size()); }

QVTrack* QVClassicTracker::getTrack(int index) const
{
    return index >= 0 && index < getNumberOfTracks() ? _tracks[std::size_t(index)] : nullptr;
}

int QVClassicTracker::getTrackIndex(const QVTrack* track) const
{
    auto it = std::find(_tracks.begin(), _tracks.end(), track);
    return it == _tracks.end() ? -1 : int(it - _tracks.begin());
}

std::vector<QVTrack*> QVClassicTracker::getSelectedTracks() const
{
    std::vector<QVTrack*> selected;
    for (QVTrack* track : _tracks)
        if (isTrackSelected(track))
            selected.push_back(track);
    return selected;
}

// --- Per-track operations ----------------------------------------------------------------------

void QVClassicTracker::setTrackName(QVTrack* track, const KWString& name) { track->getFolder()->setName(name, false); }

KWString QVClassicTracker::getTrackName(QVTrack* track) const { return track->getFolder()->getName(); }

void QVClassicTracker::enableTrack(QVTrack* track, bool on) { track->getFolder()->enable(on, false); }

void QVClassicTracker::enableAllTracks(bool on)
{
    for (QVTrack* track : _tracks)
        enableTrack(track, on);
}

bool QVClassicTracker::isTrackEnabled(QVTrack* track) const { return track->getFolder()->isEnabled(false, true); }

// Selection is flag 0x1 on the track's folder. It is separate from the bits that setTrackFlag()
// keeps on the track itself, so the two cannot collide.
void QVClassicTracker::selectTrack(QVTrack* track, bool on)
{
    if (on)
        track->getFolder()->setFlag(0x1);
    else
        track->getFolder()->resetFlag(0x1, false);
}

void QVClassicTracker::selectAllTracks(bool on)
{
    for (QVTrack* track : _tracks)
        selectTrack(track, on);
}

bool QVClassicTracker::isTrackSelected(QVTrack* track) const { return track->getFolder()->testFlag(0x1); }

void QVClassicTracker::setTrackFlag(QVTrack* track, std::uint32_t bits) { track->flags() |= bits; }

void QVClassicTracker::resetTrackFlag(QVTrack* track, std::uint32_t bits) { track->flags() &= ~bits; }

std::uint32_t QVClassicTracker::getTrackFlags(QVTrack* track) const { return track->flags(); }

// Turns image coordinates, with the origin at the top left and y down, into tracker coordinates
// with the origin at the centre and y up. In a 640 by 480 image, (0, 0) becomes (-320, 240) and
// (330, 230) becomes (10, 10). Without _glue the bounds are empty, so x stays as it is and y just
// changes sign.
KWVector2<double> QVClassicTracker::imageToTracker(const CMTime& t, const KWVector2<double>& p) const
{
    const KWRect<double> bounds = _glue ? _glue->getImageBounds(t, getSourceChannel()) : KWRect<double>(0, 0, 0, 0);
    return {p.x - bounds.width / 2.0, bounds.height / 2.0 - p.y};
}

void QVClassicTracker::setTrackPosition(QVTrack* track, const CMTime& t, KWVector2<double>& p, bool convert,
                                        bool asDefault)
{
    // p is a reference: with convert set, the caller's own point is overwritten with tracker
    // coordinates. Passing the same variable again with convert set would convert it twice.
    if (convert)
        p = imageToTracker(t, p);
    track->patternPosition()->willBeModified(1);
    track->searchPosition()->willBeModified(1);
    track->setPatternPosition(t, p, asDefault);
    track->setSearchPosition(t, p, asDefault);
}

// Sets default values and no keys; the time matters just for the image bounds used in the
// conversion.
void QVClassicTracker::setTrackDefaultPosition(QVTrack* track, const CMTime& t, KWVector2<double>& p, bool convert)
{
    if (convert)
        p = imageToTracker(t, p);
    track->patternPosition()->setDefaultValue(p.x, p.y);
    track->searchPosition()->setDefaultValue(p.x, p.y);
}

KWVector2<double> QVClassicTracker::getTrackPosition(QVTrack* track, const CMTime& t) const
{
    return track->getPatternPosition(t);
}

KWVector2<double> QVClassicTracker::getTrackPatternPosition(QVTrack* track, const CMTime& t) const
{
    return track->getPatternPosition(t);
}

void QVClassicTracker::setTrackSearchPosition(QVTrack* track, const CMTime& t, const KWVector2<double>& p)
{
    track->setSearchPosition(t, p, false);
}

KWVector2<double> QVClassicTracker::getTrackSearchPosition(QVTrack* track, const CMTime& t) const
{
    return track->getSearchPosition(t);
}

KWRect<double> QVClassicTracker::getTrackPatternRect(QVTrack* track, const CMTime& t) const
{
    return track->getPatternRect(t);
}

void QVClassicTracker::setTrackPatternSize(QVTrack* track, const CMTime& t, std::int32_t size)
{
    track->patternSize()->setValue(t, double(size));
}

std::int32_t QVClassicTracker::getTrackPatternSize(QVTrack* track, const CMTime& t) const
{
    return track->patternSize()->getValueAsInt(t);
}

void QVClassicTracker::setTrackMotionVector(QVTrack* track, const CMTime& t, const KWVector2<double>& v)
{
    track->setMotionVector(t, v.x, v.y);
}

KWVector2<double> QVClassicTracker::getTrackMotionVector(QVTrack* track, const CMTime& t) const
{
    return track->getMotionVector(t);
}

KWRect<double> QVClassicTracker::getTrackSearchRect(QVTrack* track, const CMTime& t) const
{
    return track->getSearchAreaRect(t, false);
}

// The reference time is itself stored as a value in seconds, at time zero of its channel.
void QVClassicTracker::setTrackReferenceTime(QVTrack* track, const CMTime& t)
{
    track->referenceTime()->setValue(kCMTimeZero, qvtracking::seconds(t));
}

CMTime QVClassicTracker::getTrackReferenceTime(QVTrack* track) const
{
    // Rebuilt from seconds at a timescale of 0x40000, that is 262144 ticks per second. The result
    // can therefore differ by a rounding step from the time that was set.
    return CMTimeMakeWithSeconds(track->referenceTime()->getValueAsDouble(kCMTimeZero), 0x40000);
}

// Takes a percentage, while the getter returns a fraction: setting 70 reads back as 0.7. The
// failure tolerance pair works the same way.
void QVClassicTracker::setTrackReferenceTolerance(QVTrack* track, double percent)
{
    track->referenceTolerance()->setValue(kCMTimeZero, percent);
}

double QVClassicTracker::getTrackReferenceTolerance(QVTrack* track) const
{
    return track->referenceTolerance()->getValueAsDouble(kCMTimeZero) / 100.0;
}

void QVClassicTracker::setTrackFailureTolerance(QVTrack* track, double percent)
{
    track->failureTolerance()->setValue(kCMTimeZero, percent);
}

double QVClassicTracker::getTrackFailureTolerance(QVTrack* track) const
{
    return track->failureTolerance()->getValueAsDouble(kCMTimeZero) / 100.0;
}

void QVClassicTracker::setTrackReferenceBehavior(QVTrack* track, std::uint32_t behavior)
{
    track->referenceBehavior()->setValue(kCMTimeZero, double(behavior));
}

std::int32_t QVClassicTracker::getTrackReferenceBehavior(QVTrack* track) const
{
    return track->referenceBehavior()->getValueAsInt(kCMTimeZero);
}

void QVClassicTracker::setTrackFailureBehavior(QVTrack* track, std::uint32_t behavior)
{
    track->failureBehavior()->setValue(kCMTimeZero, double(behavior));
}

std::int32_t QVClassicTracker::getTrackFailureBehavior(QVTrack* track) const
{
    return track->failureBehavior()->getValueAsInt(kCMTimeZero);
}

void QVClassicTracker::setTrackColor(QVTrack* track, const KWColor& color)
{
    track->color()->setColor(kCMTimeZero, color);
}

KWColor QVClassicTracker::getTrackColor(QVTrack* track) const { return track->getColor(kCMTimeZero); }

void QVClassicTracker::setTrackState(QVTrack* track, std::uint32_t state) { track->setStatus(state); }

std::int32_t QVClassicTracker::getTrackState(QVTrack* track) const { return track->getStatus(); }

QVChannelPosition3D* QVClassicTracker::getTrackResultChan(QVTrack* track) const { return track->result(); }

QVChannelPosition3D* QVClassicTracker::getTrackResultOffsetChan(QVTrack* track) const
{
    return track->resultOffset();
}

QVChannelDouble* QVClassicTracker::getTrackResultScoreChan(QVTrack* track) const { return track->score(); }

QVChannelRef* QVClassicTracker::getTrackResultRef(QVTrack* track) const
{
    // Allocates a new reference on each call and keeps no pointer to it here.
    return new QVChannelRef(track->result()->getRef(false));
}

CMTime QVClassicTracker::getRootOffset() const { return getRootFolder()->getTimeOffset(); }

// Moves an existing result by hand. A track whose result has no key on X or Y keeps its result
// untouched, but p is still converted for the caller when convert is set.
void QVClassicTracker::setTrackResultPosition(QVTrack* track, const CMTime& t, KWVector2<double>& p, bool convert)
{
    if (convert)
        p = imageToTracker(t, p);
    const CMTime local = qvtracking::sub(t, getRootOffset());
    QVChannelPosition3D* result = track->result();
    QVChannelPosition3D* offset = track->resultOffset();
    if (trackerHasAnyKey(*result)) {
        result->willBeModified(1);
        // The old values are read before the keys are overwritten, as the offset below moves by
        // the difference.
        const double ox = result->getX().getCurveValue(local, true);
        const double oy = result->getY().getCurveValue(local, true);
        qvtracking::key(result->getX(), local, p.x);
        qvtracking::key(result->getY(), local, p.y);
        // The offset key on this frame moves by as much as the result did. If the result's x goes
        // from 10 to 14 and the offset's x was 3, it becomes 7. A frame without an offset key gets
        // none.
        if (offset->getX().hasKeypointAt(local)) {
            offset->willBeModified(1);
            qvtracking::key(offset->getX(), local, offset->getX().getCurveValue(local, true) + (p.x - ox));
            qvtracking::key(offset->getY(), local, offset->getY().getCurveValue(local, true) + (p.y - oy));
        }
    }
    // A score of 1 on this frame keeps getTrackFailPoint() from reporting it as a failure.
    if (trackerHasKeys(*track->score()))
        qvtracking::key(*track->score(), local, 1.0);
}

// The mirror image of setTrackResultPosition(): the offset is set and the result follows by the
// same amount. An offset key must already exist on this frame, otherwise both position channels
// stay as they are.
void QVClassicTracker::setTrackResultOffset(QVTrack* track, const CMTime& t, KWVector2<double>& p, bool convert)
{
    if (convert)
        p = imageToTracker(t, p);
    const CMTime local = qvtracking::sub(t, getRootOffset());
    QVChannelPosition3D* result = track->result();
    QVChannelPosition3D* offset = track->resultOffset();
    if (offset->getX().hasKeypointAt(local)) {
        offset->willBeModified(1);
        const double ox = offset->getX().getCurveValue(local, true);
        const double oy = offset->getY().getCurveValue(local, true);
        qvtracking::key(offset->getX(), local, p.x);
        qvtracking::key(offset->getY(), local, p.y);
        if (result->getX().hasKeypointAt(local)) {
            result->willBeModified(1);
            // Moves by the change from ox, which is why that was read before the offset's key was
            // written. An offset going from 3 to 5 takes a result of 10 to 12.
            qvtracking::key(result->getX(), local, result->getX().getCurveValue(local, true) + (p.x - ox));
            qvtracking::key(result->getY(), local, result->getY().getCurveValue(local, true) + (p.y - oy));
        }
    }
    if (trackerHasKeys(*track->score()))
        qvtracking::key(*track->score(), local, 1.0);
}

// --- Tracker-wide operations -------------------------------------------------------------------

void QVClassicTracker::setTrackerCurrentTime(const CMTime& t) { _currentTime = t; }

CMTime QVClassicTracker::getTrackerCurrentTime() const { return _currentTime; }

void QVClassicTracker::setTrackerSource(QVSceneNode* node) { QVTracker::setTrackerSource(node); }

QVSceneNode* QVClassicTracker::getTrackerSource() const { return QVTracker::getTrackerSource(); }

void QVClassicTracker::setTrackerReferenceBehavior(std::uint32_t behavior)
{
    _globalReference->setValue(kCMTimeZero, double(behavior));
}

std::int32_t QVClassicTracker::getTrackerReferenceBehavior() const
{
    return _globalReference->getValueAsInt(kCMTimeZero);
}

void QVClassicTracker::setTrackerAutozoom(std::uint32_t zoom) { _autoZoom->setValue(kCMTimeZero, double(zoom)); }

std::int32_t QVClassicTracker::getTrackerAutozoom() const { return _autoZoom->getValueAsInt(kCMTimeZero); }

void QVClassicTracker::setTrackerAutozoomTimeOffset(double frames)
{
    _autoZoomFrameOffset->setValue(kCMTimeZero, frames);
}

CMTime QVClassicTracker::getTrackerAutozoomTimeOffset() const
{
    return CMTimeMakeWithSeconds(_autoZoomFrameOffset->getValueAsDouble(kCMTimeZero), 0x40000);
}

void QVClassicTracker::setTrackerAutozoomMode(std::uint32_t mode)
{
    _autoZoomMode->setValue(kCMTimeZero, double(mode));
}

std::int32_t QVClassicTracker::getTrackerAutozoomMode() const { return _autoZoomMode->getValueAsInt(kCMTimeZero); }

// Covers the result and the result offset of each track, in list order. Reordering tracks can
// therefore change the hash, while a change to the tracker's settings channels does not enter it.
KWHash128 QVClassicTracker::getTrackerHash()
{
    KWHashWriteStream stream;
    stream.reset();
    for (QVTrack* track : _tracks)
        for (QVChannelPosition3D* channel : {track->result(), track->resultOffset()}) {
            channel->writeHeader(stream, false);
            channel->writeBody(stream, false, true, true);
            stream.endElement();
        }
    return stream.getHash();
}

KWVector2<double> QVClassicTracker::getScaleFromPoints(const KWVector2<double>& a, const KWVector2<double>& b,
                                                       const KWVector2<double>& c, const KWVector2<double>& d) const
{
    // A reference pair on one vertical or horizontal line has no extent on
    // that axis: its scale is 1 there rather than infinite.
    const double rx = b.x - a.x;
    const double ry = b.y - a.y;
    // With a = (0, 0), b = (10, 0), c = (0, 0) and d = (20, 5), the x scale is 20 / 10 = 2. The y
    // scale is 1, because the reference pair has no height.
    return {std::fabs(rx) < 1e-7 ? 1.0 : (d.x - c.x) / rx, std::fabs(ry) < 1e-7 ? 1.0 : (d.y - c.y) / ry};
}

double QVClassicTracker::getRotationFromPoints(const KWVector2<double>& a, const KWVector2<double>& b,
                                               const KWVector2<double>& c, const KWVector2<double>& d) const
{
    // Returned in radians and not wrapped: a line turning from -170 to 170 degrees gives 340
    // degrees, not -20. A result can thus lie anywhere between minus and plus one full turn.
    return std::atan2(d.y - c.y, d.x - c.x) - std::atan2(b.y - a.y, b.x - a.x);
}

// --- Session ------------------------------------------------------------------------------------

bool QVClassicTracker::takesPart(const QVTrack* track) const
{
    // Two separate conditions: the folder has to be enabled, and its flag 0x2 has to be clear.
    // makeDefaultTracks() uses that flag to hold tracks back.
    return track->getFolder()->isEnabled(false, true) && !track->getFolder()->testFlag(0x2);
}

// Counts the tracks that take part and still have status 0. shouldTrack() compares this with the
// total below to notice that a track has dropped out.
int QVClassicTracker::getCurrentNumberOfTracksInSession() const
{
    int n = 0;
    for (QVTrack* track : _tracks)
        if (takesPart(track) && track->getStatus() == 0)
            ++n;
    return n;
}

int QVClassicTracker::getTotalNumberOfTracksInSession() const
{
    int n = 0;
    for (QVTrack* track : _tracks)
        if (takesPart(track))
            ++n;
    return n;
}

// Has to run before the first track() call, because it sets the previous time that shouldTrack()
// measures from. The tracks are initialised before playback starts.
bool QVClassicTracker::beginTrackingSession(const CMTime& t)
{
    _currentTime = t;
    setStopped(false);
    const CMTime fd = getFrameDuration();
    const bool forward = isForward();
    // One frame before t in tracking direction, so that the first frame passes the single-step
    // test in shouldTrack(). At 25 frames per second, starting forward at 2 s gives 1.96 s.
    _previousTime = forward ? qvtracking::sub(t, fd) : qvtracking::add(t, fd);
    for (std::size_t i = 0; i < _tracks.size(); ++i)
        if (takesPart(_tracks[i]))
            _tracks[i]->initialize(t, forward);
    startPlayback(t, forward);
    return true;
}

void QVClassicTracker::track(const CMTime& t)
{
    _currentTime = t;
    KWTimeRange range(kCMTimeZero, kCMTimeZero);
    // _currentTime is passed by reference and may come back moved, so the checks after this use
    // the member and not t. A failed validation just returns, without calling stop().
    if (!validateTracker(range, _currentTime))
        return;
    // Refusing a frame ends the whole run, not just this frame.
    if (!shouldTrack(_currentTime, range)) {
        stop();
        return;
    }
    // Recorded once the frame has been accepted, so a refused frame does not shift the point from
    // which the next step is measured.
    _previousTime = _currentTime;
    for (std::size_t i = 0; i < _tracks.size(); ++i) {
        QVTrack* track = _tracks[i];
        // The status is tested for each track in turn, as update() can change it; a track set to 3
        // on one frame is skipped on the following ones.
        if (!takesPart(track) || track->getStatus() != 0)
            continue;
        track->setSessionTime(t);
        // solveTrack() may change the status as well as return a point. update() reads that status
        // to choose between keeping the point, predicting one and giving up.
        QVTrackPoint point = solveTrack(track);
        update(track, point);
    }
}

// Accepts a frame that lies in the range, is exactly one frame on from the previous one in
// tracking direction, and has enough tracks still running.
bool QVClassicTracker::shouldTrack(const CMTime& t, const KWTimeRange& range) const
{
    const CMTime fd = getFrameDuration();
    // The range's end is exclusive, so the last usable frame starts one frame duration earlier:
    // 9.96 s for a range of 0 to 10 s at 25 frames per second.
    const CMTime last = qvtracking::sub(qvtracking::add(range.start, range.duration), fd);
    if (qvtracking::after(t, last) || qvtracking::before(t, range.start))
        return false;
    CMTime d;
    if (isForward()) {
        if (!qvtracking::before(_previousTime, t))
            return false;
        d = qvtracking::sub(t, _previousTime);
    } else {
        if (!qvtracking::after(_previousTime, t))
            return false;
        d = qvtracking::sub(_previousTime, t);
    }
    const double f = qvtracking::seconds(fd);
    // The step is measured in frames: at 0.04 s per frame, a step of 0.04 s gives 1 and passes,
    // and 0.08 s gives 2 and is refused. The test f > 0 comes first to keep a zero frame duration
    // out of the division.
    if (!(f > 0) || std::fabs(qvtracking::seconds(d) / f - 1.0) >= 1e-7)
        return false;
    // Kind 0 goes on while at least one track is running. Kinds 1 to 3 need the whole set, so one
    // lost track ends the run.
    const int kind = getKind();
    const int h = getCurrentNumberOfTracksInSession();
    if (kind == 0)
        return h > 0;
    if (kind >= 1 && kind <= 3)
        return h > 0 && h == getTotalNumberOfTracksInSession();
    return true;
}

// Both parameters are in and out: range goes through the base class, and time may be moved to the
// end of the range where tracking starts in the current direction.
bool QVClassicTracker::validateTracker(KWTimeRange& range, CMTime& time)
{
    if (!QVTracker::validateTracker(range, time))
        return false;
    if (_tracks.empty() || getTotalNumberOfTracksInSession() == 0)
        return false;
    const CMTime last = qvtracking::sub(qvtracking::add(range.start, range.duration), getFrameDuration());
    if (qvtracking::before(time, range.start) || !qvtracking::before(time, last))
        time = isForward() ? range.start : last;
    const int global = getTrackerReferenceBehavior();
    // Four choices exist for the tracker-wide behaviour, 0 to 3. Value 4 makes sense on a track
    // alone, where it means using this one, so here it is refused.
    if (global < 0 || global > 3)
        return false;
    bool valid = true;
    // Goes through the whole list without stopping at the first failure, so each invalid track
    // gets status 1. Tracks that do not take part are checked too, and one of them can make the
    // result false.
    for (QVTrack* track : _tracks)
        if (!track->validate()) {
            track->setStatus(1);
            valid = false;
        }
    return valid;
}

// Does no image matching of its own: it returns a default point and leaves the status alone, so
// with status 0 update() keys that default point like a solved one.
QVTrackPoint QVClassicTracker::solveTrack(QVTrack*) { return QVTrackPoint(); }

// Records one solved point: it writes the keys or predicts a position, files the point in the
// history, moves the search area along and renews the reference pattern as the behaviour asks.
// Status 1 or 2 returns false with nothing changed. point is a reference and holds the predicted
// position afterwards if there was a prediction.
bool QVClassicTracker::update(QVTrack* track, QVTrackPoint& point)
{
    const CMTime T = track->getSessionTime();
    const int s = track->getStatus();
    if (s == 1 || s == 2)
        return false;
    if (s == 0 || s == 5) {
        // The curves use time relative to the root folder: with a root offset of 2 s, a point at 5
        // s is keyed at 3 s.
        const CMTime local = qvtracking::sub(point.time, getRootOffset());
        qvtracking::key(track->result()->getX(), local, point.position.x);
        qvtracking::key(track->result()->getY(), local, point.position.y);
        qvtracking::key(*track->score(), local, double(point.score));
    } else {
        // A prediction needs two earlier points and shouldPredict()'s consent; otherwise the track
        // ends with status 3. The predicted point goes into the history, but this branch writes no
        // result or score key for it.
        if (track->history().size() >= 2 && shouldPredict()) {
            point = predict(track, point);
        } else {
            track->setStatus(3);
            return false;
        }
    }
    // Status 5 and a successful prediction both end up here and return to 0, so track() takes the
    // track again on the next frame.
    track->setStatus(0);
    std::vector<QVTrackPoint>& history = track->history();
    bool placed = false;
    for (std::size_t i = 0; i < history.size(); ++i) {
        // The history stays sorted by time, with one entry per time. A point within 1e-7 s of an
        // existing one replaces it, an earlier one is inserted before the first later entry, and
        // the rest go to the end.
        if (std::fabs(qvtracking::seconds(history[i].time) - qvtracking::seconds(point.time)) < 1e-7) {
            history[i] = point;
            placed = true;
            break;
        }
        if (qvtracking::after(history[i].time, point.time)) {
            history.insert(history.begin() + std::ptrdiff_t(i), point);
            placed = true;
            break;
        }
    }
    if (!placed)
        history.push_back(point);
    // Stays zero when there is no neighbour to measure from, so the offsets below then move
    // nothing.
    KWVector2<double> v(0.0, 0.0);
    if (history.size() >= 2) {
        std::size_t i = history.size();
        for (std::size_t k = 0; k < history.size(); ++k)
            if (CMTimeCompare(history[k].time, T) == 0) {
                i = k;
                break;
            }
        // The frame at the track's start time has no earlier tracked frame to compare with, so its
        // movement stays zero.
        const CMTime S =
            CMTimeMakeWithSeconds(track->startTime()->getValueAsDouble(_currentTime), 0x40000);
        const bool forward = isForward();
        if (CMTimeCompare(T, S) != 0 && i < history.size()) {
            // The neighbour is the frame tracked just before: the entry below when going forward,
            // the one above when going backward. Going forward from (10, 5) to (13, 4) gives a
            // movement of (3, -1).
            const std::ptrdiff_t j = forward ? std::ptrdiff_t(i) - 1 : std::ptrdiff_t(i) + 1;
            if (j >= 0 && std::size_t(j) < history.size()) {
                v = KWVector2<double>(history[i].position.x - history[std::size_t(j)].position.x,
                                      history[i].position.y - history[std::size_t(j)].position.y);
                history[i].velocity = v;
            }
        }
    }
    track->offsetSearchArea(T, v.x, v.y);
    int r = track->referenceBehavior()->getValueAsInt(kCMTimeZero);
    // Value 4 on a track hands the choice to the tracker-wide setting, which validateTracker() has
    // limited to 0 to 3. The switch below therefore needs no case for 4.
    if (r == 4)
        r = getTrackerReferenceBehavior();
    const CMTime fd = getFrameDuration();
    // The score is a 32-bit float: compared with the tolerance in that
    // precision, 0.70 reaches a tolerance of 70.
    const float tolerance = static_cast<float>(track->referenceTolerance()->getValueAsDouble(kCMTimeZero) / 100.0);
    // Centres the pattern on the found point and makes this frame the reference. A pattern at (10,
    // 10) sized 20 by 20 has its centre at (20, 20); a point at (23, 18) moves it by (3, -2).
    const auto renewOnPoint = [&]() {
        const KWRect<double> R = track->getPatternRect(T);
        const double cx = R.x + R.width / 2.0;
        const double cy = R.y + R.height / 2.0;
        track->offsetPattern(T, point.position.x - cx, point.position.y - cy);
        track->referenceTime()->setValue(kCMTimeZero, qvtracking::seconds(T));
    };
    switch (r) {
    case 0: {
        const CMTime N = isForward() ? qvtracking::add(T, fd) : qvtracking::sub(T, fd);
        // Behaviour 0 keeps the same reference until the pattern position has a key on the next
        // frame. Then reference time, start time and search position all switch to that frame
        // together, so the track carries on from the keyed place.
        if (track->patternPosition()->getX().hasKeypointAt(N)) {
            track->referenceTime()->setValue(kCMTimeZero, qvtracking::seconds(N));
            qvtracking::key(*track->startTime(), qvtracking::sub(_currentTime, track->startTime()->getTimeOffset()), qvtracking::seconds(N));
            track->setSearchPosition(N, track->getPatternPosition(N), false);
        }
        break;
    }
    case 1:
        // Behaviour 1 takes a new reference on each frame: the pattern follows the movement and
        // the reference time becomes the current frame.
        track->offsetPattern(T, v.x, v.y);
        track->referenceTime()->setValue(kCMTimeZero, qvtracking::seconds(T));
        break;
    case 2:
        // Behaviour 2 renews the reference when the match gets poor, behaviour 3 when it is good.
        // With a tolerance of 70, a score of 0.65 renews under 2 and a score of 0.80 under 3;
        // exactly 0.70 belongs to 3.
        if (point.score < tolerance)
            renewOnPoint();
        break;
    case 3:
        if (point.score >= tolerance)
            renewOnPoint();
        break;
    default:
        break;
    }
    return true;
}

// Extends the straight line through two result keys to the time of the point. Just the position is
// replaced; time and score stay those of the point passed in.
QVTrackPoint QVClassicTracker::predict(QVTrack* track, const QVTrackPoint& point) const
{
    const CMTime fd = getFrameDuration();
    const QVCurve* curve = track->result()->getX().getCurve();
    CMTime A, B;
    if (isForward()) {
        B = point.time;
        // previousKeypoint() moves the time it is given, so B becomes the nearest key before the
        // point and A, starting from B, the one before that.
        bool found = curve->previousKeypoint(B);
        A = B;
        if (found)
            found = curve->previousKeypoint(A);
        if (!found)
            A = qvtracking::sub(B, fd);
    } else {
        A = point.time;
        bool found = curve->nextKeypoint(A);
        B = A;
        if (found)
            found = curve->nextKeypoint(B);
        if (!found)
            B = qvtracking::sub(A, fd);
    }
    const double xa = track->result()->getX().getValueAsDouble(A);
    const double ya = track->result()->getY().getValueAsDouble(A);
    const double xb = track->result()->getX().getValueAsDouble(B);
    const double yb = track->result()->getY().getValueAsDouble(B);
    const double span = qvtracking::seconds(qvtracking::sub(B, A));
    QVTrackPoint out = point;
    if (std::fabs(span) > 0) {
        // k counts spans beyond B. With x = 10 at 1 s and x = 14 at 2 s, a point at 3 s has k = 1
        // and lands on 18. Going backward, k is negative, and the same formula reaches past A. A
        // zero span skips this and leaves the position as it was.
        const double k = qvtracking::seconds(qvtracking::sub(point.time, B)) / span;
        out.position = KWVector2<double>(xb + k * (xb - xa), yb + k * (yb - ya));
    }
    return out;
}

bool QVClassicTracker::shouldPredict() const
{
    // Just kind 1 with two or more participating tracks can refuse a prediction, as its tracks are
    // used together.
    if (getKind() != 1)
        return true;
    const int parts = getTotalNumberOfTracksInSession();
    if (parts < 2)
        return true;
    // update() asks this when the track in question no longer has status 0, so a count of zero
    // means that none of the others is still following the image either.
    if (getCurrentNumberOfTracksInSession() == 0)
        return false;
    int notLost = 0;
    for (QVTrack* track : _tracks)
        if (track->getStatus() != 4)
            ++notLost;
    return notLost == parts;
}

// Closes the session and moves the playhead to where tracking stopped being good, or to t if no
// track failed before that.
void QVClassicTracker::endTrackingSession(const CMTime& t)
{
    if (_glue) {
        _glue->notify(getSourceChannel(), false);
        _glue->finalize(this, getSourceChannel());
    }
    CMTime end = t;
    const bool forward = isForward();
    for (QVTrack* track : _tracks) {
        if (!takesPart(track))
            continue;
        CMTime fail;
        if (!getTrackFailPoint(track, &fail, nullptr, nullptr))
            continue;
        // Keeps the failure reached first in tracking direction: going forward with t at 10 s and
        // failures at 7 s and 8 s, the end is 7 s.
        if (forward ? qvtracking::before(fail, end) : qvtracking::after(fail, end))
            end = fail;
    }
    if (_glue)
        _glue->setToTime(getSourceChannel(), end);
}

// Reports the first frame without a result, one step past the last key in tracking direction. The
// x and y handed out are the values of that last key, the last known position. Each output pointer
// may be null, and the outputs are untouched when the answer is false.
bool QVClassicTracker::getTrackFailPoint(QVTrack* track, CMTime* time, double* x, double* y) const
{
    if (!getTrackerSource() || !takesPart(track))
        return false;
    const QVChannelPosition3D* result = track->result();
    // Also guards the back() and front() calls below, which need at least one key on X. Y is
    // tested separately.
    if (!trackerHasKeys(result->getX()))
        return false;
    const CMTime fd = getFrameDuration();
    const KWTimeRange range = getTrackerTimeRange();
    const std::vector<QVKeyframe> kx = result->getX().getCurve()->getKeyframes();
    const std::vector<QVKeyframe> ky = result->getY().getCurve()->getKeyframes();
    CMTime T;
    double vx, vy;
    if (isForward()) {
        vx = kx.back().value;
        vy = ky.empty() ? 0.0 : ky.back().value;
        // Key times are relative to the root folder, so its offset is added back. A last key at 3
        // s, a frame of 0.04 s and an offset of 2 s give 5.04 s.
        T = qvtracking::add(qvtracking::add(kx.back().time, fd), getRootOffset());
        // A track with keys up to the last frame lands exactly on the range's end here, which
        // means it finished and did not fail.
        if (!qvtracking::before(T, qvtracking::add(range.start, range.duration)))
            return false;
    } else {
        vx = kx.front().value;
        vy = ky.empty() ? 0.0 : ky.front().value;
        T = qvtracking::add(qvtracking::sub(kx.front().time, fd), getRootOffset());
        if (!qvtracking::after(T, range.start))
            return false;
    }
    // A score of 1 or more, the value setTrackResultPosition() writes for a frame placed by hand,
    // does not count as a failure.
    if (track->score()->getValueAsDouble(T) >= 1.0)
        return false;
    if (time)
        *time = T;
    if (x)
        *x = vx;
    if (y)
        *y = vy;
    return true;
}

bool QVClassicTracker::timeSucceeded(CMTime t)
{
    for (QVTrack* track : _tracks) {
        CMTime fail;
        // The comparison is exact: t has to be the very time that getTrackFailPoint() works out,
        // so other times count as succeeded even beyond that point.
        if (getTrackFailPoint(track, &fail, nullptr, nullptr) && CMTimeCompare(fail, t) == 0)
            return false;
    }
    return true;
}

// Walks the range frame by frame and returns the first frame on which some track has a result key
// on X, or negative infinity if there is none. The cost grows with the number of frames times the
// number of tracks.
CMTime QVClassicTracker::getTrackerInitialTime() const
{
    const KWTimeRange range = getTrackerTimeRange();
    const CMTime fd = getFrameDuration();
    const CMTime end = qvtracking::add(range.start, range.duration);
    // A frame duration of zero would leave u where it is, and the loop below would not end.
    if (!(qvtracking::seconds(fd) > 0))
        return kCMTimeNegativeInfinity;
    for (CMTime u = range.start; qvtracking::before(u, end); u = qvtracking::add(u, fd))
        for (QVTrack* track : _tracks)
            if (track->result()->getX().hasKeypointAt(u))
                return u;
    return kCMTimeNegativeInfinity;
}

// --- Images and hints --------------------------------------------------------------------------

std::shared_ptr<KWBitmap> QVClassicTracker::copyVisible(const CMTime& t, const KWRect<double>& q, bool toRGBA,
                                                        KWRect<double>* wh)
{
    // Copies the part of the image that lies inside q into a bitmap of q's size. Rectangles are in
    // tracker coordinates with y up, bitmap rows run from the top down, and pixels outside the
    // image are simply not copied.
    KWRect<double> bounds(0, 0, -1, -1), visible(0, 0, 0, 0);
    std::shared_ptr<KWBitmap> image;
    QVSceneNode* node = getTrackerSource();
    QVScene* scene = node ? node->getScene() : nullptr;
    const KWColorSpaceHandle space = scene ? KWGetWorkingColorSpaceGammaEquivalent(scene->getWorkingGamut())
                                           : KWColorSpaceCache::sRGB();
    if (_glue)
        image = _glue->getImage(t, getSourceChannel(), bounds, q, visible, KWPixelFormat::kARGB8, space);
    const int qw = std::max(0, int(q.width));
    const int qh = std::max(0, int(q.height));
    auto out = std::make_shared<KWBitmap>(qw, qh, toRGBA ? KWPixelFormat::kRGBA8 : KWPixelFormat::kARGB8,
                                          image ? image->getColorSpace() : KWColorSpaceCache::sRGB());
    // Handed out before the early returns, so the caller gets the bounds even when there is no
    // image. Their width and height are -1 if nothing has filled them in.
    if (wh)
        *wh = bounds;
    if (!image)
        return out;
    const int W = int(bounds.width);
    const int H = int(bounds.height);
    const int vw = int(visible.width);
    const int vh = int(visible.height);
    if (vw <= 0 || vh <= 0)
        return out;
    // _glue can be used without a test here, because an image exists only if _glue supplied it.
    const bool flipped = _glue->isImageFlipped();
    // The distance from the top edge of q down to the top edge of the visible part: with q
    // reaching up to y = 30 and the visible part up to 25, copying starts at row 5.
    const int destRow0 = int(q.y + q.height - (visible.y + visible.height));
    const int destCol0 = int(visible.x - q.x);
    const int top = int(visible.y + visible.height);
    // The source row that holds the top edge of the visible part. For H = 100 and top = 20 it is
    // 100 - 50 - 20 = 30, counting up from there. A flipped image stores its bottom row first, so
    // the same edge is row 50 + 20 - 1 = 69, counting down.
    int srcRow = flipped ? H - H / 2 + top - 1 : H - H / 2 - top;
    const int srcCol0 = W / 2 + int(visible.x);
    for (int r = 0; r < vh; ++r, srcRow += flipped ? -1 : 1) {
        const int dr = destRow0 + r;
        // Tests both rows, so that rounding in the integer conversions above cannot lead to a read
        // or write outside either bitmap.
        if (dr < 0 || dr >= qh || srcRow < 0 || srcRow >= image->getHeight())
            continue;
        const unsigned char* in = image->getRowAddress(srcRow);
        unsigned char* o = out->getRowAddress(dr);
        for (int c = 0; c < vw; ++c) {
            const int sc = srcCol0 + c;
            const int dc = destCol0 + c;
            if (sc < 0 || sc >= image->getWidth() || dc < 0 || dc >= qw)
                continue;
            const unsigned char* p = in + sc * 4;
            unsigned char* d = o + dc * 4;
            if (toRGBA) {
                // The source has alpha first and the destination wants it last, so the colours
                // move down one place.
                d[0] = p[1];
                d[1] = p[2];
                d[2] = p[3];
                d[3] = p[0];
            } else {
                std::memcpy(d, p, 4);
            }
        }
    }
    return out;
}

std::shared_ptr<KWBitmap> QVClassicTracker::getTrackPatternBitmap(QVTrack* track, const CMTime& t, double dx,
                                                                  double dy)
{
    if (!getTrackerSource())
        return nullptr;
    const int mode = getTrackerAutozoomMode();
    const KWRect<double> R = track->getPatternRect(t);
    // Floored to whole pixels, since copyVisible() cuts its rectangle to integers. dx and dy shift
    // the view without moving the track's pattern.
    const KWRect<double> q(std::floor(R.x + dx), std::floor(R.y + dy), std::floor(R.width), std::floor(R.height));
    if (mode == 0)
        return copyVisible(t, q, true, nullptr);
    // Fetched as ARGB because the filters in processImage() work on that layout; that call also
    // does the reordering to RGBA.
    std::shared_ptr<KWBitmap> argb = copyVisible(t, q, false, nullptr);
    auto out = std::make_shared<KWBitmap>(argb->getWidth(), argb->getHeight(), KWPixelFormat::kRGBA8,
                                          argb->getColorSpace());
    processImage(static_cast<const unsigned char*>(argb->getData()), static_cast<unsigned char*>(out->getData()), q);
    return out;
}

// Filters an ARGB image and writes it as grey RGBA. Both buffers have to be tightly packed, w * 4
// bytes per row. Modes other than 1 and 2, an empty rectangle and a filter error return before the
// conversion to grey.
void QVClassicTracker::processImage(const unsigned char* source, unsigned char* destination,
                                    const KWRect<double>& rect) const
{
    const std::size_t w = std::size_t(std::max(0.0, rect.width));
    const std::size_t h = std::size_t(std::max(0.0, rect.height));
    if (w == 0 || h == 0)
        return;
    vImage_Buffer in{const_cast<unsigned char*>(source), h, w, w * 4};
    vImage_Buffer out{destination, h, w, w * 4};
    const int mode = getTrackerAutozoomMode();
    vImage_Error error;
    if (mode == 1) {
        error = vImageContrastStretch_ARGB8888(&in, &out, kvImageLeaveAlphaUnchanged);
    } else if (mode == 2) {
        // The weights add up to zero, so even areas turn black and places darker than their
        // surroundings light up. A 10 among eight 20s gives 160 - 80 = 80; a 20 among eight 10s
        // gives -80, which is clipped to 0.
        static const std::int16_t kernel[9] = {1, 1, 1, 1, -8, 1, 1, 1, 1};
        const std::uint8_t background[4] = {0, 0, 0, 0};
        error = vImageConvolve_ARGB8888(&in, &out, nullptr, 0, 0, kernel, 3, 3, 1, background,
                                        kvImageLeaveAlphaUnchanged | kvImageEdgeExtend);
    } else {
        return;
    }
    if (error != kvImageNoError)
        return;
    for (std::size_t i = 0; i < w * h; ++i) {
        unsigned char* p = destination + i * 4;
        // Alpha and the grey mean are both read before the pixel is written, because the
        // conversion happens in place and overwrites byte 0 first. The mean is cut to an integer:
        // 10, 20 and 31 give 20.
        const unsigned char a = p[0];
        const unsigned char g = static_cast<unsigned char>((int(p[1]) + int(p[2]) + int(p[3])) / 3);
        p[0] = p[1] = p[2] = g;
        p[3] = a;
    }
}

// Cuts out the area around a track for display. rect and position are outputs, and they are left
// unchanged when the result is null for want of a source or because t lies outside the range.
std::shared_ptr<KWBitmap> QVClassicTracker::getTrackSearchBitmap(QVTrack* track, const CMTime& t,
                                                                 KWRect<double>& rect, KWVector2<double>& position,
                                                                 bool imageCoordinates, bool grow, bool usePattern)
{
    if (!getTrackerSource())
        return nullptr;
    const KWTimeRange range = getTrackerTimeRange();
    const CMTime last = qvtracking::sub(qvtracking::add(range.start, range.duration), getFrameDuration());
    if (qvtracking::before(t, range.start) || qvtracking::after(t, last))
        return nullptr;
    const KWRect<double> pr = track->getPatternRect(t);
    const KWVector2<double> pp = track->getPatternPosition(t);
    // First made relative to the pattern position, so the same rectangle can be placed around
    // another centre below. A pattern that is not centred on its position keeps that shift.
    rect = KWRect<double>(pr.x - pp.x, pr.y - pp.y, pr.width, pr.height);
    const QVCurve* rx = track->result()->getX().getCurve();
    CMTime probeA = t, probeB = t;
    // True if the result has a key before, after or exactly at t. The probes are copies because
    // the search calls move the time they are given.
    const bool resultKeys =
        rx->previousKeypoint(probeA) || rx->nextKeypoint(probeB) || rx->hasKeypointAt(t);
    KWVector2<double> centre = pp;
    if (resultKeys && !usePattern) {
        // With result keys present, the view follows the tracked position and not the pattern,
        // unless usePattern asks for the latter. An offset key at t takes precedence over the
        // result.
        const QVChannelPosition3D* src =
            track->resultOffset()->getX().hasKeypointAt(t) ? track->resultOffset() : track->result();
        centre = KWVector2<double>(src->getX().getValueAsDouble(t), src->getY().getValueAsDouble(t));
    }
    position = centre;
    rect.x += centre.x;
    rect.y += centre.y;
    if (grow) {
        // Adds a border of one pixel on each side, hence the 2 in width and height.
        rect.x -= 1;
        rect.y -= 1;
        rect.width += 2;
        rect.height += 2;
    }
    const KWRect<double> q(std::floor(rect.x), std::floor(rect.y), std::floor(rect.width), std::floor(rect.height));
    KWRect<double> bounds;
    std::shared_ptr<KWBitmap> out = copyVisible(t, q, true, &bounds);
    if (imageCoordinates) {
        // Changes the outputs from a centred origin with y up to a top left origin with y down.
        // With bounds of 640 by 480, q.x = -10 and q.y = 20 become 310 and 220. The bitmap itself
        // has already been cut and stays the same.
        const double hw = std::floor(bounds.width / 2.0);
        const double hh = std::floor(bounds.height / 2.0);
        rect = KWRect<double>(q.x + hw, hh - q.y, q.width, q.height);
        position = KWVector2<double>(position.x + hw, hh - position.y);
    }
    return out;
}

// Finds corner-like points: it takes brightness gradients, sums their products over 3 by 3 pixels,
// scores each pixel by how strongly brightness varies in its weakest direction, and keeps well
// separated candidates.
void QVClassicTracker::setTrackerHints(const CMTime& t)
{
    _hints.clear();
    // Time and source are stored before the early returns, so an attempt without an image is
    // remembered as an empty list and getTrackerHints() does not repeat it for the same time and
    // source.
    _hintsTime = t;
    _hintsSource = getTrackerSource();
    ++_hintComputations;
    if (!_hintsSource || !_glue)
        return;
    KWRect<double> bounds = _glue->getImageBounds(t, getSourceChannel());
    KWRect<double> visible;
    QVScene* scene = _hintsSource->getScene();
    const KWColorSpaceHandle space = scene ? KWGetWorkingColorSpaceGammaEquivalent(scene->getWorkingGamut())
                                           : KWColorSpaceCache::sRGB();
    std::shared_ptr<KWBitmap> image =
        _glue->getImage(t, getSourceChannel(), bounds, bounds, visible, KWPixelFormat::kARGB8, space);
    if (!image)
        return;
    // The smaller of the two sizes, so that a bitmap smaller than the reported bounds is not read
    // past its edge.
    const int w = std::min(int(bounds.width), image->getWidth());
    const int h = std::min(int(bounds.height), image->getHeight());
    if (w <= 0 || h <= 0)
        return;
    // Rounded up to a multiple of 16 for the vector calls: 100 pixels give 112 floats. The extra
    // floats start at zero and take part in the multiplications only.
    const std::size_t n = ((std::size_t(w) * std::size_t(h)) + 15) / 16 * 16;
    std::vector<float> grey(n, 0.f), ix(n, 0.f), iy(n, 0.f), ixy(n, 0.f), sxx(n, 0.f), syy(n, 0.f), sxy(n, 0.f);
    for (int r = 0; r < h; ++r) {
        const unsigned char* row = image->getRowAddress(r);
        for (int c = 0; c < w; ++c)
            grey[std::size_t(r) * std::size_t(w) + std::size_t(c)] =
                float((0.3 * row[c * 4 + 1] + 0.59 * row[c * 4 + 2] + 0.11 * row[c * 4 + 3]) / 255.0);
    }
    // Wraps a vector without copying it, so bx and by below are views of ix and iy and see later
    // changes to them. The vectors must not be resized while these views are in use.
    const auto plane = [w, h](std::vector<float>& v) {
        return vImage_Buffer{v.data(), std::size_t(h), std::size_t(w), std::size_t(w) * sizeof(float)};
    };
    static const float kx[9] = {-1, 0, 1, -1, 0, 1, -1, 0, 1};
    static const float ky[9] = {-1, -1, -1, 0, 0, 0, 1, 1, 1};
    static const float box[9] = {1.f / 9, 1.f / 9, 1.f / 9, 1.f / 9, 1.f / 9, 1.f / 9, 1.f / 9, 1.f / 9, 1.f / 9};
    vImage_Buffer g = plane(grey), bx = plane(ix), by = plane(iy), bxy = plane(ixy);
    vImageConvolve_PlanarF(&g, &bx, nullptr, 0, 0, kx, 3, 3, 0.f, kvImageEdgeExtend);
    vImageConvolve_PlanarF(&g, &by, nullptr, 0, 0, ky, 3, 3, 0.f, kvImageEdgeExtend);
    // The mixed product has to come first, because the next two lines square ix and iy in place
    // and lose their signs.
    vDSP_vmul(ix.data(), 1, iy.data(), 1, ixy.data(), 1, n);
    vDSP_vsq(ix.data(), 1, ix.data(), 1, n);
    vDSP_vsq(iy.data(), 1, iy.data(), 1, n);
    vImage_Buffer oxx = plane(sxx), oyy = plane(syy), oxy = plane(sxy);
    vImageConvolve_PlanarF(&bx, &oxx, nullptr, 0, 0, box, 3, 3, 0.f, kvImageEdgeExtend);
    vImageConvolve_PlanarF(&by, &oyy, nullptr, 0, 0, box, 3, 3, 0.f, kvImageEdgeExtend);
    vImageConvolve_PlanarF(&bxy, &oxy, nullptr, 0, 0, box, 3, 3, 0.f, kvImageEdgeExtend);
    std::vector<QVTrackPoint> candidates;
    // A margin of 32 pixels on each side is left out, so an image needs more than 64 pixels in
    // both directions to give a hint at all.
    if (h - 32 > 32 && w - 32 > 32) {
        float lastStrength = 0.f;
        for (int r = 32; r < h - 32; ++r)
            for (int c = 32; c < w - 32; ++c) {
                const std::size_t i = std::size_t(r) * std::size_t(w) + std::size_t(c);
                const float a = sxx[i], b = syy[i], d = sxy[i];
                // The smaller eigenvalue of the matrix with a and b on the diagonal and d beside
                // it. a = 4, b = 1, d = 0 gives 0.5 * (5 - 3) = 1. An edge running straight along
                // one axis has one of them near 0 and scores near 0, so corners win.
                const float lambda = 0.5f * (a + b - std::sqrt((a - b) * (a - b) + 4.f * d * d));
                // The bar follows the last accepted candidate, not the best one: after a strength
                // of 10 the next needs more than 3, and if that one is 4, the following needs more
                // than 1.2. It depends on the scan order, row by row.
                if (lambda > 0.3f * lastStrength) {
                    QVTrackPoint p;
                    p.position = KWVector2<double>(c, r);
                    p.score = lambda;
                    candidates.push_back(p);
                    lastStrength = lambda;
                }
            }
    }
    // The order comes from the comparison defined on QVTrackPoint. It decides which of two close
    // candidates survives, as the loop below takes them first come, first served; the stable sort
    // keeps equal ones in scan order.
    std::stable_sort(candidates.begin(), candidates.end());
    const std::size_t most = std::size_t(_numberOfHints->getValueAsUint(kCMTimeZero));
    const double radius = _hintRadius->getValueAsDouble(kCMTimeZero);
    std::vector<QVTrackPoint> taken;
    for (const QVTrackPoint& p : candidates) {
        if (taken.size() >= most)
            break;
        bool farEnough = true;
        // A distance equal to the radius is accepted: with a radius of 5, points 5 pixels apart
        // both stay. A hint count of 0 yields no hints.
        for (const QVTrackPoint& q : taken)
            if (std::hypot(p.position.x - q.position.x, p.position.y - q.position.y) < radius) {
                farEnough = false;
                break;
            }
        if (farEnough)
            taken.push_back(p);
    }
    const bool flipped = _glue->isImageFlipped();
    for (QVTrackPoint p : taken) {
        const double col = p.position.x, row = p.position.y;
        // From pixel column and row to tracker coordinates. With bounds starting at (-320, -240)
        // and h = 480, column 100 and row 50 give (-220, 190); in a flipped image, where rows
        // count upwards, y is -240 + 50 + 1 = -189.
        p.position = KWVector2<double>(bounds.x + col, flipped ? bounds.y + row + 1 : bounds.y + h - row);
        _hints.push_back(p);
    }
}

// Recomputes when the time or the source differs from the stored one. A new hint count or radius
// does not trigger that, so after changing them setTrackerHints() has to be called directly.
std::vector<QVTrackPoint> QVClassicTracker::getTrackerHints(const CMTime& t)
{
    if (CMTimeCompare(t, _hintsTime) != 0 || getTrackerSource() != _hintsSource)
        setTrackerHints(t);
    return _hints;
}

void QVClassicTracker::setupTracksWithHints(const CMTime&)
{
    // removeTrack() and appendNewTrack() lock the same mutex again while it is held here, so it
    // has to be one that a thread can take repeatedly.
    std::lock_guard<KWMutex> lock(*_mutex);
    selectAllTracks(false);
    while (!_tracks.empty())
        removeTrack(_tracks.back());
    addTrack();
}
