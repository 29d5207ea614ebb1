#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVAudioPeakFold.h>
#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <cmtime/CMTime.h>

#include <cstdint>
#include <memory>
#include <mutex>

class KWAudioBuffer;
class KWBitmap;
class KWImage;
class QVAudioMixer;
class QVChannelDecibel;
class QVChannelDouble;
class QVChannelFolder;

/// A shared block of samples or peaks, as the audio cache holds them.
using QVAudioRef = std::shared_ptr<KWAudioBuffer>;

/// The base of the audio nodes of a scene (tracks and the master track).
///
/// Peaks: a peak reduces 4 sample frames to a minimum and a maximum byte per
/// channel, byte b standing for (b − 128) / 128 (128 is silence). A peak
/// buffer is a KWAudioBuffer of element size 2, not interleaved: peak k holds
/// 2 × channels bytes from byte 2 × channels × k, minimum then maximum of
/// channel 0, then of channel 1, and so on.
///
/// In the canvas an audio node shows as a 140 × 101 waveform picture, folded
/// from its cached peaks (rebuildWaveform) into a buffer that the waveform
/// image node draws. Each rebuild makes a new immutable buffer; a graph keeps
/// the one it was built with, so a rebuild on another thread never frees a
/// buffer under a node being drawn.
class QV_EXPORT QVAudioTrackBase : public QVSceneNode, public QVImageNode {
public:
    QVAudioTrackBase(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// Copies the six analysis channels; the waveform starts empty.
    QVAudioTrackBase(QVAudioTrackBase& source, std::uint32_t copyFlags);
    ~QVAudioTrackBase() override;

    /// The scene node's assignment, then the six analysis channels; other
    /// must be an audio node (std::bad_cast otherwise).
    QVSceneNode& operator=(const QVSceneNode& other) override;

    // --- Analysis channels ------------------------------------------------------------------
    // The level of the node's sound per frame, written as keyframes by the
    // audio behaviour's analysis (mix, left, right), range −1 to 1. Hidden;
    // saved with the project.

    enum : std::uint32_t {
        kAmplitudeMixID = 200,
        kAmplitudeLeftID = 201,
        kAmplitudeRightID = 202,
        kPeakMixID = 203,
        kPeakLeftID = 204,
        kPeakRightID = 205,
    };

    double getAmplitudeM(const CMTime& time) const;
    double getAmplitudeL(const CMTime& time) const;
    double getAmplitudeR(const CMTime& time) const;
    double getPeakM(const CMTime& time) const;
    double getPeakL(const CMTime& time) const;
    double getPeakR(const CMTime& time) const;
    void setAmplitudeM(double value, const CMTime& time);
    void setAmplitudeL(double value, const CMTime& time);
    void setAmplitudeR(double value, const CMTime& time);
    void setPeakM(double value, const CMTime& time);
    void setPeakL(double value, const CMTime& time);
    void setPeakR(double value, const CMTime& time);
    /// A keyframe of the value at time.
    void setKeyAmplitudeM(double value, const CMTime& time);
    void setKeyAmplitudeL(double value, const CMTime& time);
    void setKeyAmplitudeR(double value, const CMTime& time);
    void setKeyPeakM(double value, const CMTime& time);
    void setKeyPeakL(double value, const CMTime& time);
    void setKeyPeakR(double value, const CMTime& time);
    /// c: 0 mix, 1 left, 2 right.
    QVChannelDouble* getKeyAmplitudeChannel(int c) const { return c >= 0 && c < 3 ? _keyAmplitude[c] : nullptr; }
    QVChannelDouble* getKeyPeakChannel(int c) const { return c >= 0 && c < 3 ? _keyPeak[c] : nullptr; }

    // --- Audio interface --------------------------------------------------------------------

    /// 2 here.
    virtual std::uint32_t getChannelCount() const;
    /// 44100 here.
    virtual double getSampleRate() const;
    /// Peaks for `count` sample frames from `start`: a buffer of
    /// round(count / 4) peaks of `channels` channels at `rate`. Here every
    /// byte is 128. The fifth value is the master's sample size, unused by
    /// tracks.
    virtual QVAudioRef getPeakData(std::uint64_t start, std::uint32_t count, std::uint32_t channels, double rate,
                                   std::uint32_t sampleSize, QVAudioMixer* mixer);
    /// The peaks of an interleaved float buffer of `count` frames of
    /// `channels` channels: round(count / 4) peaks over 4 frames each, of the
    /// first channel (one channel) or of the first two; the bytes of any
    /// further channel are 128. Empty for an empty reference or one without
    /// data, or a buffer holding fewer frames than the peaks need.
    static QVAudioRef getPeaksFromSamples(const QVAudioRef& samples, std::uint32_t count, std::uint32_t channels,
                                          double rate);
    /// The byte of a sample value: round(v × 128 + 128), held to 0 … 255.
    static std::uint8_t peakByte(float value);

    /// The length of the node's sound: its time extent's duration.
    virtual CMTime getNaturalDuration() const;
    /// The object's natural duration: the one above.
    CMTime getNaturalDuration() override { return static_cast<const QVAudioTrackBase&>(*this).getNaturalDuration(); }

    // --- Waveform picture -------------------------------------------------------------------

    /// The picture's bounds: x −70, y −50.5, 140 × 101 here.
    void getBounds(KWRect<double>* rect, const QVRenderState& state) override;
    void getDimensions(float* width, float* height, const QVRenderState& state) override;
    QVObjectManipulator* getObjectManipulator() override { return this; }
    KWColorSpaceHandle getWorkingColorSpace() const override;
    double getBlendingGamma() const override;
    KWHash128 getHashForStateRN(KWSerializerWriteStream& stream, QVRenderParams& params,
                                ObjectList& visited) override;
    KWHash128 getStaticHashRN(KWSerializerWriteStream& stream, ObjectList& visited) override;
    /// Rebuilds the waveform for the bounds' width and adds a geode showing
    /// the node to the builder's 2D list.
    void buildRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder, QVRenderGraphState& state) override;
    /// No graph for thumbnails; otherwise getWaveformGraph.
    NBRef<NBNode> getNimbrelGraph(const QVRenderParams& params, NBRenderer* renderer, KWColorSpaceHandle& colorSpace,
                                  KWMatrix44Tmpl<double>& pixelTransform) override;
    /// An empty blend node on the CPU; on GL a waveform node over the bounds
    /// holding the current waveform buffer. The matrix becomes identity.
    NBRef<NBNode> getWaveformGraph(const QVRenderParams& params, NBRenderer* renderer, KWColorSpaceHandle& colorSpace,
                                   KWMatrix44Tmpl<double>& pixelTransform);
    /// None.
    NBRef<NBNode> getPreviewGraph(const QVRenderParams& params);
    /// A transparent picture of the render's output size in its working
    /// colour space (ARGB8): the bitmap itself for a bitmap render, else a
    /// rectangle texture of it in the render's image context (the bitmap
    /// when no texture can be made).
    static std::shared_ptr<KWImage> getEmptyImage(const QVRenderParams& params);

    /// Folds the node's peaks over its extent (the first 300 frames at
    /// most) into `width` columns and publishes the result. Columns the
    /// cached peaks do not reach stay at 128.
    void rebuildWaveform(std::uint32_t width);
    /// The last waveform built; null before the first.
    std::shared_ptr<const QVAudioWaveformData> getWaveformBuffer() const;

protected:
    /// The level and pan channels of the tracks and the master track, or the
    /// channel of that ID already in the folder (a copy's): the level an
    /// amplitude factor from 0 to 2 shown in dB (default 1), the pan from
    /// −100 (left) to 100 (right).
    static QVChannelDecibel* adoptLevelChannel(const KWString& name, QVChannelFolder& folder, std::uint32_t id);
    static QVChannelDouble* adoptPanChannel(const KWString& name, QVChannelFolder& folder, std::uint32_t id);
    /// The scene's audio rate (44100 without a scene).
    double getSceneSampleRate() const;

private:
    void bindKeyChannels();

    QVChannelDouble* _keyAmplitude[3] = {};
    QVChannelDouble* _keyPeak[3] = {};
    mutable std::mutex _waveformLock;
    std::shared_ptr<const QVAudioWaveformData> _waveform;
};
