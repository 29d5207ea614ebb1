#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVShapeBehavior.h>

#include <cstdint>

class QVChannelBool;
class QVChannelDouble;
class QVChannelEnum;
class QVChannelPercent;
class QVChannelSeed;

/// Makes the control points of a shape or mask drift: every affected vertex
/// coordinate and, by choice, every tangent gets its own fractal value noise
/// of the elapsed time (the Wriggle behaviour's noise), added to, subtracted
/// from or multiplied into the value the earlier shape behaviours give. The
/// seed mixes in the vertex index and, unless Link is on, the channel's ID.
///
/// Threads: the solve only reads channels and keeps no state, so any
/// evaluation thread may run it; the interface calls and reading run on the
/// main thread.
class BH_EXPORT QVShapeWriggleBehavior : public QVShapeBehavior {
public:
    static constexpr std::uint32_t kOffsetID = 300;
    static constexpr std::uint32_t kMultiplierID = 301;
    static constexpr std::uint32_t kApplyToID = 302;
    static constexpr std::uint32_t kApplyModeID = 303;
    static constexpr std::uint32_t kFrequencyID = 304;
    static constexpr std::uint32_t kPhaseID = 305;
    static constexpr std::uint32_t kOctavesID = 306;
    static constexpr std::uint32_t kFrequencyStepID = 307;
    static constexpr std::uint32_t kNoisinessID = 308;
    static constexpr std::uint32_t kLinkID = 309;
    static constexpr std::uint32_t kPreserveAngleID = 310;
    static constexpr std::uint32_t kSeedID = 311;
    static constexpr std::uint32_t kHiddenID = 312;

    /// Apply To items.
    enum ApplyTo : int { kApplyToPoints = 0, kApplyToTangents = 1, kApplyToBoth = 2 };

    QVShapeWriggleBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVShapeWriggleBehavior(QVShapeWriggleBehavior& source, std::uint32_t copyFlags);
    ~QVShapeWriggleBehavior() override;

    /// The shape-behaviour part, then every setting; `other` must be a Shape
    /// Wriggle (std::bad_cast after the base part was assigned).
    QVShapeWriggleBehavior& operator=(const QVBehavior& other) override;

    double solveNode(QVChannelBase* channel, const CMTime& t, double evalArg, double input) override;
    /// Coordinates unless Apply To is Tangents, tangents unless it is
    /// Points, any other channel always (Apply To read at time zero).
    bool affectsChannel(QVChannelBase* channel) override;
    /// This behaviour's own node, so that what is read through it holds the
    /// wriggle.
    QVCurveNode* getCurveNodeForChannel(QVChannel* channel) override;
    /// Offset or Multiplier by the Apply Mode when the behaviours shown
    /// together share it; both when they do not.
    void updateHiddenFlags(QVBehaviorPtrList& behaviors) override;
    bool isRebuildUIChannel(QVChannelBase* channel) override;
    /// Files of version 5.6 and older switch legacy timing on.
    bool parseBegin(KWSerializerReadStream& stream) override;

    QVChannelDouble* getOffsetChannel() const { return _offset; }
    QVChannelPercent* getMultiplierChannel() const { return _multiplier; }
    QVChannelEnum* getApplyToChannel() const { return _applyTo; }
    QVChannelEnum* getApplyModeChannel() const { return _applyMode; }
    QVChannelDouble* getFrequencyChannel() const { return _frequency; }
    QVChannelDouble* getPhaseChannel() const { return _phase; }
    QVChannelDouble* getOctavesChannel() const { return _octaves; }
    QVChannelDouble* getFrequencyStepChannel() const { return _frequencyStep; }
    QVChannelDouble* getNoisinessChannel() const { return _noisiness; }
    QVChannelBool* getLinkChannel() const { return _link; }
    QVChannelBool* getPreserveAngleChannel() const { return _preserveAngle; }
    QVChannelSeed* getSeedChannel() const { return _seed; }
    QVChannelBool* getHiddenChannel() const { return _hidden; }

private:
    void bindChannels();

    QVChannelDouble* _offset = nullptr;
    QVChannelPercent* _multiplier = nullptr;
    QVChannelEnum* _applyTo = nullptr;
    QVChannelEnum* _applyMode = nullptr;
    QVChannelDouble* _frequency = nullptr;
    QVChannelDouble* _phase = nullptr;
    QVChannelDouble* _octaves = nullptr;
    QVChannelDouble* _frequencyStep = nullptr;
    QVChannelDouble* _noisiness = nullptr;
    QVChannelBool* _link = nullptr;
    QVChannelBool* _preserveAngle = nullptr;
    QVChannelSeed* _seed = nullptr;
    QVChannelBool* _hidden = nullptr;
};

/// Shape Wriggle with other defaults: Offset 10, Frequency 10 and Phase
/// hidden.
class BH_EXPORT QVShapeRandomizeBehavior : public QVShapeWriggleBehavior {
public:
    QVShapeRandomizeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVShapeRandomizeBehavior(QVShapeRandomizeBehavior& source, std::uint32_t copyFlags);
    ~QVShapeRandomizeBehavior() override;
};
