#pragma once

#include <Talvex/Behaviors/QVSimulationBehavior.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWMutex.h>
#include <kernwell/KWQuat.h>
#include <kernwell/KWVector3.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

class QVObjectSimulator;
class QVSimulationCurveNode;
class QVSimulationState;

/// Reads a simulated state.
class QV_EXPORT QVGetStateBehaviorIF {
public:
    virtual ~QVGetStateBehaviorIF();
    virtual void getSimState(const CMTime& t, QVSimulationState* state) = 0;
};

/// The hidden behaviour every transform node carries first. It owns the
/// node's object simulator and the twelve simulation curve nodes that hand
/// its values to the transform channels (position, rotation, velocity and
/// rotational velocity, X, Y, Z each), and, as a simulation behaviour of its
/// own, turns the node's animation (and its parents') into forces: the
/// second difference of the animated movement over three frames, so that a
/// simulated object follows its animation and other forces act on top.
///
/// Threads: accumForces and accumInitialValues run on any thread, several at
/// once. What updateCache computes is published whole for them; the sample
/// cache has its own lock, and a reset of it keeps reads begun earlier from
/// storing. No force is added within 0.5001 frame of a time at which this
/// behaviour gives initial values (the first simulation time, or its own
/// later start), whichever thread computed what before.
class QV_EXPORT QVMotionToForcesBehavior : public QVSimulationBehavior, public QVGetStateBehaviorIF {
public:
    /// See QVBehavior: `objectID` 0 draws the next object ID.
    QVMotionToForcesBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// Copies the base only; 0x20 in `copyFlags` gives the copy the next
    /// built-in ID.
    QVMotionToForcesBehavior(QVMotionToForcesBehavior& source, std::uint32_t copyFlags);
    ~QVMotionToForcesBehavior() override;

    /// Copies nothing; tells the simulator its behaviours changed (0x10).
    QVBehavior& operator=(const QVBehavior& other) override;
    void didAddToNode(QVSceneNode* node) override;
    void willRemove() override;
    void sceneNodeDidLoad() override;
    /// The whole scene is read: what the simulation keeps of the owner's
    /// and its parents' animation is found again (see the source).
    void didFinishLoadingIntoScene() override;
    void didAddSceneNodeToScene(QVScene* scene) override;
    void willRemoveSceneNodeFromScene(QVScene* scene) override;
    void didBake() override;
    void dirty() override;
    void calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited) override;
    void calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                          QVObjectList& visited) override;
    bool canAddToSceneNode(QVSceneNode* node) override;
    void accumForces(QVSimulationState* state, QVTransformNode* node) override;
    void accumInitialValues(QVSimulationState* state, QVTransformNode* node) override;
    bool affectsRot() const override;
    void updateCache() override;
    void didFinishLoadingIntoPlexaEffect() override;

    using QVBehavior::willBake;
    /// Readies the node's simulation for a bake (the behaviour's own form:
    /// it takes no range).
    virtual void willBake();
    void getSimState(const CMTime& t, QVSimulationState* state) override;
    /// Empty: the simulation keeps the transitive behaviours it has.
    void ignoreTransitiveBehaviorsBeforeNow();

    /// Places a state before the first simulation time where the node's
    /// own animation puts it.
    void getInitialPosition(QVSimulationState* state, QVTransformNode* node);
    void accumInitialValuesHelper(QVSimulationState* state, QVTransformNode* node, bool twoSamples);
    /// Fills the samples of `count` frames from start that the sample cache
    /// holds; whether any was found.
    bool findCachedValues(KWVector3<double>* positions, KWQuat<double>* orientations, bool* found, int count,
                          const CMTime& start, const CMTime& frame);
    static bool isSceneNodeAnimated(QVSceneNode* node);
    static bool areOwnersAnimated(QVSceneNode* node);
    bool isOnlySimulationBehavior();

    /// The simulator that moves this behaviour's object; null until the
    /// behaviour is first attached to a transform node.
    QVObjectSimulator* getObjectSimulator() const { return _simulator.get(); }
    QVSimulationCurveNode* getCurveNode(int index) const { return _curveNodes[std::size_t(index)]; }
    /// Whether this behaviour is a copy that took a built-in ID of its own.
    bool tookBuiltInIDWhenCopied() const { return _tookBuiltInIDWhenCopied; }

    /// The time of the initial values nearest to `at`: the first simulation
    /// time, or the behaviour's own start when it has an extent and that lies
    /// nearer; none without a simulator or an extent. accumForces adds nothing
    /// within 0.5001 frame of it. It is worked out from the simulator and the
    /// extent on each call rather than stored by accumInitialValues, so that
    /// states initialised on other threads never move it under a step.
    std::optional<CMTime> initialTime(const CMTime& at);

    /// What updateCache computes, as the force computation reads it.
    struct CachedValues {
        bool ownTransformAnimated = true;
        bool parentsAnimated = true;
        double frameRate = 30.0;
        KWMatrix44Tmpl<double> parentMatrix;
    };
    std::shared_ptr<const CachedValues> cachedValues() const;

private:
    struct Sample {
        CMTime time = kCMTimeZero;
        KWVector3<double> position;
        KWQuat<double> orientation;
        bool valid = false;
    };
    void removeCurveNodes();
    /// Reads count samples from local time start of the six channels,
    /// bypassing this behaviour's own curve nodes.
    void readSamples(QVTransformNode* node, const CMTime& start, const CMTime& frame, int count,
                     KWVector3<double>* positions, KWQuat<double>* orientations);

    std::unique_ptr<QVObjectSimulator> _simulator;
    std::array<QVSimulationCurveNode*, 12> _curveNodes{};
    std::atomic<std::shared_ptr<const CachedValues>> _cached;
    KWMutex _cacheLock;
    // Guarded by _cacheLock.
    KWVector3<double> _staticPosition;
    KWQuat<double> _staticOrientation;
    std::array<Sample, 6> _sampleCache{};
    int _nextCacheSlot = 0;
    std::uint64_t _sampleGeneration = 0;
    bool _tookBuiltInIDWhenCopied = false;
};
