/*
 * Tracks points by pairing each track of the classic tracker with an entry of the pattern-tracking
 * library at the same index. A session runs in three stages: beginTrackingSession() configures and
 * starts the entries, track() feeds one image per frame and keys position and score, and
 * endTrackingSession() reads the results back to key the remaining motion channels. Library
 * results are addressed by track index and frame number, so the entry list must stay in step with
 * the track list, and frameNumber() is what links the stages. Channel keys use another clock: the
 * time minus the root offset.
 */
#include "QVTracewiseTracker.h"

#include <mutex>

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
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelScale.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVKeyframe.h>
#include <tracewise/TracewiseAPI.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {




} // namespace

QVTracewiseTracker::QVTracewiseTracker(QVChannelFolder* parent, int noGlue, std::uint32_t rootID, int kind)
    : QVClassicTracker(parent, noGlue, rootID, kind)
{
    makeChannels();
    _library = createTracewiseAPIInstance();
    // While the base constructor runs, virtual calls cannot reach the overrides in this class, so
    // tracks it created have no entry yet. One is added here for each.
    for (int i = 0; i < getNumberOfTracks(); ++i)
        _library->appendEntry(0.0, 0.0);
}

void QVTracewiseTracker::makeChannels()
{
    QVChannelFolder* root = getRootFolder();
    _useRotation = new QVChannelBool(true, QVLocalizedString("Tracker Module Use Rotation"), root, kUseRotationID, 2);
    _useScale = new QVChannelBool(true, QVLocalizedString("Tracker Module Use Scale"), root, kUseScaleID, 2);
    _useStretch = new QVChannelBool(true, QVLocalizedString("Tracker Module Use Stretch"), root, kUseStretchID, 2);
    // The child may be absent, in which case nothing is changed. Its flag is set before the state
    // is saved as default.
    if (QVChannelBase* global = root->getChildWithID(kGlobalReferenceBehaviorID)) {
        global->setFlag(2);
        global->saveStateAsDefault();
    }
}

QVTracewiseTracker::QVTracewiseTracker(const QVTracewiseTracker& other, QVChannelFolder* parent)
    : QVClassicTracker(other, parent)
{
    QVChannelFolder* root = getRootFolder();
    _useRotation = new QVChannelBool(*other._useRotation, root);
    _useScale = new QVChannelBool(*other._useScale, root);
    _useStretch = new QVChannelBool(*other._useStretch, root);
    _useRotation->assign(other._useRotation);
    _useScale->assign(other._useScale);
    _useStretch->assign(other._useStretch);
    // The library instance is not shared with the other tracker: the copy gets a new one with
    // blank entries, so analysis results held by the other's library do not come along, only what
    // its channels hold.
    _library = createTracewiseAPIInstance();
    for (int i = 0; i < getNumberOfTracks(); ++i)
        _library->appendEntry(0.0, 0.0);
}

QVTracewiseTracker::~QVTracewiseTracker()
{
    // The instance came from createTracewiseAPIInstance() and is handed back through its
    // counterpart, not deleted. The three channels are owned here and go in reverse order of
    // creation, before the base destructor runs.
    releaseTracewiseAPIInstance(_library);
    _library = nullptr;
    delete _useStretch;
    delete _useScale;
    delete _useRotation;
}

QVTracker& QVTracewiseTracker::operator=(const QVTracker& other)
{
    const auto& source = dynamic_cast<const QVTracewiseTracker&>(other);
    if (this == &source)
        return *this;
    QVClassicTracker::operator=(static_cast<const QVClassicTracker&>(source));
    _useRotation->assign(source._useRotation);
    _useScale->assign(source._useScale);
    _useStretch->assign(source._useStretch);
    // Clearing first makes the entry count match the new track list, whatever the base assignment
    // did to the tracks. Results of earlier sessions are lost with the old entries.
    _library->removeAllEntries();
    for (int i = 0; i < getNumberOfTracks(); ++i)
        _library->appendEntry(0.0, 0.0);
    return *this;
}

QVTrack* QVTracewiseTracker::addTrack()
{
    std::lock_guard<KWMutex> lock(getMutex());
    if (_library)
        _library->appendEntry(0.0, 0.0);
    return QVClassicTracker::addTrack();
}

QVTrack* QVTracewiseTracker::insertTrack(int index, QVTrack* track)
{
    // The lock covers both lists, so code that takes the same mutex cannot see an entry without
    // its track. The index goes to both unchanged.
    std::lock_guard<KWMutex> lock(getMutex());
    if (_library)
        _library->insertEntry(index, track, 0.0, 0.0);
    return QVClassicTracker::insertTrack(index, track);
}

void QVTracewiseTracker::removeTrack(int index)
{
    std::lock_guard<KWMutex> lock(getMutex());
    // The entry goes while the index still refers to the same track in both lists. An index out of
    // range leaves the library alone and is passed on to the base.
    if (index >= 0 && index < getNumberOfTracks())
        _library->removeEntry(index);
    QVClassicTracker::removeTrack(index);
}

void QVTracewiseTracker::removeTrack(QVTrack* track)
{
    // The index overload takes the same mutex again, so it must be one that its owning thread can
    // lock twice. A track that is not in the list gives a negative index and nothing is removed.
    std::lock_guard<KWMutex> lock(getMutex());
    const int index = getTrackIndex(track);
    if (index >= 0)
        removeTrack(index);
}

CMTime QVTracewiseTracker::getClipTime(const CMTime& time) const
{
    QVSceneNode* node = getTrackerSource();
    QVChannelObjectRootBase* root = node ? node->getRootChannel() : nullptr;
    // Without a source node or its root channel there is no offset to remove, and the time is
    // returned as it is.
    return root ? qvtracking::sub(time, root->getTimeOffset()) : time;
}

float QVTracewiseTracker::frameNumber(const CMTime& time) const
{
    const double fd = CMTimeGetSeconds(getFrameDuration());
    // For example, 5 s on a source offset by 2 s, with frames of 0.04 s, is frame 75. A frame
    // duration that is not positive gives 0 instead of a division by zero.
    return fd > 0 ? float(CMTimeGetSeconds(getClipTime(time)) / fd) : 0.0f;
}

bool QVTracewiseTracker::beginTrackingSession(const CMTime& time)
{
    KWTimeRange range(kCMTimeZero, kCMTimeZero);
    CMTime t = time;
    // Checked before anything is changed, so a refused session leaves the library and the stored
    // session values untouched. The range it fills in is what track() later tests each time
    // against.
    if (!QVClassicTracker::validateTracker(range, t))
        return false;
    const CMTime fd = getFrameDuration();
    const double fds = CMTimeGetSeconds(fd);
    _analysisRange = range;
    _library->setFrameRange(frameNumber(time), float(CMTimeGetSeconds(qvtracking::add(getClipTime(time), range.duration)) / fds));
    _sessionForward = isForward();
    // Set one frame before the start in the direction of travel: starting at frame 10, that is 9
    // when going forward and 11 when going backward.
    setPreviousTrackedTime(_sessionForward ? qvtracking::sub(time, fd) : qvtracking::add(time, fd));
    const float f = frameNumber(time);
    for (int i = 0; i < getNumberOfTracks(); ++i) {
        QVTrack* track = getTrack(i);
        // Skipped tracks keep their entry, so i remains valid as an index into both lists.
        if (!takesPart(track))
            continue;
        QVChannelPosition* pattern = track->patternPosition();
        // With failure behaviour 5 and existing pattern keys, every X key becomes a known
        // position, with Y evaluated at the same time. Otherwise the library knows just one
        // position, that of the start frame.
        if (pattern->getX().getNumberOfKeyframes() != 0 && getTrackFailureBehavior(track) == 5) {
            for (const QVKeyframe& k : pattern->getX().getCurve()->getKeyframes())
                _library->setKnownPosition(i, float(CMTimeGetSeconds(k.time) / fds), k.value,
                                           pattern->getY().getValueAsDouble(k.time));
        } else {
            const KWVector2<double> p = track->getPatternPosition(time);
            _library->setKnownPosition(i, f, p.x, p.y);
        }
        const KWRect<double> pr = track->getPatternRect(time);
        // The library call takes the vertical edge first, as y + height, then the horizontal one.
        _library->setPatternRect(i, f, pr.y + pr.height, pr.x, pr.width, pr.height);
        const KWRect<double> sr = track->getSearchAreaRect(time, true);
        // The search area is never handed over smaller than the pattern: a pattern 40 wide with a
        // search area 30 wide is searched over 40. The origin stays, so the extra size extends
        // away from it.
        const double sw = std::max(pr.width, sr.width);
        const double sh = std::max(pr.height, sr.height);
        _library->setSearchRect(i, f, sr.y + sh, sr.x, sw, sh);
        _library->setFailureTolerance(i, getTrackFailureTolerance(track));
        _library->setFailureBehavior(i, getTrackFailureBehavior(track));
        _library->setUseScale(i, _useScale->getValueAsInt(kCMTimeZero) != 0);
        _library->setUseRotation(i, _useRotation->getValueAsInt(kCMTimeZero) != 0);
        _library->setUseStretch(i, _useStretch->getValueAsInt(kCMTimeZero) != 0);
    }
    _sessionStart = time;
    // Comes after the loop, once the entries that take part have their positions, rectangles and
    // options.
    _library->start(f);
    return QVClassicTracker::beginTrackingSession(time);
}

void QVTracewiseTracker::setTrackResult(QVTrack* track, const CMTime& k, double x, double y)
{
    QVChannelPosition3D* result = track->result();
    const bool offsetMode = getOffsetChannel()->getValueAsInt(kCMTimeZero) != 0;
    const CMTime rootOffset = getRootOffset();
    // In offset mode an existing path is continued rather than replaced: the movement of the
    // pattern since the reference time is added to the path's value there. If the path is at 100,
    // the pattern started at 40 and is now found at 45, the key is 105, while the raw 45 goes to
    // resultOffset(). With no keys yet there is nothing to continue, so the found position is
    // keyed directly.
    if (offsetMode && result->getX().getNumberOfKeyframes() != 0) {
        const CMTime s =
            qvtracking::add(CMTimeMakeWithSeconds(track->startTime()->getValueAsDouble(kCMTimeZero), 0x40000), rootOffset);
        const KWVector2<double> p = track->getPatternPosition(s);
        const double rx = result->getX().getValueAsDouble(s);
        const double ry = result->getY().getValueAsDouble(s);
        qvtracking::key(result->getX(), k, rx + (x - p.x));
        qvtracking::key(result->getY(), k, ry + (y - p.y));
        // Z is not tracked; keying its current value gives it a key at the same time as X and Y.
        qvtracking::key(result->getZ(), k, result->getZ().getValueAsDouble(k));
        qvtracking::key(track->resultOffset()->getX(), k, x);
        qvtracking::key(track->resultOffset()->getY(), k, y);
    } else {
        qvtracking::key(result->getX(), k, x);
        qvtracking::key(result->getY(), k, y);
        qvtracking::key(result->getZ(), k, result->getZ().getValueAsDouble(k));
    }
}

void QVTracewiseTracker::track(const CMTime& t)
{
    // A time that is not to be tracked ends the session here, before an image is requested.
    if (!shouldTrack(t, _analysisRange)) {
        stop();
        return;
    }
    setTrackerCurrentTime(t);
    setPreviousTrackedTime(t);
    QVTrackerAppSpecific* glue = getGlue();
    QVSceneNode* node = getTrackerSource();
    QVScene* scene = node ? node->getScene() : nullptr;
    const KWColorSpaceHandle space = scene ? KWGetWorkingColorSpaceGammaEquivalent(scene->getWorkingGamut())
                                           : KWColorSpaceCache::sRGB();
    KWRect<double> bounds = glue->getImageBounds(t, getSourceChannel());
    KWRect<double> visible;
    std::shared_ptr<KWBitmap> image =
        glue->getImage(t, getSourceChannel(), bounds, bounds, visible, KWPixelFormat::kARGB8, space);
    if (!image) {
        stop();
        return;
    }
    _library->setFrameSize(int(bounds.width), int(bounds.height));
    _library->setFrameImage(image->getData(), glue->isImageFlipped(), float(CMTimeGetSeconds(getClipTime(t))));
    const float f = frameNumber(t);
    const bool forward = isForward();
    // Library lookups use f, taken from the clip time, while channel keys use k, relative to the
    // root offset. The two must not be mixed.
    const CMTime k = qvtracking::sub(t, getRootOffset());
    for (int i = 0; i < getNumberOfTracks(); ++i) {
        QVTrack* track = getTrack(i);
        // A status other than 0 keeps a track out, so one that failed on an earlier frame is not
        // tried again while that status stands.
        if (!takesPart(track) || track->getStatus() != 0)
            continue;
        try {
            resetTrackFlag(track, 1);
            track->setSessionTime(getTrackerCurrentTime());
            if (!_library->trackFrame(i, forward, f)) {
                track->setStatus(4);
                continue;
            }
            double x = 0, y = 0, score = 0;
            _library->getPosition(i, f, &x, &y);
            _library->getScore(i, f, &score);
            // Having no usable result is not a failure: the status stays as it is and the frame
            // simply gets no keys.
            if (!_library->hasResult(i, f) || !_library->isResultUsable(i, f))
                continue;
            // Announced before the first key is written, and only for tracks that do get keys on
            // this frame.
            track->result()->willBeModified(1);
            track->score()->willBeModified(1);
            setTrackResult(track, k, x, y);
            qvtracking::key(*track->score(), k, score);
        } catch (const std::exception&) {
            // The exception is kept within this track: it is marked with status 1 and a stop is
            // requested, but the loop still goes on to the tracks after it.
            track->setStatus(1);
            stop();
        }
    }
    glue->notify(getSourceChannel(), false);
}

void QVTracewiseTracker::endTrackingSession(const CMTime& end)
{
    _library->finish(float(CMTimeGetSeconds(getClipTime(end))));
    const CMTime fd = getFrameDuration();
    // One frame is added because both ends count: forward from frame 0 to frame 9 makes 10 frames.
    _analysedLength = qvtracking::add(qvtracking::sub(end, _sessionStart), fd);
    const CMTime rootOffset = getRootOffset();
    const bool forward = _sessionForward;
    // The frames the session analysed: from its start to `end` in its own
    // direction (a backward session ends before it began).
    CMTime from = forward ? qvtracking::add(_sessionStart, fd) : end;
    // The start frame itself is left out: forward from 10 to 14 this visits 11 to 14, and backward
    // from 10 to 6 it visits 6 to 9, in rising order both times.
    CMTime to = forward ? end : qvtracking::sub(_sessionStart, fd);
    // With a frame duration of zero, u would never advance and the loop would not end.
    if (CMTimeGetSeconds(fd) > 0)
        for (CMTime u = from; CMTimeCompare(u, to) <= 0; u = qvtracking::add(u, fd)) {
            const float f = frameNumber(u);
            const CMTime k = qvtracking::sub(u, rootOffset);
            for (int i = 0; i < getNumberOfTracks(); ++i) {
                QVTrack* track = getTrack(i);
                // The track's status is not consulted, so a track that failed midway still gets
                // keys for the frames with usable results.
                if (!takesPart(track) || !_library->hasResult(i, f) || !_library->isResultUsable(i, f))
                    continue;
                double tx = 0, ty = 0, rotation = 0, scale = 1.0, a = 1.0, b = 1.0, x = 0, y = 0;
                _library->getTranslation(i, f, &tx, &ty);
                _library->getRotation(i, f, &rotation);
                _library->getPatternScale(i, f, &scale, &scale);
                _library->getStretch(i, f, &a, &b);
                _library->getPosition(i, f, &x, &y);
                // Writes the position again at the key times track() used, so the final keys hold
                // what the library reports at the end of the session.
                setTrackResult(track, k, x, y);
                qvtracking::key(track->translation()->getX(), k, tx);
                qvtracking::key(track->translation()->getY(), k, ty);
                qvtracking::key(*track->rotation(), k, rotation);
                qvtracking::key(*track->scale(), k, scale);
                qvtracking::key(track->stretch()->getX(), k, a);
                qvtracking::key(track->stretch()->getY(), k, b);
            }
        }
    const CMTime startKey = qvtracking::sub(_sessionStart, rootOffset);
    const double startSeconds = CMTimeGetSeconds(_sessionStart);
    qvtracking::key(*getAnalysisFrameChannel(), startKey, startSeconds);
    // Must follow the loop above, because in offset mode setTrackResult() reads startTime() to
    // find its reference; keying it earlier could move that reference while results are being
    // written.
    for (int i = 0; i < getNumberOfTracks(); ++i)
        if (takesPart(getTrack(i)))
            qvtracking::key(*getTrack(i)->startTime(), startKey, startSeconds);
    QVClassicTracker::endTrackingSession(end);
}
