/*
 * Implements a scene's audio track: a node that plays the sound of one footage item and draws it
 * as a waveform. Its settings live in channels that bindChannels finds or creates, and the
 * accessors read and write those channels. Sound is served in blocks of kBlockFrames:
 * getSampleData and getPeakData walk a requested range block by block, sample blocks come from a
 * QVAudioTrackSampleSource built from the current settings, and peak blocks are derived from them
 * and kept in the shared QVCacheManager. Prefetching fills the same blocks ahead of playback
 * through queued jobs. Changes to the track also invalidate the hashes of the scene's master
 * tracks.
 */
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrackSampleSource.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVUtilities.h>
#include <Talvex/Audio/QVAudioMixer.h>
#include <Talvex/Channels/QVChannelRetimeFrame.h>
#include <Talvex/Channels/QVChanFootageRefWithPicker.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVNBAudioPrefetchJob.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Retiming/QVRetimingExaminerTemplate.h>
#include <Talvex/Retiming/QVRetimingUtil.h>

#include <footloom/FLAudioRequest.h>
#include <footloom/FLClip.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLResult.h>
#include <kernwell/KWAudioBuffer.h>
#include <kernwell/KWHashWriteStream.h>
#include <nimbrel/core/NBRef.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelUint32.h>
#include <pictora/RSNBRenderQueue.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Fold flag that marks a root as linked. getLinkedImageElement wants it on both the track's root
// and the element's root before it treats the two as a pair.
constexpr std::uint32_t kLinkedFoldFlag = 0x4000;
/// The kind peak blocks are cached with (sample blocks: the sample source).
constexpr std::uint32_t kTrackPeakKind = 1;

/// Whether a mixer is the playing one (misses are silence then). The
/// mixer's own flag when it has one, else its playback flag.
template <class Mixer> bool mixerIsLive(const Mixer& mixer)
{
    // Chosen at compile time, so a mixer type without isLive() must offer getPlaybackFlag() or the
    // template does not compile.
    if constexpr (requires { mixer.isLive(); })
        return mixer.isLive();
    else
        return mixer.getPlaybackFlag();
}

/// Whether a scrubbing mixer gates its tracks by their extents: started
/// with the timeline (1) or extent-gate (4) play flag.
template <class Mixer> bool mixerGatesScrub(const Mixer& mixer)
{
    // Both calls must exist for the gate to apply; a mixer type lacking either one is never gated.
    // While scrubbing, flags of 4 or 5 gate the tracks and flags of 2 do not.
    if constexpr (requires { mixer.isScrubbing(); mixer.getPlayFlags(); })
        return mixer.isScrubbing() && (mixer.getPlayFlags() & 0x5u) != 0;
    else
        return false;
}

// Rounds a frame position down to its block: with blocks of B frames, 2B + 5 gives 2B. Cache keys
// are built from this value, so requests inside one block share one entry.
std::uint64_t trackBlockStart(std::uint64_t start) { return start - start % QVAudioTrack::kBlockFrames; }

// Frames that can be taken from the block holding `start` without crossing its end. With blocks of
// B frames, start B - 100 and count 300 gives 100; the other 200 belong to the next block.
std::uint32_t trackFramesInBlock(std::uint64_t start, std::uint32_t count)
{
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(QVAudioTrack::kBlockFrames - start % QVAudioTrack::kBlockFrames, count));
}

/// A media time of `value` samples at `rate`.
CMTime trackSampleTime(std::uint64_t value, double rate)
{
    // A CMTime scale is a whole 32-bit number of at least 1, so the rate loses its fraction
    // (44100.5 becomes 44100) and a rate below 1 becomes 1.
    const auto scale = static_cast<CMTimeScale>(std::clamp(std::trunc(rate), 1.0, double(kCMTimeMaxTimescale)));
    // Capped before the cast, because a larger unsigned value would turn into a negative time.
    return CMTimeMake(static_cast<std::int64_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::int64_t>::max())),
                      scale);
}

QVRetimingUtil::RetimingExaminerTemplate<QVAudioTrack> sAudioTrackRetimingExaminer;

// Returns the folder's child with this ID if it has the wanted type, and otherwise calls `make`.
// This lets bindChannels run over a folder that is already filled without replacing channels and
// their values. The factory is not called when a match exists.
template <class T, class Make>
T* adoptTrackChannel(QVChannelFolder& folder, std::uint32_t id, Make make)
{
    // A child of another type fails the cast and counts as absent, so `make` runs for it too.
    if (auto* existing = dynamic_cast<T*>(folder.getChildWithID(id)))
        return existing;
    return make();
}

} // namespace

// Builds a new track. The order matters: the default state is saved last, so it covers the bound
// channels and the linked flag.
QVAudioTrack::QVAudioTrack(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVAudioTrackBase(factory, name, objectID)
{
    bindChannels();
    getRootChannel()->setFoldFlag(kLinkedFoldFlag);
    getRootChannel()->saveStateAsDefault();
}

// The base class copies first; bindChannels then picks up whatever channels are already in this
// track's folders and creates the rest. The linked flag is not set here, nor is a default state
// saved.
QVAudioTrack::QVAudioTrack(QVAudioTrack& source, std::uint32_t copyFlags) : QVAudioTrackBase(source, copyFlags)
{
    bindChannels();
}

QVAudioTrack::~QVAudioTrack() = default;

QVSceneNode& QVAudioTrack::operator=(const QVSceneNode& other)
{
    // Casting to a reference throws std::bad_cast when `other` is not an audio track. Doing it
    // first means nothing has been changed at that point.
    const auto& source = dynamic_cast<const QVAudioTrack&>(other);
    QVAudioTrackBase::operator=(other);
    // The two arrays are paired by index, so a channel added to one must be added to the other at
    // the same position. Values are assigned from channel to channel; the pointers stay, and each
    // track keeps its own channel objects.
    const QVChannelBase* mine[] = {_footage, _trackID, _channelID, _channelsLayout, _mute, _solo, _level, _pan,
                                   _outputBus, _retimeFrame, _retimeFrameCache, _timeScale, _timeRemap,
                                   _endCondition, _loopDuration, _timingGroup};
    const QVChannelBase* theirs[] = {source._footage, source._trackID, source._channelID, source._channelsLayout,
                                     source._mute, source._solo, source._level, source._pan, source._outputBus,
                                     source._retimeFrame, source._retimeFrameCache, source._timeScale,
                                     source._timeRemap, source._endCondition, source._loopDuration,
                                     source._timingGroup};
    for (std::size_t i = 0; i < std::size(mine); ++i)
        if (mine[i] && theirs[i])
            const_cast<QVChannelBase*>(mine[i])->assign(theirs[i]);
    return *this;
}

// Points every channel member at its channel, adopting or creating it. Both constructors must call
// this before any accessor runs, since the accessors use the pointers without checking them.
void QVAudioTrack::bindChannels()
{
    QVChannelFolder& properties = getPropertiesFolder();
    QVChannelFolder& object = getObjectFolder();
    _footage = adoptTrackChannel<QVChanFootageRefWithPicker>(properties, kFootageID, [&] {
        return new QVChanFootageRefWithPicker(QVLocalizedString("Channel Track Footage"), &properties, kFootageID, 0);
    });
    // These two settings are applied on each bind, to adopted channels as well as new ones, unlike
    // the block at the end of this method.
    _footage->setAllowsDelete(false);
    _footage->setFootageNeedsAudioTracks(true);
    _trackID = adoptTrackChannel<QVChannelUint32>(object, kTrackID, [&] {
        return new QVChannelUint32(0, QVLocalizedString("Channel Track Track ID"), &object, kTrackID,
                                   kQVChannelFlagHidden);
    });
    _channelID = adoptTrackChannel<QVChannelUint32>(object, kChannelID, [&] {
        return new QVChannelUint32(0, QVLocalizedString("Channel Track Channel ID"), &object, kChannelID,
                                   kQVChannelFlagHidden);
    });
    _channelsLayout = adoptTrackChannel<QVChannelEnum>(object, kChannelsLayoutID, [&] {
        return new QVChannelEnum(QVLocalizedString("Channel Track Channels Layout"),
                                 QVLocalizedString("Channel Track Channels Layout Enum"), &object, kChannelsLayoutID,
                                 kQVChannelFlagHidden);
    });
    _mute = adoptTrackChannel<QVChannelBool>(object, kMuteID, [&] {
        return new QVChannelBool(false, QVLocalizedString("Channel Track Mute"), &object, kMuteID,
                                 kQVChannelFlagHidden);
    });
    _solo = adoptTrackChannel<QVChannelBool>(object, kSoloID, [&] {
        return new QVChannelBool(false, QVLocalizedString("Channel Track Solo"), &object, kSoloID,
                                 kQVChannelFlagHidden);
    });
    _level = adoptLevelChannel(QVLocalizedString("Channel Track Level"), object, kLevelID);
    _pan = adoptPanChannel(QVLocalizedString("Channel Track Pan"), object, kPanID);
    _outputBus = adoptTrackChannel<QVChannelEnum>(object, kOutputBusID, [&] {
        return new QVChannelEnum(QVLocalizedString("Channel Track Output Bus"),
                                 QVLocalizedString("Channel Track Output Bus Enum"), &object, kOutputBusID, 0);
    });
    _timingGroup = adoptTrackChannel<QVChannelFolder>(properties, kTimingGroupID, [&] {
        return new QVChannelFolder(nullptr, QVLocalizedString("Channel Timing Group"), &properties, kTimingGroupID,
                                   kQVChannelFlagHidden);
    });
    // Must be read before the time-scale channel is adopted below, because from then on the ID is
    // found in either case. The time-scale channel stands for the whole set: if it is absent, the
    // channels are treated as new.
    const bool made = !properties.getChildWithID(kTimeScaleID);
    _retimeFrame = adoptTrackChannel<QVChannelRetimeFrame>(properties, kRetimeFrameID, [&] {
        return new QVChannelRetimeFrame(1.0, QVLocalizedString("Channel Image Element Retime Frame"), &properties,
                                        kRetimeFrameID, kQVChannelFlagHidden | kQVChannelFlagNotRetimed);
    });
    _retimeFrameCache = adoptTrackChannel<QVChannelDouble>(properties, kRetimeFrameCacheID, [&] {
        return new QVChannelDouble(1.0, QVLocalizedString("Channel Image Element Retime Frame Cache"), &properties,
                                   kRetimeFrameCacheID, kQVChannelFlagHidden | kQVChannelFlagNotRetimed);
    });
    _timeScale = adoptTrackChannel<QVChannelDouble>(properties, kTimeScaleID, [&] {
        return new QVChannelDouble(1.0, QVLocalizedString("Channel Image Element Time Scale"), &properties,
                                   kTimeScaleID, kQVChannelFlagSubChannel | kQVChannelFlagHiddenForNow);
    });
    _timeRemap = adoptTrackChannel<QVChannelEnum>(properties, kTimeRemapID, [&] {
        return new QVChannelEnum(QVLocalizedString("Channel Image Element Time Remap Enum"),
                                 QVLocalizedString("Channel Image Element Time Remap Label"), &properties,
                                 kTimeRemapID, kQVChannelFlagHidden);
    });
    _endCondition = adoptTrackChannel<QVChannelEnum>(properties, kEndConditionID, [&] {
        return new QVChannelEnum(QVLocalizedString("Channel Image Element End Condition Enum"),
                                 QVLocalizedString("Channel Image Element End Condition Label"), &properties,
                                 kEndConditionID, kQVChannelFlagHidden);
    });
    _loopDuration = adoptTrackChannel<QVChannelDouble>(properties, kLoopDurationID, [&] {
        return new QVChannelDouble(0.0, QVLocalizedString("Channel Image Element Loop Duration"), &properties,
                                   kLoopDurationID, kQVChannelFlagHidden | kQVChannelFlagDisabled);
    });
    // Limits and flags are set up for a new set of channels only, so channels that were already in
    // the folder keep the settings they came with.
    if (made) {
        _level->setKeyframable(true);
        _pan->setKeyframable(true);
        _loopDuration->setKeyframable(false);
        _loopDuration->setMin(0.0);
        _loopDuration->setMax(3.4028234663852886e38);
        _retimeFrame->setFlag(kQVChannelFlagNotHashed, true);
        _retimeFrameCache->setFlag(kQVChannelFlagNotHashed, true);
    }
}

// --- Footage and source -----------------------------------------------------------------------------

void QVAudioTrack::setFootage(QVFootage* footage, const CMTime& frameDuration)
{
    // Has to be read before setNode, which replaces the answer.
    const bool hadFootage = getFootage() != nullptr;
    _footage->setNode(footage);
    const CMTime d = footage ? footage->getNaturalDuration() : kCMTimeZero;
    QVChannelSceneNode* root = getRootChannel();
    // First footage: the track covers the media from time zero and gets default retiming. With
    // null footage the duration is zero, which leaves an empty extent.
    if (!hadFootage) {
        setTimeExtent(KWTimeRange(kCMTimeZero, d), true);
        QVRetimingUtil::SetDefaultRetimingState(root);
    } else {
        // Swapped footage: the track keeps its start and takes the new length. An extent starting
        // at 2 s with 5 s of new media becomes 2 s to 7 s, and the offset moves to 2 s so the
        // media begins where the track does. Existing retiming is adjusted instead of reset.
        const KWTimeRange extent = getTimeExtent();
        setTimeOffset(extent.start, true);
        setTimeExtent(KWTimeRange(extent.start, d), true);
        QVRetimingUtil::FixLoadedRetimingState(root, frameDuration);
    }
    dirty();
}

// Swaps the media while keeping the track's place and length in the timeline. Uses `footage` when
// given, otherwise opens `url` and adds a new footage node to the scene. Returns false, with the
// track's footage unchanged, if there is no scene or the URL cannot be opened; audio jobs may
// already have been cancelled by then.
bool QVAudioTrack::replaceFootage(QVFootage* footage, const KWURL& url, const KWString& undoName,
                                  std::uint32_t addFlags)
{
    QVScene* scene = getScene();
    if (!scene)
        return false;
    // Covers both the audio and the prefetch queue. It runs before the swap, so that queued work
    // for the old footage is dropped, and again afterwards for jobs queued while footage and
    // timing were changing.
    const auto cancelAudioJobs = [] {
        RSNBRenderQueue::CancelUserJobs(RSNBRenderQueue::_audioQueueID, false);
        RSNBRenderQueue::CancelUserJobs(RSNBRenderQueue::_prefetchQueueID, false);
    };
    cancelAudioJobs();
    if (!footage) {
        FLMediaManager& media = FLMediaManager::getInstance();
        std::shared_ptr<FLClip> clip;
        // The tests run left to right and stop at the first failure: an empty URL never reaches
        // the media manager, and the clip is opened only when a reader exists for it.
        if (url.isEmpty() || !theApp || !media.findReader(url, true) || media.open(url, clip, nullptr, true) != kFLNoErr ||
            !clip)
            return false;
        footage = dynamic_cast<QVFootage*>(
            theApp->createSceneNode(qvChanRefClassID::kFootage, url.getFilename(), QVChannelBase::nextID()));
        if (!footage)
            return false;
        // The clip goes in before the node joins the scene, so the scene receives footage that
        // already has its media. `clip` is empty after the move.
        footage->setClip(std::move(clip), true, true, false);
        scene->addNode(footage, undoName.empty() ? KWString(QVLocalizedString("Undo Footage Replace")) : undoName,
                       addFlags, false, nullptr);
    }
    // Saved before setFootage, which overwrites both offset and extent. A track trimmed to 2 s
    // would otherwise grow to the full length of a 10 s replacement; SetTimeOffsetAndExtent is
    // given the old values to prevent that.
    const KWTimeRange extent = getTimeExtent();
    const CMTime offset = getRootChannel()->getTimeOffset();
    const CMTime frame = scene->getSettings().getFrameDuration();
    setFootage(footage, frame);
    QVRetimingUtil::SetTimeOffsetAndExtent(getRootChannel(), offset, extent, frame);
    // The parent's range depends on its children, so it is recomputed after this track's timing is
    // final.
    if (QVSceneNode* parent = getParent())
        if (auto* root = dynamic_cast<QVChannelObjectRoot*>(parent->getRootChannel()))
            root->recomputeTimeRangeFromChildren(true, true, true, true, false);
    cancelAudioJobs();
    return true;
}

QVFootage* QVAudioTrack::getFootage() const { return dynamic_cast<QVFootage*>(_footage->getNode()); }

std::uint32_t QVAudioTrack::getSourceObjectID() const { return _footage->getObjectID(); }

void QVAudioTrack::resetFootageInfo()
{
    QVFootage* footage = getFootage();
    if (!footage)
        return;
    bool trackChanged = false;
    if (getTrackID() > static_cast<std::uint32_t>(std::max(footage->getAudioTracks(), 0))) {
        setTrackID(0);
        trackChanged = true;
    }
    // setChannelID(0) also sets the output bus to 0. The layout is cleared whenever the track or
    // the channel was reset, since it described the earlier choice.
    if (getChannelID() > footage->getAllAudioChannels()) {
        setChannelID(0);
        setChannelsLayout(0);
    } else if (trackChanged) {
        setChannelsLayout(0);
    }
}

void QVAudioTrack::setTrackID(std::uint32_t track) { _trackID->setValue(kCMTimeZero, track); }
std::uint32_t QVAudioTrack::getTrackID() const { return _trackID->getValueAsUint(kCMTimeZero); }
// Choosing a channel also routes the track to the bus of the same number. A caller that wants
// another bus must call setOutputBus after this, not before.
void QVAudioTrack::setChannelID(std::uint32_t channel)
{
    _channelID->setValue(kCMTimeZero, channel);
    setOutputBus(static_cast<std::int32_t>(channel));
}
std::uint32_t QVAudioTrack::getChannelID() const { return _channelID->getValueAsUint(kCMTimeZero); }
void QVAudioTrack::setChannelsLayout(std::int32_t layout) { _channelsLayout->setValue(kCMTimeZero, layout); }
std::int32_t QVAudioTrack::getChannelsLayout() const { return _channelsLayout->getValueAsInt(kCMTimeZero); }
void QVAudioTrack::setOutputBus(std::int32_t bus) { _outputBus->setValue(kCMTimeZero, bus); }
std::int32_t QVAudioTrack::getOutputBus() const { return _outputBus->getValueAsInt(kCMTimeZero); }

KWString QVAudioTrack::getChannelName() const
{
    QVFootage* footage = getFootage();
    const std::uint32_t channel = getChannelID();
    // Channel 0 means no single channel is chosen, so there is no name. Others count from 1 while
    // the clip counts from 0: channel 3 asks the clip for index 2.
    if (!footage || channel == 0)
        return KWString();
    const std::shared_ptr<FLClip> clip = footage->getClip();
    if (!clip)
        return KWString();
    return KWString(clip->getAudioChannelName(getTrackID(), channel - 1));
}

std::uint32_t QVAudioTrack::getFootageChannels() const
{
    QVFootage* footage = getFootage();
    // Without footage the answer is stereo, the same fallback getChannelCount uses.
    return footage ? footage->getAllAudioChannels() : 2;
}

// Sums the channels of all tracks, counting a track that reports none as one. Tracks with 0, 2 and
// 6 channels give 1 + 2 + 6 = 9. A negative track count is treated as zero.
std::uint32_t QVAudioTrack::countedFootageChannels(const QVFootage& footage) const
{
    std::uint32_t total = 0;
    const std::int32_t tracks = std::max(footage.getAudioTracks(), 0);
    for (std::int32_t t = 0; t < tracks; ++t)
        total += std::max<std::uint32_t>(footage.getAudioChannels(static_cast<std::uint32_t>(t)), 1);
    return total;
}

std::int64_t QVAudioTrack::openMedia()
{
    QVFootage* footage = getFootage();
    return footage ? footage->openMedia() : 0;
}

QVImageElement* QVAudioTrack::getLinkedImageElement() const
{
    QVChannelSceneNode* root = getRootChannel();
    QVScene* scene = getScene();
    // Without the linked flag on this track's root the linked IDs are not even looked at.
    if (!root || !root->testFoldFlag(kLinkedFoldFlag) || !scene)
        return nullptr;
    // The first linked element that qualifies wins, so the order of the IDs matters. IDs of nodes
    // that are gone or are not image elements fail the cast and are skipped, as are locked
    // elements and those whose own root lacks the linked flag.
    for (std::uint32_t id : getLinkedIDs()) {
        QVSceneNode* node = scene->getNode(id);
        auto* element = dynamic_cast<QVImageElement*>(node);
        if (!element || element->isLocked(true))
            continue;
        if (!element->getRootChannel() || !element->getRootChannel()->testFoldFlag(kLinkedFoldFlag))
            continue;
        return element;
    }
    return nullptr;
}

// --- Format -----------------------------------------------------------------------------------------

std::uint32_t QVAudioTrack::getChannelCount() const
{
    QVFootage* footage = getFootage();
    if (!footage || footage->getAudioTracks() <= 0)
        return 2;
    // The mono layout is tested before the track count, so it gives one channel however many the
    // footage has.
    if (getChannelsLayout() == kMonoLayout)
        return 1;
    // A single track plays at its own width up to stereo: 0 or 1 channels give 1, 2 give 2, and 6
    // give 2. Footage with several tracks gives 2 as well.
    if (footage->getAudioTracks() == 1) {
        const std::uint32_t channels = footage->getAudioChannels(0);
        return channels < 3 ? std::max<std::uint32_t>(channels, 1) : 2;
    }
    return 2;
}

double QVAudioTrack::getSampleRate() const
{
    QVFootage* footage = getFootage();
    // Tracks without footage use 44100, which makeSampleSource repeats; the two values must stay
    // equal.
    return footage ? footage->getAudioSampleRate(getTrackID()) : 44100.0;
}

std::uint64_t QVAudioTrack::getSampleCount() const
{
    QVFootage* footage = getFootage();
    return footage ? footage->getAudioSamples(getTrackID()) : 0;
}

namespace {

/// The effective time scale of a root, held to what the time-scale channel
/// allows (0.001 to 8; not finite counts as 1).
double heldTrackTimeScale(QVChannelObjectRoot* root)
{
    const double scale = QVRetimingUtil::GetEffectiveTimeScale(root);
    // Tested before the clamp because std::clamp passes NaN through. Within the clamp, a scale of
    // 0 becomes 0.001 and 20 becomes 8, so callers can divide by the result.
    if (!std::isfinite(scale))
        return 1.0;
    return std::clamp(scale, 0.001, 8.0);
}

} // namespace

// Length of the track in frames at the mixer's `rate`, optionally after retiming. 44100 samples at
// 44100 Hz give 48000 frames at 48000 Hz, and 24000 when retimed at speed 2.
std::uint64_t QVAudioTrack::getMixedSampleCount(double rate, bool retimed) const
{
    const double r = getSampleRate();
    // Written as negated comparisons so that NaN is rejected along with zero and negative rates.
    if (!(r > 0.0) || !(rate > 0.0))
        return 0;
    // The small addend keeps a product that lands just under a whole number through rounding, such
    // as 47999.99999999, from losing a frame.
    double frames = std::floor(static_cast<double>(getSampleCount()) * rate / r + 1e-7);
    // A track played at speed s lasts 1 / s of its length.
    if (retimed)
        frames = std::floor(frames / heldTrackTimeScale(getRootChannel()) + 1e-7);
    return frames > 0.0 ? static_cast<std::uint64_t>(frames) : 0;
}

// The same length as a media time, but truncated without the small addend, so it can be one frame
// shorter than getMixedSampleCount. An unusable rate gives a duration of zero.
CMTime QVAudioTrack::getMixedDuration(double rate, bool retimed) const
{
    const double r = getSampleRate();
    double frames = r > 0.0 && rate > 0.0 ? std::trunc(static_cast<double>(getSampleCount()) * rate / r) : 0.0;
    if (retimed)
        frames = std::trunc(frames / heldTrackTimeScale(getRootChannel()));
    return trackSampleTime(frames > 0.0 ? static_cast<std::uint64_t>(frames) : 0, rate);
}

// Tells whether sample `s` falls inside the track's extent on the timeline. getSampleData uses it
// to silence tracks outside their extents while scrubbing.
bool QVAudioTrack::isActiveAtSample(std::uint64_t s) const
{
    QVScene* scene = getScene();
    if (!scene)
        return false;
    QVChannelSceneNode* root = getRootChannel();
    // Speed is applied by scaling the rate: at 48000 Hz and speed 2 the scale is 96000, so sample
    // 96000 lies 1 s after the track's offset instead of 2 s.
    double r = getSceneSampleRate();
    if (QVRetimingUtil::CanRetimeSimple(root))
        r *= heldTrackTimeScale(root);
    const CMTime frameDuration = scene->getSettings().getFrameDuration();
    const CMTime sample = trackSampleTime(s, r);
    const CMTime t = CMTimeAdd(QVAudioFrameTimeFromSampleTime(sample, frameDuration.timescale),
                               root ? root->getTimeOffset() : kCMTimeZero);
    const KWTimeRange extent = getTimeExtent();
    // The last active time is one frame before the end, and both ends are inclusive. An extent
    // from 0 to 10 s at 25 frames per second is active up to 9.96 s.
    const CMTime last = CMTimeSubtract(CMTimeAdd(extent.start, extent.duration), frameDuration);
    return CMTimeCompare(extent.start, t) <= 0 && CMTimeCompare(t, last) <= 0;
}

CMTime QVAudioTrack::getNaturalDuration() const
{
    QVFootage* footage = getFootage();
    return footage ? footage->getNaturalDuration() : kCMTimeZero;
}

// Bit 1 is added to whatever the retiming gives. A track without footage returns a fixed value and
// never consults the retiming.
std::uint32_t QVAudioTrack::getNaturalDurationFlags()
{
    if (!getFootage())
        return 6;
    return QVRetimingUtil::GetRetimeNaturalDurationFlags(getRootChannel()) | 0x1u;
}

// --- Mute, solo, level, pan -------------------------------------------------------------------------

bool QVAudioTrack::getMute() const { return _mute->getValueAsInt(kCMTimeZero) != 0; }
void QVAudioTrack::setMute(bool on) { _mute->setValue(kCMTimeZero, on ? 1.0 : 0.0); }
// Reads the value at `time`, whereas the overload without arguments reads at time zero. The return
// value only says whether `out` could be written; the mute state itself is in `*out`. getSolo,
// getVolume and getPan follow the same pattern.
bool QVAudioTrack::getMute(bool* out, const CMTime& time) const
{
    if (!out)
        return false;
    *out = _mute->getValueAsInt(time) != 0;
    return true;
}
void QVAudioTrack::setMute(bool on, const CMTime& time) { _mute->setValue(time, on ? 1.0 : 0.0); }
bool QVAudioTrack::getSolo() const { return _solo->getValueAsInt(kCMTimeZero) != 0; }
void QVAudioTrack::setSolo(bool on) { _solo->setValue(kCMTimeZero, on ? 1.0 : 0.0); }
bool QVAudioTrack::getSolo(bool* out, const CMTime& time) const
{
    if (!out)
        return false;
    *out = _solo->getValueAsInt(time) != 0;
    return true;
}
void QVAudioTrack::setSolo(bool on, const CMTime& time) { _solo->setValue(time, on ? 1.0 : 0.0); }
bool QVAudioTrack::getVolume(double* out, const CMTime& time) const
{
    if (!out)
        return false;
    *out = _level->getValueAsDouble(time);
    return true;
}
void QVAudioTrack::setVolume(double value, const CMTime& time) { _level->setValue(time, value); }
bool QVAudioTrack::getPan(double* out, const CMTime& time) const
{
    if (!out)
        return false;
    *out = _pan->getValueAsDouble(time);
    return true;
}
void QVAudioTrack::setPan(double value, const CMTime& time) { _pan->setValue(time, value); }
double QVAudioTrack::getPan(const CMTime& time) const { return _pan->getValueAsDouble(time); }

// --- Picture ----------------------------------------------------------------------------------------

void QVAudioTrack::getBounds(KWRect<double>* rect, const QVRenderState&)
{
    if (!rect)
        return;
    // Default placement: the rectangle is 140 by 101 and its y is top - 101, so these values
    // centre it on the origin (x -70, y -50.5).
    double x = -70.0, top = 50.5;
    QVFootage* footage = getFootage();
    const std::shared_ptr<FLClip> clip = footage ? footage->getClip() : nullptr;
    // Only a mono track with a chosen channel is placed by its speaker position. In a 1920 by 1080
    // scene with more than two channels, position 1 gives x -960 and top 490, so y is 389;
    // position 5 gives top -439 and y -540, on the lower edge.
    if (getChannelsLayout() == kMonoLayout && clip && getChannelID() > 0) {
        QVScene* scene = getScene();
        const double w = scene ? scene->getSettings().width : 0.0;
        const double h = scene ? scene->getSettings().height : 0.0;
        const double sideTop = footage->getAllAudioChannels() > 2 ? h / 2 - 50 : 50.5;
        switch (clip->getAudioChannelSpeakerPosition(getTrackID(), getChannelID() - 1)) {
        case 1: x = -w / 2; top = sideTop; break;
        case 2: x = w / 2 - 140; top = sideTop; break;
        case 3: x = -70; top = h / 2; break;
        case 4: x = -70; top = 50.5; break;
        case 5: x = -w / 2; top = 101 - h / 2; break;
        case 6: x = w / 2 - 140; top = 101 - h / 2; break;
        default: break;
        }
    }
    *rect = KWRect<double>(x, top - 101.0, 140.0, 101.0);
}

NBRef<NBNode> QVAudioTrack::getNimbrelGraph(const QVRenderParams& params, NBRenderer* renderer,
                                            KWColorSpaceHandle& colorSpace, KWMatrix44Tmpl<double>& pixelTransform)
{
    // The order of these tests decides the picture: previews get no graph, missing files get the
    // placeholder even if a clip is still present, and the waveform needs both a clip and at least
    // one audio track.
    if (params.getRenderState()._isPreview)
        return NBRef<NBNode>();
    QVFootage* footage = getFootage();
    if (footage && footage->getIsFileMissing())
        return footage->getPlaceHolderNimbrelGraph(params, colorSpace, pixelTransform);
    if (footage && footage->getClip() && footage->getAudioTracks() > 0)
        return getWaveformGraph(params, renderer, colorSpace, pixelTransform);
    // No footage, no clip or no sound.
    return QVFootage::getErrorNimbrelGraph(params, colorSpace, pixelTransform);
}

bool QVAudioTrack::canBeExported() { return false; }

namespace {

// Makes every master track in the scene drop its static hash. A null scene is allowed, since a
// track may not belong to one.
void invalidateMasters(QVScene* scene)
{
    if (scene)
        for (auto it = scene->begin_t<QVAudioMasterTrack>(); it != scene->end_t<QVAudioMasterTrack>(); ++it)
            if (QVAudioMasterTrack* master = *it)
                master->invalidateStaticHash();
}

} // namespace

void QVAudioTrack::invalidateStaticHash()
{
    // The track's own hash is dropped before those of the masters.
    QVAudioTrackBase::invalidateStaticHash();
    invalidateMasters(getScene());
}

void QVAudioTrack::didAddToScene(QVScene* scene)
{
    // Uses the scene passed in and runs after the base class has handled the addition.
    QVAudioTrackBase::didAddToScene(scene);
    invalidateMasters(scene);
}

void QVAudioTrack::willRemoveFromScene(QVScene* scene)
{
    // Mirror image of didAddToScene: the masters are invalidated before the base class handles the
    // removal.
    invalidateMasters(scene);
    QVAudioTrackBase::willRemoveFromScene(scene);
}

// --- Audio cache ------------------------------------------------------------------------------------

std::uint64_t QVAudioTrack::getEndSample(double rate) const { return getMixedSampleCount(rate, false); }

// Key of one cached block. It covers the footage path and modification date as well as the format,
// so an edited file or another rate gets new blocks. `blockStart` must be a block boundary; any
// other position gives a key that no lookup through trackBlockStart produces.
KWHash128 QVAudioTrack::getCacheHashKey(std::uint32_t trackID, std::uint32_t channelID, std::uint64_t blockStart,
                                        std::uint32_t channels, double rate, bool peaks) const
{
    KWHashWriteStream stream;
    QVFootage* footage = getFootage();
    QVAudioTrackSampleSource::writeCacheKey(
        stream, footage != nullptr, footage ? footage->getURL().getPath() : KWString(),
        footage ? static_cast<std::uint32_t>(footage->getModificationDate()) : 0u, trackID, channelID, blockStart,
        channels, rate, peaks);
    // Each value is wrapped in its own element, which keeps neighbouring values apart in the
    // hashed stream. The order of the writes is part of the key.
    const auto element = [&stream](auto value) {
        stream.startElement(0);
        stream.writeValue(value);
        stream.endElement();
    };
    QVChannelSceneNode* root = getRootChannel();
    // Retiming enters the key for peaks only; sample keys ignore it, so changing the speed leaves
    // cached sample blocks usable. End condition and loop offset are added only while time remap
    // is 0.
    if (peaks && QVRetimingUtil::CanRetimeSimple(root)) {
        element(QVRetimingUtil::GetEffectiveTimeScale(root));
        if (QVRetimingUtil::GetTimeRemap(root) == 0) {
            element(static_cast<std::int32_t>(QVRetimingUtil::GetEndCondition(root)));
            element(QVRetimingUtil::GetLoopOffset(root));
        }
    }
    return stream.getHash();
}

// Copies what reading needs into a description, so the source works from these values and not from
// the track. It also shares ownership of the clip, which keeps the clip alive as long as the
// source. Settings changed later need a new source.
std::shared_ptr<const QVAudioTrackSampleSource> QVAudioTrack::makeSampleSource() const
{
    QVAudioTrackSampleSource::Description d;
    d.objectID = getObjectID();
    d.trackID = getTrackID();
    d.channelID = getChannelID();
    d.channels = getChannelCount();
    if (QVFootage* footage = getFootage()) {
        d.hasFootage = true;
        d.path = footage->getURL().getPath();
        d.modificationDate = static_cast<std::uint32_t>(footage->getModificationDate());
        d.clip = footage->getClip();
        d.mediaName = footage->getName().toUTF8();
        d.trackName = getName().toUTF8();
        // The reason doubles as the marker of a missing file, so an empty reason is replaced by a
        // non-empty text.
        if (footage->getIsFileMissing())
            d.missingReason = footage->getMissingReason().empty() ? "missing" : footage->getMissingReason();
        // Mono extraction is asked for only when the footage has at least two channels to pick
        // from.
        d.mono = getChannelsLayout() == kMonoLayout && footage->getAllAudioChannels() >= 2;
        const std::int32_t tracks = std::max(footage->getAudioTracks(), 0);
        for (std::int32_t t = 0; t < tracks; ++t)
            d.trackChannels.push_back(footage->getAudioChannels(static_cast<std::uint32_t>(t)));
        d.sampleCount = getSampleCount();
        d.sampleRate = getSampleRate();
    } else {
        d.sampleRate = 44100.0;
    }
    return std::make_shared<QVAudioTrackSampleSource>(std::move(d));
}

// Builds a fresh source on each call, so the block reflects the current settings. The mixer only
// decides whether playback is live; a null mixer counts as not live. `offset` and `frames` report
// where the requested range starts in the block and how much of it the block holds.
QVAudioRef QVAudioTrack::getCacheEntry(std::uint64_t start, std::uint32_t count, std::uint32_t channels, double rate,
                                       QVAudioMixer* mixer, bool, std::uint32_t* offset, std::uint32_t* frames)
{
    return makeSampleSource()->getCacheEntry(start, count, channels, rate, mixer && mixerIsLive(*mixer), offset,
                                             frames);
}

bool QVAudioTrack::cacheSampleData(std::uint64_t start, std::uint32_t count, std::uint32_t channels, double rate)
{
    return makeSampleSource()->cacheSampleData(start, count, channels, rate);
}

// Returns a buffer even when the overload below reports false. That overload clears its
// destination first, so such a buffer holds silence.
QVAudioRef QVAudioTrack::getSampleData(std::uint64_t start, std::uint32_t count, std::uint32_t channels, double rate,
                                       QVAudioMixer* mixer)
{
    auto buffer = std::make_shared<KWAudioBuffer>(count, channels, 4, true, rate);
    (void)getSampleData(buffer->getSamples(), start, count, channels, rate, mixer);
    return buffer;
}

// Fills `destination`, which must hold count * channels floats. Returns false when the track has
// nothing to play at `start`; true does not promise that every block was found.
bool QVAudioTrack::getSampleData(float* destination, std::uint64_t start, std::uint32_t count, std::uint32_t channels,
                                 double rate, QVAudioMixer* mixer)
{
    if (!destination)
        return false;
    const std::size_t total = std::size_t(count) * channels;
    // Cleared before any other test, so each early return and each block that is not available
    // leaves silence instead of old data.
    std::fill(destination, destination + total, 0.0f);
    if (mixer && mixerGatesScrub(*mixer) && !isActiveAtSample(start))
        return false;
    // The end is measured without retiming, so `start` is compared with the track's length at
    // normal speed.
    if (getEndSample(rate) < start)
        return false;
    if (total == 0)
        return true;
    std::size_t copied = 0;
    std::uint64_t done = 0;
    // One pass per block. With blocks of B frames, start B - 100 and count 300 copies 100 frames
    // and then 200. `copied` counts floats over all channels while `done` counts frames.
    while (copied < total) {
        std::uint32_t offset = 0, frames = 0;
        QVAudioRef block = getCacheEntry(start + done, static_cast<std::uint32_t>(count - done), channels, rate, mixer,
                                         false, &offset, &frames);
        // Also guards against an endless loop: a block with zero frames would not advance either
        // counter.
        if (!block || !block->getSamples() || frames == 0)
            break;
        // `offset` is in floats, not frames or bytes. The copy relies on getCacheEntry reporting
        // no more frames than were asked for.
        std::memcpy(destination + copied, block->getSamples() + offset, std::size_t(frames) * channels * sizeof(float));
        copied += std::size_t(frames) * channels;
        done += frames;
    }
    return true;
}

// Finds or builds the peak block containing `start`. The outputs are zeroed first, so they are
// defined on failure too. On success `frames` counts peaks, not sample frames.
QVAudioRef QVAudioTrack::getPeakCacheEntry(std::uint64_t start, std::uint32_t count, std::uint32_t channels,
                                           double rate, QVAudioMixer* mixer, std::uint32_t* offset,
                                           std::uint32_t* frames)
{
    if (offset)
        *offset = 0;
    if (frames)
        *frames = 0;
    const std::uint64_t blockStart = trackBlockStart(start);
    const KWHash128 key = getCacheHashKey(getTrackID(), getChannelID(), blockStart, channels, rate, true);
    QVCacheManager* cache = QVCacheManager::Instance();
    QVAudioRef peaks = cache->getAudioForKey(key);
    if (!peaks) {
        // The sample offset and frame count are not needed, because peaks are computed for the
        // whole block and cached under its start. Later requests anywhere in the block then find
        // them.
        QVAudioRef samples = getCacheEntry(start, count, channels, rate, mixer, false, nullptr, nullptr);
        if (!samples)
            return nullptr;
        peaks = getPeaksFromSamples(samples, kBlockFrames, channels, rate);
        if (!peaks)
            return nullptr;
        cache->addAudio(peaks, key, kTrackPeakKind, blockStart);
    }
    if (offset)
        *offset = static_cast<std::uint32_t>(channels * (start % kBlockFrames));
    // One peak covers four frames, and a partial group is dropped: 300 frames give 75 peaks, 10
    // give 2 and 3 give 0. A result of 0 ends the loop in getPeakData.
    if (frames)
        *frames = static_cast<std::uint32_t>(std::floor(trackFramesInBlock(start, count) * 0.25 + 1e-7));
    return peaks;
}

QVAudioRef QVAudioTrack::getPeakData(std::uint64_t start, std::uint32_t count, std::uint32_t channels, double rate,
                                     std::uint32_t sampleSize, QVAudioMixer* mixer)
{
    // The base class supplies the output buffer. It is returned as it came when the range starts
    // past the end or is empty, and any part no block reaches keeps the base class's content.
    QVAudioRef out = QVAudioTrackBase::getPeakData(start, count, channels, rate, sampleSize, mixer);
    if (getEndSample(rate) < start || std::uint64_t(channels) * count == 0 || !out->getData())
        return out;
    std::uint8_t* bytes = out->getData();
    const std::size_t limit = out->getByteSize();
    // A peak takes two bytes per channel, so four bytes in stereo.
    const std::size_t peakBytes = 2 * std::size_t(channels);
    std::size_t written = 0;
    std::uint64_t done = 0;
    while (done < count && written < limit) {
        std::uint32_t frames = 0;
        QVAudioRef block = getPeakCacheEntry(start + done, static_cast<std::uint32_t>(count - done), channels, rate,
                                             mixer, nullptr, &frames);
        if (!block || !block->getData() || frames == 0)
            break;
        // Position inside the block, in peaks. At 400 frames into a block this is 100, which in
        // stereo is byte 400.
        const std::size_t first = ((start + done) % kBlockFrames) / 4;
        const std::size_t n = std::min<std::size_t>(std::size_t(frames) * peakBytes, limit - written);
        // Bytes the block really has from that position on. The copy is limited by this as well as
        // by the room left in the output, so a short block is not read past its end.
        const std::size_t available = block->getByteSize() > first * peakBytes ? block->getByteSize() - first * peakBytes : 0;
        std::memcpy(bytes + written, block->getData() + first * peakBytes, std::min(n, available));
        // Advances by the full size even if fewer bytes were copied, so that later blocks still
        // land at their proper place in time.
        written += n;
        done += 4 * std::uint64_t(frames);
    }
    return out;
}

// Worker side of prefetching: loads kPrefetchFrames frames from the job's time into the cache.
// Returns 0 on success or when there is no scene to work for, and 2 when the rate or time is
// unusable or caching fails.
std::int32_t QVAudioTrack::prefetchAudio(QVNBAudioPrefetchJob* job)
{
    QVScene* scene = job ? job->getScene() : nullptr;
    if (!scene)
        return 0;
    const double rate = scene->getSettings().audioSampleRate;
    // The job's time in frames at the scene's rate (whole frames, toward
    // zero); a time before the start prefetches from the first frame.
    if (!(rate >= 1.0) || rate > static_cast<double>(kCMTimeMaxTimescale))
        return 2;
    const CMTime at = CMTimeConvertScale(job->getTime(), static_cast<CMTimeScale>(std::trunc(rate)),
                                         kCMTimeRoundingMethod_RoundTowardZero);
    // An invalid, indefinite or infinite time has no usable value, so it is refused before `value`
    // is read.
    if (!CMTIME_IS_NUMERIC(at))
        return 2;
    const std::uint64_t position = at.value > 0 ? static_cast<std::uint64_t>(at.value) : 0;
    return cacheSampleData(position, kPrefetchFrames, getChannelCount(), rate) ? 0 : 2;
}

// Playback side of prefetching: looks kPrefetchFrames beyond `time` and posts a job if that block
// is not cached. False means a bad rate or a position past the track's end. True also covers a
// block that was already there, so it does not mean a job was posted.
bool QVAudioTrack::prefetchAudio(const CMTime& time, std::uint32_t channels, double rate)
{
    // A rate below 1 would truncate to a scale of 0, and one above the maximum would not fit a
    // CMTime scale. The negated comparison rejects NaN too.
    if (!(rate >= 1.0) || rate > static_cast<double>(kCMTimeMaxTimescale))
        return false;
    const auto scale = static_cast<CMTimeScale>(std::trunc(rate));
    const CMTime ahead = CMTimeAdd(time, CMTimeMake(kPrefetchFrames, scale));
    if (CMTimeCompare(ahead, trackSampleTime(getEndSample(rate), rate)) > 0)
        return false;
    const CMTime at = CMTimeConvertScale(ahead, scale, kCMTimeRoundingMethod_RoundTowardZero);
    const std::uint64_t position = at.value > 0 ? static_cast<std::uint64_t>(at.value) : 0;
    const std::uint64_t blockStart = trackBlockStart(position);
    // Looked up with the sample key (last argument false). The key must match the one the sample
    // blocks are stored under, or the same block would be requested again and again.
    if (!QVCacheManager::Instance()->getAudioForKey(
            getCacheHashKey(getTrackID(), getChannelID(), blockStart, channels, rate, false)))
        postAudioPrefetchInstruction(trackSampleTime(blockStart, rate));
    return true;
}

void QVAudioTrack::postAudioPrefetchInstruction(const CMTime& time)
{
    // The job is given the track's object ID, not a pointer to the track, together with the scene
    // it belongs to.
    NBRef<QVNBAudioPrefetchJob> job(new QVNBAudioPrefetchJob(time, getScene(), getObjectID()));
    RSNBRenderQueue::EnqueueUserJob(job.get(), RSNBRenderQueue::_prefetchQueueID);
}
