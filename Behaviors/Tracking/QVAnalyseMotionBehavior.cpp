/*
 * Records track data in a Quenvar and a Tracewise tracker, which take their source from the node
 * the behaviour is added to. Saving writes the Tracewise tracker's last track ID ahead of the
 * channels. Loading runs parseBegin, parseElement for the elements, then parseEnd: the tracker is
 * emptied, filled with placeholder tracks from the stored count, and cleared of invalid tracks at
 * the end. _expectedLastTrackID carries the stored ID between those calls, with -1 meaning none
 * has been read.
 */
#include "QVAnalyseMotionBehavior.h"

#include "QVQuenvarTracker.h"
#include "QVTrack.h"
#include "QVTracewiseTracker.h"

#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <kernwell/KWScope.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelUint32.h>

#include <algorithm>
#include <typeinfo>

namespace {

constexpr std::uint32_t kNumberOfTracksTag = 1000;
constexpr std::uint32_t kLastTrackIDTag = 1001;
constexpr std::uint32_t kPlaceholderStatus = 6;
constexpr std::uint64_t kStatusChannelFlag = 0x100000000ull;

const KWScope kAnalyseMotionScope[] = {
    {"numberOfTracks", kNumberOfTracksTag, 0},
    {"lastTrackID", kLastTrackIDTag, 0},
    {nullptr, 0, 0},
};

} // namespace

const KWScope* QVAnalyseMotionBehavior::scope() { return kAnalyseMotionScope; }

QVAnalyseMotionBehavior::QVAnalyseMotionBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVTrackerBehavior(factory, name, objectID)
{
    // The default has to change before the reset, since the reset is what brings the channel to
    // the new default.
    getMethodChannel()->setDefaultValue(1);
    getMethodChannel()->reset();
    createTrackers(0);
}

QVAnalyseMotionBehavior::QVAnalyseMotionBehavior(const QVAnalyseMotionBehavior& other, std::uint32_t copyFlags)
    : QVTrackerBehavior(other, copyFlags), _expectedLastTrackID(other._expectedLastTrackID)
{
    // Repeated after the base copy, so the copy starts from method 1 rather than from the source's
    // setting.
    getMethodChannel()->setDefaultValue(1);
    getMethodChannel()->reset();
    createTrackersAndCopy(0, other);
}

QVAnalyseMotionBehavior::~QVAnalyseMotionBehavior() = default;

QVAnalyseMotionBehavior& QVAnalyseMotionBehavior::operator=(const QVBehavior& other)
{
    QVTrackerBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVAnalyseMotionBehavior&>(other);
    _expectedLastTrackID = source._expectedLastTrackID;
    return *this;
}

bool QVAnalyseMotionBehavior::canAddToSceneNode(QVSceneNode* node)
{
    if (!node || !node->getScene())
        return false;
    auto* element = dynamic_cast<QVImageElement*>(node);
    if (!element)
        return false;
    // Strictly longer: with frames of 1/30 s, an element lasting 1/30 s is refused and one of 2/30
    // s is accepted.
    return CMTimeCompare(element->getNaturalDuration(), node->getScene()->getFrameDuration()) > 0;
}

void QVAnalyseMotionBehavior::didAddToNode(QVSceneNode* node)
{
    QVTrackerBehavior::didAddToNode(node);
    if (node && node->getScene()) {
        getQuenvarTracker()->setTrackerSource(node);
        getTracewiseTracker()->setTrackerSource(node);
    }
}

void QVAnalyseMotionBehavior::reset() { getTracewiseTracker()->enableAllTracks(true); }

bool QVAnalyseMotionBehavior::canBake() { return false; }

bool QVAnalyseMotionBehavior::canRemoveTracks() { return true; }

void QVAnalyseMotionBehavior::writeHeader(KWSerializerWriteStream& stream, bool flag)
{
    QVTrackerBehavior::writeHeader(stream, flag);
}

void QVAnalyseMotionBehavior::writeTrackCount(KWSerializerWriteStream& stream, QVClassicTracker* tracker)
{
    // A null tracker is written as ID 0, which on reading adds no placeholders but still counts as
    // an ID found.
    stream.startElement(kLastTrackIDTag);
    stream.writeValue(std::int32_t(tracker ? tracker->getLastTrackID() : 0));
    stream.endElement();
}

void QVAnalyseMotionBehavior::writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c)
{
    stream.pushScope(kAnalyseMotionScope);
    writeTrackCount(stream, getTracewiseTracker());
    QVBehavior::writeBody(stream, a, b, c);
    stream.popScope();
}

bool QVAnalyseMotionBehavior::parseBegin(KWSerializerReadStream& stream)
{
    QVTrackerBehavior::parseBegin(stream);
    stream.pushScope(kAnalyseMotionScope);
    // Tracks held from before would otherwise mix with those read and use up part of the
    // placeholder limit.
    getTracewiseTracker()->removeAllTracks();
    getTracewiseTracker()->setMakesChildrenWhileReading(true);
    _expectedLastTrackID = -1;
    return true;
}

void QVAnalyseMotionBehavior::addPlaceholderTracks(QVClassicTracker& tracker, std::int64_t count)
{
    // The limit counts tracks already there: with 4090 present, a count of 10 adds only 6. A zero
    // or negative count adds none.
    const std::int64_t room = std::max<std::int64_t>(0, kMaxPlaceholderTracks - tracker.getNumberOfTracks());
    for (std::int64_t i = 0, n = std::min(count, room); i < n; ++i)
        if (QVTrack* track = tracker.addTrack())
            tracker.setTrackState(track, kPlaceholderStatus);
}

void QVAnalyseMotionBehavior::parseTrackCount(KWSerializerReadStream& stream, KWStreamElement& element,
                                              const KWScope* scope, QVClassicTracker& tracker,
                                              std::int32_t& expected)
{
    // Tag numbers mean something only within their own scope table, so an equal number from
    // another scope is ignored.
    if (element.getScopeTable() != scope)
        return;
    if (element.getTag() == kLastTrackIDTag) {
        std::int32_t n = 0;
        if (stream.getAsInt32(element, n)) {
            expected = n;
            if (n > 0)
                addPlaceholderTracks(tracker, n);
        }
    } else if (element.getTag() == kNumberOfTracksTag) {
        std::uint32_t n = 0;
        // Used only while no lastTrackID has been read, so the two counts never both add tracks
        // when the ID comes first. A value of 3 makes 15 placeholders; widening to 64 bits before
        // multiplying keeps a large count from wrapping.
        if (stream.getAsUInt32(element, n) && expected == -1)
            addPlaceholderTracks(tracker, std::int64_t(n) * 5);
    }
}

bool QVAnalyseMotionBehavior::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    // Runs before the base class handles the element, so placeholders exist by the time later
    // channel elements are read.
    parseTrackCount(stream, element, kAnalyseMotionScope, *getTracewiseTracker(), _expectedLastTrackID);
    QVTrackerBehavior::parseElement(stream, element);
    return true;
}

bool QVAnalyseMotionBehavior::parseEnd(KWSerializerReadStream& stream)
{
    QVTrackerBehavior::parseEnd(stream);
    QVTracewiseTracker* tracker = getTracewiseTracker();
    tracker->setMakesChildrenWhileReading(false);
    for (QVTrack* track : tracker->getTracks())
        if (QVChannelUint32* status = track->status())
            status->setFlag(kStatusChannelFlag);
    // Kept after the loop, because removing tracks while walking the tracker's list could
    // invalidate the iteration.
    tracker->removeInvalidTracks();
    return true;
}
