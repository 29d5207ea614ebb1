/*
 * Gives audio tracks their common base: six hidden amplitude and peak channels, stereo 44100 Hz
 * defaults with silent peaks for derived tracks to override, and a waveform picture. Samples are
 * reduced to one low and one high byte per channel for every four frames, and those bytes are
 * folded into the columns of the picture. Building the render graph recomputes the waveform
 * through the virtual getPeakData, while the Nimbrel graph only picks up the last one built. The
 * two sides share just the _waveform pointer, which _waveformLock guards.
 */
#include <Talvex/CompositorObject/QVAudioTrackBase.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVUtilities.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Talvex/CompositorObject/QVAudioNimbrelNode.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/RenderEngine/QVTextureImage.h>

#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGraphBuilder.h>

#include <kernwell/KWAudioBuffer.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWImageAttributes.h>
#include <rasterine/RSTexture.h>
#include <rasterine/GLConstants.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <nimbrel/nodes/NBGLMultiBlend.h>
#include <paramlink/QVChannelDecibel.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVKeyframe.h>

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace {

/// Frames of the scene the waveform picture covers at most.
constexpr std::int64_t kAudioWaveformFrames = 300;
// Equal to the block length QVAudioTrack caches, so requests aligned to it line up with whole
// cached blocks. At four frames a peak, one block is 1024 peaks.
constexpr std::uint32_t kWaveformBlockFrames = 4096;

// One peak stands for four frames, with halves rounded up: 4096 frames give 1024 peaks, 5 give 1
// and 6 give 2. The result can therefore cover more frames than were passed in.
std::uint32_t audioRoundedPeakCount(std::uint32_t frames)
{
    return static_cast<std::uint32_t>(std::floor(frames * 0.25 + 0.5 + 1e-7));
}

// Writes the keyframe straight into the channel's curve instead of going through setValue. Nothing
// is written when the channel is null or has no curve.
void setAudioTrackBaseKey(QVChannelDouble* channel, double value, const CMTime& time)
{
    if (channel && channel->getCurve())
        channel->getCurve()->setKeyframe(time, value);
}

double audioChannelValue(const QVChannelDouble* channel, const CMTime& time)
{
    return channel ? channel->getValueAsDouble(time) : 0.0;
}

void setAudioChannelValue(QVChannelDouble* channel, double value, const CMTime& time)
{
    if (channel)
        channel->setValue(time, value);
}

/// The sample index of a time at `rate` (rounding away from zero).
std::int64_t audioSamplesAt(const CMTime& time, double rate)
{
    // Invalid, indefinite and infinite times are not numeric and give sample 0, so callers can do
    // integer arithmetic on the result without testing it.
    const CMTime t = QVAudioSampleTimeFromFrameTime(time, static_cast<float>(rate));
    return CMTIME_IS_NUMERIC(t) ? t.value : 0;
}

} // namespace

QVAudioTrackBase::QVAudioTrackBase(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSceneNode(factory, name, objectID)
{
    bindKeyChannels();
}

// The key channel pointers are not taken from the source, since those belong to the source's
// folder. They are looked up by ID in this object's own folder, and created where the lookup finds
// none.
QVAudioTrackBase::QVAudioTrackBase(QVAudioTrackBase& source, std::uint32_t copyFlags)
    : QVSceneNode(source, copyFlags), QVImageNode(source)
{
    bindKeyChannels();
}

QVAudioTrackBase::~QVAudioTrackBase() = default;

QVSceneNode& QVAudioTrackBase::operator=(const QVSceneNode& other)
{
    // The reference cast throws std::bad_cast for a node that is not an audio track. It comes
    // before the first assignment, so a failed call leaves this object unchanged.
    const auto& source = dynamic_cast<const QVAudioTrackBase&>(other);
    QVSceneNode::operator=(other);
    for (int c = 0; c < 3; ++c) {
        if (_keyAmplitude[c] && source._keyAmplitude[c])
            _keyAmplitude[c]->assign(source._keyAmplitude[c]);
        if (_keyPeak[c] && source._keyPeak[c])
            _keyPeak[c]->assign(source._keyPeak[c]);
    }
    return *this;
}

// Can run on a folder that already has the channels: a QVChannelDouble found under its ID is kept
// as it is, and the default 0 and the range -1 to 1 apply only to a new one.
void QVAudioTrackBase::bindKeyChannels()
{
    // The order is tied to the IDs counted up from kAmplitudeMixID: entries 0 to 2 go to
    // _keyAmplitude and 3 to 5 to _keyPeak, both as mix, left, right. Index 4, for example, is the
    // left peak and lands in _keyPeak[1]. Reordering the names would label existing IDs wrongly.
    static const char* const names[6] = {"Channel Track Amplitude Mix", "Channel Track Amplitude Left",
                                         "Channel Track Amplitude Right", "Channel Track Peak Mix",
                                         "Channel Track Peak Left",      "Channel Track Peak Right"};
    QVChannelFolder& object = getObjectFolder();
    for (int i = 0; i < 6; ++i) {
        const std::uint32_t id = kAmplitudeMixID + static_cast<std::uint32_t>(i);
        auto* channel = dynamic_cast<QVChannelDouble*>(object.getChildWithID(id));
        if (!channel) {
            channel = new QVChannelDouble(0.0, QVLocalizedString(names[i]), &object, id, kQVChannelFlagHidden);
            channel->setMin(-1.0);
            channel->setMax(1.0);
        }
        (i < 3 ? _keyAmplitude[i] : _keyPeak[i - 3]) = channel;
    }
}

// In this group M, L and R are slots 0, 1 and 2. Getters answer 0 for a missing channel, plain
// setters go through setValue, and the Key setters write to the curve.
double QVAudioTrackBase::getAmplitudeM(const CMTime& time) const { return audioChannelValue(_keyAmplitude[0], time); }
double QVAudioTrackBase::getAmplitudeL(const CMTime& time) const { return audioChannelValue(_keyAmplitude[1], time); }
double QVAudioTrackBase::getAmplitudeR(const CMTime& time) const { return audioChannelValue(_keyAmplitude[2], time); }
double QVAudioTrackBase::getPeakM(const CMTime& time) const { return audioChannelValue(_keyPeak[0], time); }
double QVAudioTrackBase::getPeakL(const CMTime& time) const { return audioChannelValue(_keyPeak[1], time); }
double QVAudioTrackBase::getPeakR(const CMTime& time) const { return audioChannelValue(_keyPeak[2], time); }
void QVAudioTrackBase::setAmplitudeM(double value, const CMTime& time) { setAudioChannelValue(_keyAmplitude[0], value, time); }
void QVAudioTrackBase::setAmplitudeL(double value, const CMTime& time) { setAudioChannelValue(_keyAmplitude[1], value, time); }
void QVAudioTrackBase::setAmplitudeR(double value, const CMTime& time) { setAudioChannelValue(_keyAmplitude[2], value, time); }
void QVAudioTrackBase::setPeakM(double value, const CMTime& time) { setAudioChannelValue(_keyPeak[0], value, time); }
void QVAudioTrackBase::setPeakL(double value, const CMTime& time) { setAudioChannelValue(_keyPeak[1], value, time); }
void QVAudioTrackBase::setPeakR(double value, const CMTime& time) { setAudioChannelValue(_keyPeak[2], value, time); }
void QVAudioTrackBase::setKeyAmplitudeM(double value, const CMTime& time) { setAudioTrackBaseKey(_keyAmplitude[0], value, time); }
void QVAudioTrackBase::setKeyAmplitudeL(double value, const CMTime& time) { setAudioTrackBaseKey(_keyAmplitude[1], value, time); }
void QVAudioTrackBase::setKeyAmplitudeR(double value, const CMTime& time) { setAudioTrackBaseKey(_keyAmplitude[2], value, time); }
void QVAudioTrackBase::setKeyPeakM(double value, const CMTime& time) { setAudioTrackBaseKey(_keyPeak[0], value, time); }
void QVAudioTrackBase::setKeyPeakL(double value, const CMTime& time) { setAudioTrackBaseKey(_keyPeak[1], value, time); }
void QVAudioTrackBase::setKeyPeakR(double value, const CMTime& time) { setAudioTrackBaseKey(_keyPeak[2], value, time); }

// --- Audio interface --------------------------------------------------------------------------------

std::uint32_t QVAudioTrackBase::getChannelCount() const { return 2; }
double QVAudioTrackBase::getSampleRate() const { return 44100.0; }

// The silent answer for a track without its own peaks. `count` is in frames, so 4096 gives 1024
// peaks per channel, and every byte is 128, the value peakByte gives for a sample of 0.
QVAudioRef QVAudioTrackBase::getPeakData(std::uint64_t, std::uint32_t count, std::uint32_t channels, double rate,
                                         std::uint32_t, QVAudioMixer*)
{
    auto peaks = std::make_shared<KWAudioBuffer>(audioRoundedPeakCount(count), channels, 2, false, rate);
    if (std::uint8_t* bytes = peaks->getData())
        std::fill(bytes, bytes + peaks->getByteSize(), std::uint8_t(128));
    return peaks;
}

// Maps -1..1 to a byte with 128 as the zero line: -1 gives 0, 0.5 gives 192, and 1 computes 256
// and is held at 255. Louder samples clamp to the same ends.
std::uint8_t QVAudioTrackBase::peakByte(float value)
{
    const double b = std::floor(static_cast<double>(value) * 128.0 + 128.0 + 0.5 + 1e-7);
    // Written as a negated test so that NaN, for which every comparison is false, also returns 0
    // and never reaches the integer cast, which would be undefined for it.
    if (!(b > 0.0))
        return 0;
    return b >= 255.0 ? 255 : static_cast<std::uint8_t>(b);
}

// Each peak takes the lowest and highest of four interleaved frames, per channel. The bytes of
// peak k start at 2 × stride × k, so for stereo peak 3 occupies bytes 12 to 15: left low, left
// high, right low, right high. Null means that there were no samples or too few.
QVAudioRef QVAudioTrackBase::getPeaksFromSamples(const QVAudioRef& samples, std::uint32_t count,
                                                 std::uint32_t channels, double rate)
{
    if (!samples || !samples->getSamples())
        return nullptr;
    // Because the count is rounded, the buffer must hold 4 × p whole frames, which can be more
    // than `count`: 6 mono frames ask for 2 peaks and need 8 floats, otherwise the result is null.
    const std::uint32_t p = audioRoundedPeakCount(count);
    // Zero channels are treated as one, which keeps the stride usable as a step through the
    // interleaved data.
    const std::uint32_t stride = std::max<std::uint32_t>(channels, 1);
    // Never read past the buffer, whatever the caller says it holds.
    if (samples->getSampleCount() < std::size_t(4) * p * stride)
        return nullptr;
    auto peaks = std::make_shared<KWAudioBuffer>(p, stride, 2, false, rate);
    std::uint8_t* out = peaks->getData();
    if (!out)
        return peaks;
    // Channels beyond the second are not measured; they read as silence
    // rather than whatever the allocation held.
    std::fill(out, out + peaks->getByteSize(), std::uint8_t(128));
    const float* in = samples->getSamples();
    const std::uint32_t measured = std::min<std::uint32_t>(stride, 2);
    for (std::uint32_t k = 0; k < p; ++k) {
        std::uint8_t* peak = out + std::size_t(2) * stride * k;
        for (std::uint32_t c = 0; c < measured; ++c) {
            // The start values are swapped ends of the range, so the first ordinary sample
            // replaces them. The argument order of min and max keeps the old value when a sample
            // is NaN, so such samples are skipped.
            float lo = 1.0f, hi = -1.0f;
            for (std::uint32_t f = 0; f < 4; ++f) {
                const float v = in[(std::size_t(4) * k + f) * stride + c];
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            peak[2 * c] = peakByte(lo);
            peak[2 * c + 1] = peakByte(hi);
        }
    }
    return peaks;
}

// The base knows no media, so the track's own extent is the only length it can report.
CMTime QVAudioTrackBase::getNaturalDuration() const { return getTimeExtent().duration; }

// A scene rate below 1 counts as not set and falls back to 44100, as does a track without a scene.
// Callers can thus rely on a rate of at least 1.
double QVAudioTrackBase::getSceneSampleRate() const
{
    if (QVScene* scene = getScene())
        if (scene->getSettings().audioSampleRate >= 1.0)
            return scene->getSettings().audioSampleRate;
    return 44100.0;
}

// --- Waveform picture -------------------------------------------------------------------------------

void QVAudioTrackBase::getBounds(KWRect<double>* rect, const QVRenderState&)
{
    // Centred on the origin: -70 + 140 / 2 and -50.5 + 101 / 2 are both 0.
    if (rect)
        *rect = KWRect<double>(-70.0, -50.5, 140.0, 101.0);
}

// Asks the virtual getBounds, so a derived class that changes its rectangle changes its dimensions
// too. Either output pointer may be null.
void QVAudioTrackBase::getDimensions(float* width, float* height, const QVRenderState& state)
{
    KWRect<double> rect;
    getBounds(&rect, state);
    if (width)
        *width = static_cast<float>(rect.width);
    if (height)
        *height = static_cast<float>(rect.height);
}

KWColorSpaceHandle QVAudioTrackBase::getWorkingColorSpace() const
{
    if (QVScene* scene = getScene())
        return scene->getWorkingColorSpace();
    return KWColorSpaceCache::linearRec709();
}

double QVAudioTrackBase::getBlendingGamma() const
{
    if (QVScene* scene = getScene())
        return scene->getBlendingGamma();
    return 1.0;
}

// Forwards with the same stream and visited list, so this hash and the one from getHashForState
// agree for the same state. getStaticHashRN does likewise.
KWHash128 QVAudioTrackBase::getHashForStateRN(KWSerializerWriteStream& stream, QVRenderParams& params,
                                              ObjectList& visited)
{
    return getHashForState(stream, params, visited);
}

KWHash128 QVAudioTrackBase::getStaticHashRN(KWSerializerWriteStream& stream, ObjectList& visited)
{
    return getStaticHash(stream, visited);
}

void QVAudioTrackBase::buildRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder,
                                        QVRenderGraphState& state)
{
    KWPtr<VxImageSource> source = makeRenderImageSource(params, state, false);
    KWPtr<VxGeode> geode(new VxGeode(source));
    geode->setIndex(getObjectID());
    KWRect<double> bounds;
    getBounds(&bounds, params.getRenderState());
    // The picture gets one column per unit of width, 140 with the base bounds. A negative width is
    // raised to 0 first, since casting a negative double to an unsigned type is undefined. This
    // call must stay here, because the graph methods read the waveform without rebuilding it.
    rebuildWaveform(static_cast<std::uint32_t>(std::max(0.0, bounds.width)));
    builder.add2d(geode);
}

// Preview states get an empty reference, so callers must accept a null graph.
NBRef<NBNode> QVAudioTrackBase::getNimbrelGraph(const QVRenderParams& params, NBRenderer* renderer,
                                                KWColorSpaceHandle& colorSpace, KWMatrix44Tmpl<double>& pixelTransform)
{
    if (params.getRenderState()._isPreview)
        return NBRef<NBNode>();
    return getWaveformGraph(params, renderer, colorSpace, pixelTransform);
}

NBRef<NBNode> QVAudioTrackBase::getWaveformGraph(const QVRenderParams& params, NBRenderer*,
                                                 KWColorSpaceHandle& colorSpace,
                                                 KWMatrix44Tmpl<double>& pixelTransform)
{
    pixelTransform = KWMatrix44Tmpl<double>();
    // The CPU path returns a blend node with no inputs added instead of the waveform node.
    if (params.getRenderingTechnology().getIsCPU())
        return NBRef<NBNode>(new NBGLMultiBlend());
    KWRect<double> bounds;
    getBounds(&bounds, params.getRenderState());
    NBRef<QVAudioNimbrelNode> node(new QVAudioNimbrelNode(colorSpace));
    node->setWaveform(getWaveformBuffer());
    // The low edges round down and the high edges round up, so the integer rectangle always covers
    // the bounds. The base bounds become -70, -51, 70, 51.
    node->SetDOD(NBRect{static_cast<int>(std::floor(bounds.x)), static_cast<int>(std::floor(bounds.y)),
                        static_cast<int>(std::ceil(bounds.x + bounds.width)),
                        static_cast<int>(std::ceil(bounds.y + bounds.height))});
    return NBRef<NBNode>(node.get());
}

NBRef<NBNode> QVAudioTrackBase::getPreviewGraph(const QVRenderParams&) { return NBRef<NBNode>(); }

// Negative sizes are treated as 0. The bitmap is also the fallback when no texture can be made, so
// a caller asking for a texture may still receive a bitmap.
std::shared_ptr<KWImage> QVAudioTrackBase::getEmptyImage(const QVRenderParams& params)
{
    const int width = std::max(params.getWidth(), 0), height = std::max(params.getHeight(), 0);
    auto bitmap = std::make_shared<KWBitmap>(width, height, KWPixelFormat::kARGB8, params.getWorkingColorSpace());
    if (params.getImageType() == KWImageAttributes::kImageTypeBitmap)
        return bitmap;
    // 0x85BE: the pool's cached storage, as the footage's 8-bit frames.
    if (std::shared_ptr<RSTexture> texture = QVFootage::createRectangleTexture(*bitmap, params.getImageContext(), Rasterine::GLenums::kStorageCached))
        return std::make_shared<QVTextureImage>(std::move(texture), params.getWorkingColorSpace(), true);
    return bitmap;
}

// Hands out a shared reference to constant data. A reader can go on using it after the lock is
// released, even if a rebuild replaces _waveform meanwhile.
std::shared_ptr<const QVAudioWaveformData> QVAudioTrackBase::getWaveformBuffer() const
{
    std::lock_guard<std::mutex> lock(_waveformLock);
    return _waveform;
}

// Works in the track's local time: the extent's start less the root channel's time offset, cut at
// 0 and at 300 scene frames, which is 10 seconds at 1/30. Peaks for that range are read in whole
// blocks and folded into `width` columns. With no width or no whole block to read, the fold is
// stored without any peaks.
void QVAudioTrackBase::rebuildWaveform(std::uint32_t width)
{
    QVScene* scene = getScene();
    const double rate = getSceneSampleRate();
    const CMTime frameDuration = scene ? scene->getSettings().getFrameDuration() : CMTimeMake(1, 30);
    const KWTimeRange extent = getTimeExtent();
    const CMTime offset = getRootChannel() ? getRootChannel()->getTimeOffset() : kCMTimeZero;
    const CMTime shifted = CMTimeSubtract(extent.start, offset);
    CMTime localStart = shifted;
    if (CMTimeCompare(localStart, kCMTimeZero) < 0)
        localStart = kCMTimeZero;
    CMTime localEnd = CMTimeAdd(shifted, extent.duration);
    const CMTime limit = CMTimeMultiply(frameDuration, static_cast<std::int32_t>(kAudioWaveformFrames));
    if (CMTimeCompare(localEnd, limit) > 0)
        localEnd = limit;

    // The scale comes from the whole extent, not from the capped range. 10 seconds at 44100 is
    // 441000 samples, or 110250 peaks, which makes 787.5 per column at width 140. A longer extent
    // keeps its true scale, and its columns past the cap receive no peaks.
    const std::int64_t total = std::max<std::int64_t>(audioSamplesAt(extent.duration, rate), 0);
    const double peaks = std::floor(static_cast<double>(total) * 0.25 + 1e-7);
    const std::uint32_t channels = getChannelCount();

    QVAudioPeakFold fold;
    fold.reset(width, channels, width > 0 ? peaks / width : 0.0);
    const std::int64_t s0 = std::max<std::int64_t>(audioSamplesAt(localStart, rate), 0);
    const std::int64_t s1 = std::max<std::int64_t>(audioSamplesAt(localEnd, rate), 0);
    // Both ends round down to block starts, so the read begins at or before s0 and ends at the
    // last boundary not after s1. With s0 = 5000, a is 4096; with s1 = 441000, b is 438272.
    const std::int64_t a = s0 - s0 % kWaveformBlockFrames;
    const std::int64_t b = s1 - s1 % kWaveformBlockFrames;
    // Tells the fold how many leading peaks lie before the real start, since the read was moved
    // back to a block boundary. For s0 = 5000 that is (5000 - 4096) / 4 = 226.
    fold.setSkip(static_cast<std::uint32_t>((s0 - a) / 4));
    if (b > a && width > 0) {
        // The cap is the largest multiple of 4096 that fits in 32 bits, so even a cut request
        // consists of whole blocks.
        const auto count = static_cast<std::uint32_t>(std::min<std::int64_t>(b - a, 0xFFFFF000));
        // An override may return null or fewer peaks than requested. Taking the smaller count
        // keeps the fold inside the buffer.
        if (QVAudioRef data = getPeakData(static_cast<std::uint64_t>(a), count, channels, rate, 4, nullptr))
            if (data->getData())
                fold.processBuffer(data->getData(), std::min<std::uint32_t>(count / 4, data->getFrameCount()));
    }
    // The new data is finished before the lock is taken, so getWaveformBuffer waits only for the
    // pointer swap and not for the peaks to be read.
    auto built = std::make_shared<const QVAudioWaveformData>(fold.take());
    std::lock_guard<std::mutex> lock(_waveformLock);
    _waveform = std::move(built);
}

// A decibel channel already under this ID is returned untouched, keeping its value, limits and
// steps. A new one starts at 1.0, which leaves the sound unchanged, and reaches 2.0, about +6 dB.
QVChannelDecibel* QVAudioTrackBase::adoptLevelChannel(const KWString& name, QVChannelFolder& folder, std::uint32_t id)
{
    if (auto* existing = dynamic_cast<QVChannelDecibel*>(folder.getChildWithID(id)))
        return existing;
    auto* level = new QVChannelDecibel(1.0, name, &folder, id, kQVChannelFlagDecibelLevel);
    level->setMin(0.0);
    level->setMax(2.0);
    level->setSliderMin(0.0);
    level->setSliderMax(2.0);
    level->setCoarseStep(0.1);
    level->setFineStep(0.01);
    level->setInterpolation(kQVInterpolationLinear);
    return level;
}

// Follows the same rule as the level: an existing channel is returned as it is, and only a new one
// gets the centre value 0, the range -100 to 100 and the steps set here.
QVChannelDouble* QVAudioTrackBase::adoptPanChannel(const KWString& name, QVChannelFolder& folder, std::uint32_t id)
{
    if (auto* existing = dynamic_cast<QVChannelDouble*>(folder.getChildWithID(id)))
        return existing;
    auto* pan = new QVChannelDouble(0.0, name, &folder, id, 0);
    pan->setMin(-100.0);
    pan->setMax(100.0);
    pan->setSliderMin(-100.0);
    pan->setSliderMax(100.0);
    pan->setCoarseStep(1.0);
    pan->setFineStep(0.1);
    return pan;
}
