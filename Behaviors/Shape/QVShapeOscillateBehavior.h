#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVShapeBehavior.h>

#include <cstdint>

class QVChannelBool;
class QVChannelDouble;
class QVChannelEnum;
class QVChannelPosition;

/// The vertex cache entry of Shape Oscillate: the vertex's moved point.
class BH_EXPORT QVShapeOscillateVertexCacheEntry : public QVShapeBehaviorVertexCacheEntry {
public:
    explicit QVShapeOscillateVertexCacheEntry(const CMTime& t) : QVShapeBehaviorVertexCacheEntry(t) {}
    ~QVShapeOscillateVertexCacheEntry() override;
    double x = 0;
    double y = 0;
};

/// Swings the control points of a shape or mask along the line from a
/// centre through each point, by a periodic wave (the Oscillate behaviour's
/// waves and phase): the centre is the Base Point or, per vertex, the foot
/// of the perpendicular onto the baseline through two points. With
/// Alternate Phase on, odd vertices swing the other way. Only coordinates
/// move; one computation gives a vertex's X and Y, the second read comes
/// from the vertex cache.
///
/// Threads: the solve reads channels and hands entries to the base's
/// locked vertex cache, so any evaluation thread may run it; the interface
/// calls and reading run on the main thread.
class BH_EXPORT QVShapeOscillateBehavior : public QVShapeBehavior {
public:
    static constexpr std::uint32_t kPhaseID = 300;
    static constexpr std::uint32_t kAmplitudeID = 301;
    static constexpr std::uint32_t kSpeedID = 302;
    static constexpr std::uint32_t kWaveShapeID = 303;
    static constexpr std::uint32_t kOscillateAroundID = 304;
    static constexpr std::uint32_t kBasePointID = 305;
    static constexpr std::uint32_t kBaselineStartID = 306;
    static constexpr std::uint32_t kBaselineEndID = 307;
    static constexpr std::uint32_t kAlternatePhaseID = 308;
    static constexpr std::uint32_t kHiddenID = 309;

    QVShapeOscillateBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVShapeOscillateBehavior(QVShapeOscillateBehavior& source, std::uint32_t copyFlags);
    ~QVShapeOscillateBehavior() override;

    /// The shape-behaviour part, then every setting; `other` must be a Shape
    /// Oscillate (std::bad_cast after the base part was assigned).
    QVShapeOscillateBehavior& operator=(const QVBehavior& other) override;

    double solveNode(QVChannelBase* channel, const CMTime& t, double evalArg, double input) override;
    /// Only vertex coordinates (ID 2).
    bool affectsChannel(QVChannelBase* channel) override;
    QVShapeBehaviorVertexCacheEntry* createVertexCacheEntry(int vertex, const CMTime& t) override;
    QVShapeBehaviorVertexCacheEntry* createVertexCacheEntryCopy(QVShapeBehaviorVertexCacheEntry* entry) override;
    /// Base Point or the baseline's two points by Oscillate Around when the
    /// behaviours shown together share it; all three when they do not.
    void updateHiddenFlags(QVBehaviorPtrList& behaviors) override;
    bool isRebuildUIChannel(QVChannelBase* channel) override;
    /// Files of version 5.6 and older switch legacy timing on.
    bool parseBegin(KWSerializerReadStream& stream) override;

    /// The current Wave Shape's value at phase x (cycles, 0 ≤ x < 1).
    double waveFunc(double x) const;
    /// 2 for the sawtooth, 4 otherwise.
    int getRangesPerCycle() const;

    QVChannelEnum* getWaveShapeChannel() const { return _shape; }
    QVChannelDouble* getPhaseChannel() const { return _phase; }
    QVChannelDouble* getAmplitudeChannel() const { return _amplitude; }
    QVChannelDouble* getSpeedChannel() const { return _speed; }
    QVChannelBool* getAlternatePhaseChannel() const { return _alternate; }
    QVChannelEnum* getOscillateAroundChannel() const { return _around; }
    QVChannelPosition* getBasePointChannel() const { return _basePoint; }
    QVChannelPosition* getBaselineStartChannel() const { return _baselineStart; }
    QVChannelPosition* getBaselineEndChannel() const { return _baselineEnd; }
    QVChannelBool* getHiddenChannel() const { return _hidden; }

private:
    void bindChannels();

    QVChannelEnum* _shape = nullptr;
    QVChannelDouble* _phase = nullptr;
    QVChannelDouble* _amplitude = nullptr;
    QVChannelDouble* _speed = nullptr;
    QVChannelBool* _alternate = nullptr;
    QVChannelEnum* _around = nullptr;
    QVChannelPosition* _basePoint = nullptr;
    QVChannelPosition* _baselineStart = nullptr;
    QVChannelPosition* _baselineEnd = nullptr;
    QVChannelBool* _hidden = nullptr;
};
