#pragma once

#include <Talvex/Behaviors/QVSimulationBehavior.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWQuat.h>
#include <kernwell/KWVector3.h>

#include <array>

class QVSimulationState;

/// Carries the motion of the node that holds a many-body system (a text
/// layer for its glyphs) over to the system's bodies: each step it samples
/// the parent's position and rotation at three frames, turns them into
/// velocity, acceleration, angular velocity and angular acceleration, and
/// adds the matching forces and torques to every body; bodies that are
/// added gain the parent's velocity and spin. Subclasses choose the parent,
/// the fraction of its motion and whether its rotation counts.
///
/// Threads: called by the system simulator under its state lock; the sample
/// cache changes during accumForces, so one behaviour serves one simulator.
class QV_EXPORT QVSimSystemMoToFoBehavior : public QVSimulationBehavior {
public:
    /// See QVBehavior: `objectID` 0 draws the next object ID.
    QVSimSystemMoToFoBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source`; kQVCopyNewID in `copyFlags` gives it a new ID.
    QVSimSystemMoToFoBehavior(QVSimSystemMoToFoBehavior& source, std::uint32_t copyFlags);
    /// Leaves the object root of its node.
    ~QVSimSystemMoToFoBehavior() override;

    /// The base assignment; the parent is found again.
    QVBehavior& operator=(const QVBehavior& other) override;
    /// Joins the node's object root and takes getParentTransformNode as the
    /// parent.
    void didAddToNode(QVSceneNode* node) override;
    void willRemove() override;
    /// Adds nothing: the parent's motion enters through the system's hash.
    void calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                          QVObjectList& visited) override;
    using QVSimulationBehavior::accumForces;
    using QVSimulationBehavior::accumInitialValues;
    void accumForces(QVSimStateArray* array, QVTransformNode* node) override;
    void accumInitialValues(QVSimStateArray* array, int count, QVTransformNode* node) override;
    /// False.
    bool affectsSelf() const override;
    /// Reads whether the parent and its ancestors move, the frame rate and
    /// the ancestors' matrix, and empties the sample cache.
    void updateCache() override;

    // --- Added virtual operations, in slot order ---------------------------------------

    /// The node whose motion is carried over: the behaviour's transform node.
    virtual QVTransformNode* getParentTransformNode();
    /// The fraction of the parent's motion the bodies follow at t: 1.
    virtual double getAttachToParentFraction(const CMTime& t);
    /// Whether the parent's rotation counts: true.
    virtual bool getIncludeParentsRotation();

    // --- Non-virtual -------------------------------------------------------------------

    /// Takes node as the parent and updates the cache.
    void updateTransformNode(QVTransformNode* node);
    /// A transform node whose position or rotation has more than one
    /// keypoint or is affected by behaviours.
    static bool isSceneNodeAnimated(QVSceneNode* node);
    /// Whether any ancestor of node is animated.
    static bool areOwnersAnimated(QVSceneNode* node);
    /// The parent's position, velocity and acceleration (as force),
    /// orientation, angular velocity and angular acceleration (as torque) at
    /// the state's time, from three frame samples.
    void calcParentsDerivatives(QVSimulationState* state);
    /// The parent's position, orientation, and (added) velocity and angular
    /// velocity at the state's time, from two frame samples.
    void calcParentsInitialValues(QVSimulationState* state);
    /// Fills the samples start + i × step (i < count) that the cache holds:
    /// positions[0..2][i] (x, y, z), orientations[i], found[i]. Answers
    /// whether it found any.
    bool findCachedValues(double* positions[3], KWQuat<double>* orientations, bool* found, int count,
                          const CMTime& start, const CMTime& step);

    QVTransformNode* getParentNode() const { return _parentNode; }
    bool isParentAnimated() const { return _parentAnimated; }
    bool areAncestorsAnimated() const { return _ancestorsAnimated; }
    /// Test access: how many channel reads the samples took so far.
    int channelReads() const { return _channelReads; }

private:
    struct Sample {
        CMTime time = kCMTimeZero;
        KWVector3<double> position;
        KWQuat<double> orientation;
        bool valid = false;
    };

    /// Reads count samples of the parent from start (local time) in one
    /// call per channel.
    void readSamples(const CMTime& start, const CMTime& step, int count, KWVector3<double>* positions,
                     KWQuat<double>* orientations);
    /// Carries the positions into world space through the parent's parent.
    void toWorld(KWVector3<double>* positions, const bool* skip, int count, const CMTime& start,
                 const CMTime& step, bool byMatrix);
    void leaveObjectRoot();

    QVTransformNode* _parentNode = nullptr;
    bool _parentAnimated = false;
    KWVector3<double> _staticParentPosition;
    KWQuat<double> _staticParentOrientation;
    double _frameRate = 0.0;
    bool _ancestorsAnimated = false;
    KWMatrix44Tmpl<double> _ancestorsMatrix;
    std::array<Sample, 6> _sampleCache;
    int _nextSampleSlot = 0;
    int _channelReads = 0;
};
