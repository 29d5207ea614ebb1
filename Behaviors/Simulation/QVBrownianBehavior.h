#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVReflexiveBehavior.h>

#include <kernwell/KWSingleton.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>

#include <cstdint>

class QVChannelBool3D;
class QVChannelDouble;
class QVChannelSeed;

/// Makes its object wander: a smooth pseudo-random force per axis, ten
/// octaves of value noise over time, times the magnitude, minus drag times
/// the velocity. The noise is a pure function of the time, the seed (with
/// the object's ID, or a body's ID, mixed in) and the channels, so any
/// order of evaluation, any thread and any cache state give the same path.
class BH_EXPORT QVBrownianBehavior : public QVReflexiveBehavior {
public:
    // The shared records of the channels, made when the bundle loads and
    // kept until the process ends.
    class BH_EXPORT QVBrownianBehavior_magnitudeChanImpl : public QVChannelImpl, public KWSingleton {
    public:
        QVBrownianBehavior_magnitudeChanImpl();
        static const QVBrownianBehavior_magnitudeChanImpl* instance();
    };
    class BH_EXPORT QVBrownianBehavior_frequencyChanImpl : public QVChannelImpl, public KWSingleton {
    public:
        QVBrownianBehavior_frequencyChanImpl();
        static const QVBrownianBehavior_frequencyChanImpl* instance();
    };
    class BH_EXPORT QVBrownianBehavior_amplitudeStepChanImpl : public QVChannelImpl, public KWSingleton {
    public:
        QVBrownianBehavior_amplitudeStepChanImpl();
        static const QVBrownianBehavior_amplitudeStepChanImpl* instance();
    };
    class BH_EXPORT QVBrownianBehavior_magnitudeChanInfo : public QVChannelInfo, public KWSingleton {
    public:
        QVBrownianBehavior_magnitudeChanInfo();
        static const QVBrownianBehavior_magnitudeChanInfo* instance();
    };
    class BH_EXPORT QVBrownianBehavior_frequencyChanInfo : public QVChannelInfo, public KWSingleton {
    public:
        QVBrownianBehavior_frequencyChanInfo();
        static const QVBrownianBehavior_frequencyChanInfo* instance();
    };
    class BH_EXPORT QVBrownianBehavior_amplitudeStepChanInfo : public QVChannelInfo, public KWSingleton {
    public:
        QVBrownianBehavior_amplitudeStepChanInfo();
        static const QVBrownianBehavior_amplitudeStepChanInfo* instance();
    };
    class BH_EXPORT QVBrownianBehavior_dragChanInfo : public QVChannelInfo, public KWSingleton {
    public:
        QVBrownianBehavior_dragChanInfo();
        static const QVBrownianBehavior_dragChanInfo* instance();
    };

    QVBrownianBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVBrownianBehavior(QVBrownianBehavior& source, std::uint32_t copyFlags);
    ~QVBrownianBehavior() override;

    /// std::bad_cast unless other is a random motion behaviour.
    QVBehavior& operator=(const QVBehavior& other) override;
    /// Nothing outside the behaviour's active range, not even the drag.
    void accumForces(QVSimulationState* state, QVTransformNode* node) override;
    /// Each element keyed by its body's ID.
    void accumForces(QVSimStateArray* array, QVTransformNode* node) override;

    /// Ten octaves of value noise at noise time x: base frequency f,
    /// persistence p, seed s.
    static double Noise(double x, double f, double p, std::uint32_t s);

    QVChannelDouble* getMagnitudeChannel() const { return _magnitude; }
    QVChannelDouble* getFrequencyChannel() const { return _frequency; }
    QVChannelDouble* getNoisinessChannel() const { return _noisiness; }
    QVChannelDouble* getDragChannel() const { return _drag; }
    QVChannelBool3D* getActiveAxesChannel() const { return _activeAxes; }
    QVChannelSeed* getSeedChannel() const { return _seed; }

    static constexpr std::uint32_t kMagnitudeID = 400;
    static constexpr std::uint32_t kDragID = 401;
    static constexpr std::uint32_t kSeedID = 403;
    static constexpr std::uint32_t kFrequencyID = 404;
    static constexpr std::uint32_t kNoisinessID = 405;
    static constexpr std::uint32_t kActiveAxesID = 406;

private:
    double noiseTime(const CMTime& t) const;

    QVChannelDouble* _magnitude = nullptr;
    QVChannelDouble* _frequency = nullptr;
    QVChannelDouble* _noisiness = nullptr;
    QVChannelDouble* _drag = nullptr;
    QVChannelBool3D* _activeAxes = nullptr;
    QVChannelSeed* _seed = nullptr;
};
