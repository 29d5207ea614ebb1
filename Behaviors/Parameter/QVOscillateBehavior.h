#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVSingleChannelBehavior.h>

class QVChannelBool;
class QVChannelDouble;
class QVChannelEnum;

/// Adds a periodic wave (sine, square, sawtooth, triangle) to its parameter
/// over the extent. Speed is in cycles per minute; when it is animated the
/// wave's phase is walked in steps that follow it, so the wave speeds up and
/// slows down without jumps.
///
/// The walk is bounded: a step that rounds to zero counts as one tick of
/// 1/262144 s, and after kMaxSteps steps in one evaluation the rest of the
/// way goes at the speed of the last step.
class BH_EXPORT QVOscillateBehavior : public QVSingleChannelBehavior {
public:
    static constexpr std::uint32_t kPhaseID = 200;
    static constexpr std::uint32_t kAmplitudeID = 201;
    static constexpr std::uint32_t kSpeedID = 202;
    static constexpr std::uint32_t kStartOffsetID = 203;
    static constexpr std::uint32_t kEndOffsetID = 204;
    static constexpr std::uint32_t kWaveShapeID = 205;
    static constexpr std::uint32_t kAbsoluteID = 206;
    static constexpr std::uint32_t kHiddenID = 207;
    static constexpr std::uint32_t kMaxSteps = 1u << 20;

    QVOscillateBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVOscillateBehavior(const QVOscillateBehavior& source, std::uint32_t copyFlags);
    ~QVOscillateBehavior() override;

    QVOscillateBehavior& operator=(const QVBehavior& other) override;
    double solveNode(unsigned index, const CMTime& t, double evalArg, double value) override;
    using QVSingleChannelBehavior::solveNode;
    void didSetChannelInfo(const QVChannelInfo* info, QVChannel* channel) override;
    void didSkipApplyingToNonkeyframableChannel(QVChannel* channel) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    void sceneNodeDidLoad() override;

    /// The current shape's value at phase x (cycles, 0 ≤ x < 1).
    double waveFunc(double x) const;
    /// 2 for the sawtooth, 4 otherwise.
    int getRangesPerCycle() const;

    bool isAmplitudeFromFile() const { return _amplitudeFromFile; }
    bool isLoadedFromOldFile() const { return _loadedFromOldFile; }
    QVChannelEnum* getWaveShapeChannel() const { return _shape; }
    QVChannelDouble* getPhaseChannel() const { return _phase; }
    QVChannelDouble* getAmplitudeChannel() const { return _amplitude; }
    QVChannelDouble* getSpeedChannel() const { return _speed; }
    QVChannelBool* getAbsoluteChannel() const { return _absolute; }
    QVChannelDouble* getStartOffsetChannel() const { return _startOffset; }
    QVChannelDouble* getEndOffsetChannel() const { return _endOffset; }
    QVChannelBool* getHiddenChannel() const { return _hidden; }

private:
    void bindChannels();
    /// The wave's phase in cycles at `now`, from the walk of an animated
    /// speed or the constant formula.
    double phaseAt(const CMTime& waveStart, const CMTime& now, const CMTime& p, double phase) const;

    QVChannelEnum* _shape = nullptr;
    QVChannelDouble* _phase = nullptr;
    QVChannelDouble* _amplitude = nullptr;
    QVChannelDouble* _speed = nullptr;
    QVChannelBool* _absolute = nullptr;
    QVChannelDouble* _startOffset = nullptr;
    QVChannelDouble* _endOffset = nullptr;
    QVChannelBool* _hidden = nullptr;
    bool _amplitudeFromFile = false;
    bool _loadedFromOldFile = false;
};
