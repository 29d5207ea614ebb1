/*
 * Delivers the scene's mixed sound, and the peaks drawn from it, in blocks of kBlockFrames kept in
 * the shared cache. getSampleData() and getPeakData() walk a request block by block; the entry
 * calls beneath them build a hash key, look it up and, on a miss, have the caller's mixer fill a
 * whole block. The key takes in the settings of the master and of the tracks that are heard, so an
 * edit leads to a new key instead of an old block. Mute, level, pan and layout are channels in the
 * object folder, and bindChannels() must have set their pointers before any accessor runs, as none
 * checks them. The two calc hash methods add the tracks' hashes to the master's own.
 */
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Audio/QVAudioMixer.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <kernwell/KWAudioBuffer.h>
#include <kernwell/KWHashWriteStream.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDecibel.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Handed to the cache's addAudio() with a new block: the first for mixed samples, the second for
// peaks.
constexpr std::uint32_t kMasterSampleKind = 2;
constexpr std::uint32_t kMasterPeakKind = 1;
/// The play flag of a mixer that mixes a single track.
constexpr std::uint32_t kMasterSingleTrackFlag = 2;

/// The mixer's play flags (its mode where it keeps no others).
template <class Mixer> std::uint32_t mixerPlayFlags(const Mixer& mixer)
{
    // The choice is made at compile time and has to sit in a template, since with a fixed type a
    // missing member would be an error and not a false condition. A mode returned here is tested
    // for the same bit as play flags are.
    if constexpr (requires { mixer.getPlayFlags(); })
        return mixer.getPlayFlags();
    else
        return mixer.getMode();
}

/// The object ID of a single-track mixer's track; 0 when it cannot say.
template <class Mixer> std::uint32_t mixerSingleTrackID(const Mixer& mixer)
{
    if constexpr (requires { mixer.getSingleTrackID(); })
        return mixer.getSingleTrackID();
    else
        return 0;
}

/// Fills `frames` frames of mixed sound from `blockStart` into
/// `destination` through the mixer: its own block call when it has one,
/// else (float only) its mix.
template <class Mixer>
bool mixerFill(Mixer& mixer, std::uint64_t blockStart, std::uint32_t frames, std::uint32_t channels,
               std::uint32_t sampleSize, void* destination, double rate, bool flag)
{
    if constexpr (requires { mixer.getSampleData(blockStart, frames, channels, sampleSize, destination, rate, flag); }) {
        return mixer.getSampleData(blockStart, frames, channels, sampleSize, destination, rate, flag);
    } else {
        // mix() writes floats, so a sample size other than four bytes is refused before the buffer
        // is touched.
        if (sampleSize != 4)
            return false;
        auto* out = static_cast<float*>(destination);
        // Frames times channels gives the number of floats, widened first so that the product is
        // not cut to 32 bits. The limits are uneven: 1.3 becomes 0.99, while -1.3 becomes -1.0.
        mixer.mix(static_cast<std::int64_t>(blockStart), frames, channels, rate, out);
        // The mixed sound held below full scale.
        for (std::size_t i = 0, n = std::size_t(frames) * channels; i < n; ++i)
            out[i] = std::clamp(out[i], -1.0f, 0.99f);
        return true;
    }
}

} // namespace

QVAudioMasterTrack::QVAudioMasterTrack(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVAudioTrackBase(factory, name, objectID)
{
    bindChannels();
}

QVAudioMasterTrack::QVAudioMasterTrack(QVAudioMasterTrack& source, std::uint32_t copyFlags)
    : QVAudioTrackBase(source, copyFlags)
{
    // The channel pointers are not taken from the source; they are looked up in this track's own
    // object folder. Sharing the source's pointers would make this master read and change the
    // source's settings.
    bindChannels();
}

QVAudioMasterTrack::~QVAudioMasterTrack() = default;

QVSceneNode& QVAudioMasterTrack::operator=(const QVSceneNode& other)
{
    // A node of another class throws here, before anything is assigned. The lines below pass
    // values from channel to channel; the pointers stay on this master's own channels.
    const auto& source = dynamic_cast<const QVAudioMasterTrack&>(other);
    QVAudioTrackBase::operator=(other);
    _mute->assign(source._mute);
    _level->assign(source._level);
    _pan->assign(source._pan);
    _outputLayout->assign(source._outputLayout);
    return *this;
}

void QVAudioMasterTrack::bindChannels()
{
    // Each channel is looked up by its ID first and made only when the folder lacks it, so the
    // same code serves a new master and a copied one. A channel found under the ID but of another
    // type counts as lacking, because the cast gives null.
    QVChannelFolder& object = getObjectFolder();
    _mute = dynamic_cast<QVChannelBool*>(object.getChildWithID(kMuteID));
    if (!_mute)
        _mute = new QVChannelBool(false, QVLocalizedString("Channel Master Track Mute"), &object, kMuteID,
                                  kQVChannelFlagHidden);
    // Must be worked out before the two adopt calls, after which the folder would no longer show
    // whether the channels were there. One of the two being present is enough to leave the curve
    // settings alone.
    const bool made = !object.getChildWithID(kLevelID) && !object.getChildWithID(kPanID);
    _level = adoptLevelChannel(QVLocalizedString("Channel Master Track Level"), object, kLevelID);
    _pan = adoptPanChannel(QVLocalizedString("Channel Master Track Pan"), object, kPanID);
    if (made) {
        // The master's level and pan curves are splines; as they are built,
        // so that a master without keys leaves its values to its parameters'
        // own "value" in files.
        _level->setIsSpline(true);
        _pan->setIsSpline(true);
        _level->keepCurveSettingsAsBuilt();
        _pan->keepCurveSettingsAsBuilt();
    }
    _outputLayout = dynamic_cast<QVChannelEnum*>(object.getChildWithID(kOutputLayoutID));
    if (!_outputLayout)
        _outputLayout = new QVChannelEnum(QVLocalizedString("Channel Master Track Output Layout"),
                                          QVLocalizedString("Channel Master Track Output Layout Enum"), &object,
                                          kOutputLayoutID, 0);
}

double QVAudioMasterTrack::getSampleRate() const { return getSceneSampleRate(); }
// Any layout other than 0 counts as six channels, so a new layout with another channel count needs
// its own case here.
std::uint32_t QVAudioMasterTrack::getNumChannels() const { return getOutputLayout() != 0 ? 6 : 2; }
// The forms without a time work on the value at time zero only; a mute with keys can differ
// elsewhere, which the timed forms below take into account.
bool QVAudioMasterTrack::getMute() const { return _mute->getValueAsInt(kCMTimeZero) != 0; }
void QVAudioMasterTrack::setMute(bool on) { _mute->setValue(kCMTimeZero, on ? 1.0 : 0.0); }
bool QVAudioMasterTrack::getMute(bool* out, const CMTime& time) const
{
    // A null destination is the only thing that gives false here; the volume and pan getters
    // follow the same rule.
    if (!out)
        return false;
    *out = _mute->getValueAsInt(time) != 0;
    return true;
}
void QVAudioMasterTrack::setMute(bool on, const CMTime& time) { _mute->setValue(time, on ? 1.0 : 0.0); }
bool QVAudioMasterTrack::getVolume(double* out, const CMTime& time) const
{
    if (!out)
        return false;
    *out = _level->getValueAsDouble(time);
    return true;
}
void QVAudioMasterTrack::setVolume(double value, const CMTime& time) { _level->setValue(time, value); }
bool QVAudioMasterTrack::getPan(double* out, const CMTime& time) const
{
    if (!out)
        return false;
    *out = _pan->getValueAsDouble(time);
    return true;
}
void QVAudioMasterTrack::setPan(double value, const CMTime& time) { _pan->setValue(time, value); }
// Read and written at time zero only, so one layout holds for the whole length of the scene.
QVAudioMasterLayout QVAudioMasterTrack::getOutputLayout() const { return _outputLayout->getValueAsInt(kCMTimeZero); }
void QVAudioMasterTrack::setOutputLayout(QVAudioMasterLayout layout) { _outputLayout->setValue(kCMTimeZero, layout); }

// --- Render hashes ----------------------------------------------------------------------------------

void QVAudioMasterTrack::calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited, bool)
{
    // The stream has to be a hash stream; any other kind throws std::bad_cast. Whatever it held is
    // dropped by the reset.
    auto& hashStream = dynamic_cast<KWHashWriteStream&>(stream);
    hashStream.reset();
    getRootChannel()->writeHeader(hashStream, false);
    for (QVChannelBase* channel : {static_cast<QVChannelBase*>(_mute), static_cast<QVChannelBase*>(_level),
                                   static_cast<QVChannelBase*>(_pan), static_cast<QVChannelBase*>(_outputLayout)}) {
        // Header and body are both hashed, so a channel's whole content counts and not just its
        // value at one time, as in calcHashForState().
        channel->writeHeader(hashStream, false);
        channel->writeBody(hashStream, false, false, false);
    }
    // The master's own hash is taken out before the tracks are visited, because they are handed
    // the same stream to work in. The total goes back into the stream at the end, where the caller
    // finds it.
    KWHash128 hash = hashStream.getHash();
    if (QVScene* scene = getScene())
        for (auto it = scene->begin_t<QVAudioTrack>(); it != scene->end_t<QVAudioTrack>(); ++it)
            if (QVAudioTrack* track = *it)
                hash += track->getStaticHash(hashStream, visited);
    hashStream.setHash(hash);
}

void QVAudioMasterTrack::calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                          QVObjectList& visited, bool)
{
    auto& hashStream = dynamic_cast<KWHashWriteStream&>(stream);
    const CMTime& time = params.getTime();
    hashStream.reset();
    hashStream.startElement(0);
    hashStream.writeValue(isActiveAtTime(time, true, true, true));
    hashStream.endElement();
    hashStream.startElement(0);
    // The written flag is masked out so that setting or clearing it does not change the hash;
    // every other flag does.
    hashStream.writeValue(static_cast<std::uint32_t>(getFlags() & ~static_cast<std::uint32_t>(kQVSceneNodeWritten)));
    hashStream.endElement();
    // Only the root channel itself is hashed here, not what lies beneath it; the channels that
    // matter are added one by one below.
    getRootChannel()->calcHashForStateSelfOnly(hashStream, time);
    _mute->calcHashForState(hashStream, time);
    _level->calcHashForState(hashStream, time);
    _pan->calcHashForState(hashStream, time);
    // Saved before the loop for the same reason as in calcStaticHash(): the tracks work in this
    // very stream.
    KWHash128 hash = hashStream.getHash();
    if (QVScene* scene = getScene())
        for (auto it = scene->begin_t<QVAudioTrack>(); it != scene->end_t<QVAudioTrack>(); ++it)
            if (QVAudioTrack* track = *it)
                hash += track->getHashForState(hashStream, params, visited);
    hashStream.setHash(hash);
}

// --- Mixed sound ------------------------------------------------------------------------------------

KWHash128 QVAudioMasterTrack::getCacheHashKey(std::uint64_t blockStart, std::uint32_t channels, double rate,
                                              std::uint32_t sampleSize, QVAudioMixer* mixer, bool peaks)
{
    // A stream of its own, so calls on several threads do not share hashing state.
    KWHashWriteStream stream;
    // Each value goes into an element of its own and keeps its own type, so a 64-bit start, a
    // double rate and a bool are each written as what they are.
    const auto element = [&stream](auto value) {
        stream.startElement(0);
        stream.writeValue(value);
        stream.endElement();
    };
    element(blockStart);
    element(channels);
    element(rate);
    element(sampleSize);
    // Keeps the sample block and the peak block of the same stretch of sound under different keys.
    element(peaks);
    // The master's mute, level, pan and layout shape the mixed samples as
    // much as the peaks: both keys hold them.
    getObjectFolder().writeHeader(stream, false);
    getObjectFolder().writeBody(stream, false, false, false);
    KWHash128 key = stream.getHash();

    QVScene* scene = getScene();
    // Each track's state as its channels hold it (mute, level, pan, media,
    // timing), hashed afresh: this runs on render threads, where the
    // track's cached static hash is not to be touched.
    const auto addTrack = [&](QVAudioTrack* track) {
        // Fresh for every track, so one track's content does not run into the next one's hash
        // before it is added to the key.
        KWHashWriteStream trackStream;
        track->getPropertiesFolder().writeHeader(trackStream, false);
        track->getPropertiesFolder().writeBody(trackStream, false, false, false);
        track->getObjectFolder().writeHeader(trackStream, false);
        track->getObjectFolder().writeBody(trackStream, false, false, false);
        key += trackStream.getHash();
        // Adds what the track itself says about this block; the folders hashed above do not depend
        // on the block, the channel count or the rate.
        key += track->getCacheHashKey(track->getTrackID(), track->getChannelID(), blockStart, channels, rate, peaks);
    };
    // When the mixer plays a single track, only that track goes into the key, so edits to the
    // others leave its blocks usable. Without a mixer the key is that of the full mix.
    if (mixer && (mixerPlayFlags(*mixer) & kMasterSingleTrackFlag) != 0) {
        const std::uint32_t id = mixerSingleTrackID(*mixer);
        if (auto* track = scene && id ? dynamic_cast<QVAudioTrack*>(scene->getNode(id)) : nullptr)
            addTrack(track);
    } else if (scene) {
        for (auto it = scene->begin_t<QVAudioTrack>(); it != scene->end_t<QVAudioTrack>(); ++it)
            if (QVAudioTrack* track = *it; track && track->isEnabled(true, false))
                addTrack(track);
    }
    return key;
}

QVAudioRef QVAudioMasterTrack::getCacheEntry(std::uint64_t start, std::uint32_t count, std::uint32_t channels,
                                             double rate, std::uint32_t sampleSize, QVAudioMixer* mixer,
                                             std::uint32_t* offset, std::uint32_t* frames, bool flag)
{
    // Both outputs are cleared first, so every early return reports zero frames, which
    // getSampleData() takes as the end.
    if (offset)
        *offset = 0;
    if (frames)
        *frames = 0;
    if (channels == 0 || sampleSize == 0)
        return nullptr;
    // Rounded down to a block boundary, so all requests within one block share a key. If a block
    // were 1000 frames, start 2300 would give 2000.
    const std::uint64_t blockStart = start - start % kBlockFrames;
    const KWHash128 key = getCacheHashKey(blockStart, channels, rate, sampleSize, mixer, false);
    QVCacheManager* cache = QVCacheManager::Instance();
    QVAudioRef block = cache->getAudioForKey(key);
    if (!block) {
        // Without a mixer the call is a plain cache lookup: a miss gives null.
        if (!mixer)
            return nullptr;
        // The whole block is mixed even when few frames are asked for, since later requests for
        // any part of it will find it under the same key. Four-byte samples are marked as float.
        auto mixed = std::make_shared<KWAudioBuffer>(kBlockFrames, channels, sampleSize, sampleSize == 4, rate);
        if (!mixed->getData() ||
            !mixerFill(*mixer, blockStart, kBlockFrames, channels, sampleSize, mixed->getData(), rate, flag))
            return nullptr;
        // Reached only after a successful fill, so a failed mix is not cached and will be tried
        // again.
        cache->addAudio(mixed, key, kMasterSampleKind, blockStart);
        block = std::move(mixed);
    }
    // Counted in samples, not frames: 300 frames into a stereo block gives 600.
    if (offset)
        *offset = static_cast<std::uint32_t>(channels * (start % kBlockFrames));
    // Never past the end of the block. With 1000-frame blocks, 300 frames in and 900 wanted, this
    // gives 700, and the caller asks again for the rest.
    if (frames)
        *frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(kBlockFrames - start % kBlockFrames, count));
    return block;
}

QVAudioRef QVAudioMasterTrack::getSampleData(std::uint64_t start, std::uint32_t count, std::uint32_t channels,
                                             double rate, std::uint32_t sampleSize, QVAudioMixer* mixer, bool flag)
{
    auto buffer = std::make_shared<KWAudioBuffer>(count, channels, sampleSize, sampleSize == 4, rate);
    const std::size_t total = buffer->getByteSize();
    if (total == 0)
        return buffer;
    std::uint8_t* out = buffer->getData();
    const std::size_t frameBytes = std::size_t(channels) * sampleSize;
    std::size_t copied = 0;
    std::uint64_t done = 0;
    // With 1000-frame blocks, start 2300 and count 900, the first pass copies 700 frames and the
    // second begins at 3000 and copies 200. Only the first pass can begin inside a block.
    while (copied < total) {
        std::uint32_t offset = 0, frames = 0;
        QVAudioRef block = getCacheEntry(start + done, static_cast<std::uint32_t>(count - done), channels, rate,
                                         sampleSize, mixer, &offset, &frames, flag);
        // A block that cannot be had ends the copying, and so does a zero frame count, which would
        // otherwise loop forever. The buffer is still returned at its full length.
        if (!block || !block->getData() || frames == 0)
            break;
        // The offset is in samples and needs only the sample size to become bytes; `done` and
        // `frames` are in frames and need the size of a whole frame.
        std::memcpy(out + done * frameBytes, block->getData() + std::size_t(offset) * sampleSize, frames * frameBytes);
        copied += frames * frameBytes;
        done += frames;
    }
    return buffer;
}

QVAudioRef QVAudioMasterTrack::getPeakCacheEntry(std::uint64_t start, std::uint32_t count, std::uint32_t channels,
                                                 double rate, std::uint32_t sampleSize, QVAudioMixer* mixer,
                                                 std::uint32_t* offset, std::uint32_t* frames)
{
    if (offset)
        *offset = 0;
    if (frames)
        *frames = 0;
    const std::uint64_t blockStart = start - start % kBlockFrames;
    const KWHash128 key = getCacheHashKey(blockStart, channels, rate, sampleSize, mixer, true);
    QVCacheManager* cache = QVCacheManager::Instance();
    QVAudioRef peaks = cache->getAudioForKey(key);
    if (!peaks) {
        // Peaks are made from float samples only. The test comes after the lookup, so it stops
        // just the making of new peaks.
        if (sampleSize != 4)
            return nullptr;
        // Asks for the samples through their own cache entry, which mixes and stores them if need
        // be. Offset and frame count are not wanted, because the peaks are made for the entire
        // block.
        QVAudioRef block = getCacheEntry(start, count, channels, rate, sampleSize, mixer, nullptr, nullptr, false);
        if (!block)
            return nullptr;
        peaks = getPeaksFromSamples(block, kBlockFrames, channels, rate);
        if (!peaks)
            return nullptr;
        cache->addAudio(peaks, key, kMasterPeakKind, blockStart);
    }
    const std::uint32_t within = static_cast<std::uint32_t>(start % kBlockFrames);
    // In frames here, unlike the sample offset from getCacheEntry(); getPeakData() turns it into a
    // peak index.
    if (offset)
        *offset = within;
    // Counts peaks, one for every four frames, with a remainder dropped: 700 frames give 175, and
    // so do 702.
    if (frames)
        *frames = static_cast<std::uint32_t>(std::floor(std::min<std::uint32_t>(kBlockFrames - within, count) * 0.25 + 1e-7));
    return peaks;
}

QVAudioRef QVAudioMasterTrack::getPeakData(std::uint64_t start, std::uint32_t count, std::uint32_t channels,
                                           double rate, std::uint32_t sampleSize, QVAudioMixer* mixer)
{
    // The base supplies the output buffer, and its size is the limit for everything copied below.
    QVAudioRef out = QVAudioTrackBase::getPeakData(start, count, channels, rate, sampleSize, mixer);
    std::uint8_t* bytes = out->getData();
    if (!bytes)
        return out;
    const std::size_t limit = out->getByteSize();
    // Each peak takes two bytes per channel, so a stereo peak is four bytes.
    const std::size_t peakBytes = 2 * std::size_t(channels);
    // Rounded up, so a part block at the end counts as one: 2500 frames with 1000-frame blocks
    // give 3.
    const std::uint32_t blocks = count / kBlockFrames + (count % kBlockFrames != 0 ? 1 : 0);
    std::size_t written = 0;
    std::uint64_t position = start;
    for (std::uint32_t k = 0; k < blocks && written < limit; ++k) {
        std::uint32_t offset = 0, frames = 0;
        QVAudioRef block =
            getPeakCacheEntry(position, count, channels, rate, sampleSize, mixer, &offset, &frames);
        if (!block || !block->getData())
            break;
        // Four frames share a peak, so an offset of 300 frames is peak 75, which in stereo begins
        // at byte 300.
        const std::size_t from = std::size_t(offset / 4) * peakBytes;
        // The full count is passed on every pass, so the room left in the output has to cap the
        // copy. The last term stops reads past the block's end, and its test keeps the unsigned
        // subtraction from wrapping when the block is shorter than `from`.
        const std::size_t n = std::min({limit - written, std::size_t(frames) * peakBytes,
                                        block->getByteSize() > from ? block->getByteSize() - from : 0});
        std::memcpy(bytes + written, block->getData() + from, n);
        written += n;
        // The next block from the first's aligned start on.
        position = (start - start % kBlockFrames) + std::uint64_t(kBlockFrames) * (k + 1);
    }
    return out;
}

QVAudioMasterTrack* QVAudioMasterTrack::findInScene(QVScene* scene)
{
    if (!scene)
        return nullptr;
    // Null entries are passed over; with several masters the first in the scene's order is
    // returned.
    for (auto it = scene->begin_t<QVAudioMasterTrack>(); it != scene->end_t<QVAudioMasterTrack>(); ++it)
        if (*it)
            return *it;
    return nullptr;
}
