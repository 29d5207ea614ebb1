#pragma once

#include <Behaviors/BehaviorsExport.h>

#include "QVAudioMultiChanBehavior.h"

#include <cstdint>

class QVChannelDecibel;
class QVChannelDouble;
class QVChannelEnum;
class QVChannelUint32;

/// Sweeps an audio track's pan back and forth over the behaviour's span and
/// shapes its level: a constant gain, a rise, a fall, a swell or a dip, once
/// over the span or once per sweep. Every setting is read at time zero.
class BH_EXPORT QVAudioAutoPanBehavior : public QVAudioMultiChanBehavior {
public:
    static constexpr std::uint32_t kPanPositionID = 200;
    static constexpr std::uint32_t kDepthID = 201;
    static constexpr std::uint32_t kDirectionID = 202;
    static constexpr std::uint32_t kVolumeTypeID = 203;
    static constexpr std::uint32_t kGainID = 204;
    static constexpr std::uint32_t kLoopsID = 205;
    static constexpr std::uint32_t kApplyVolumeID = 206;
    static constexpr std::uint32_t kEndConditionID = 207;
    static constexpr std::uint32_t kStartOffsetID = 208;
    static constexpr std::uint32_t kEndOffsetID = 209;

    QVAudioAutoPanBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVAudioAutoPanBehavior(const QVAudioAutoPanBehavior& source, std::uint32_t copyFlags);
    ~QVAudioAutoPanBehavior() override;

    /// The base part, then the ten settings; `other` must be an auto-pan
    /// behaviour (std::bad_cast after the base part was assigned).
    QVAudioAutoPanBehavior& operator=(const QVBehavior& other) override;
    double solveNode(QVChannelBase* channel, const CMTime& t, double extra, double input) override;
    using QVAudioMultiChanBehavior::solveNode;

    QVChannelDouble* getPanPositionChannel() const { return _panPosition; }
    QVChannelDouble* getDepthChannel() const { return _depth; }
    QVChannelEnum* getDirectionChannel() const { return _direction; }
    QVChannelEnum* getVolumeTypeChannel() const { return _volumeType; }
    QVChannelDecibel* getGainChannel() const { return _gain; }
    QVChannelUint32* getLoopsChannel() const { return _loops; }
    QVChannelEnum* getApplyVolumeChannel() const { return _applyVolume; }
    QVChannelEnum* getEndConditionChannel() const { return _endCondition; }
    QVChannelDouble* getStartOffsetChannel() const { return _startOffset; }
    QVChannelDouble* getEndOffsetChannel() const { return _endOffset; }

private:
    void bindChannels();

    QVChannelDouble* _panPosition = nullptr;
    QVChannelDouble* _depth = nullptr;
    QVChannelEnum* _direction = nullptr;
    QVChannelEnum* _volumeType = nullptr;
    QVChannelDecibel* _gain = nullptr;
    QVChannelUint32* _loops = nullptr;
    QVChannelEnum* _applyVolume = nullptr;
    QVChannelEnum* _endCondition = nullptr;
    QVChannelDouble* _startOffset = nullptr;
    QVChannelDouble* _endOffset = nullptr;
};
