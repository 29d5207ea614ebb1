#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Application/QVLocking.h>
#include <Talvex/Behaviors/QVChannelBehavior.h>
#include <Talvex/Behaviors/QVSingleChanBehaviorIF.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWMutex.h>
#include <kernwell/KWQuat.h>
#include <kernwell/KWVector3.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

class QVCamera;
class QVChannel;
class QVSingleChanCurveNode;
class QVTransformNode;

/// The base of the camera behaviours: moves, turns and zooms of a camera (or
/// any transform node) over the behaviour's span, without keyframes. The
/// behaviour puts one single-channel node into each channel it drives
/// (position, rotation, the angle of view); each evaluation of a driven
/// channel hands it the node's index, the time and the incoming value.
///
/// The base keeps what they share: the speed curves, the progress through
/// the span, a one-time cache of the incoming values of every driven
/// channel, the input delta with which a pose held after the end follows
/// later changes of the incoming animation, and the focal-distance and
/// rotation helpers.
///
/// Threads: solveNode and the incoming-value reads run on any evaluating
/// thread; attaching, removal, assignment and notifications on the main
/// thread. The incoming-value cache is guarded by the behaviour's group
/// mutex, the input-value map by a mutex of its own; neither is held while a
/// channel is evaluated. Every cache keeps a flush count: a result computed
/// from a read begun before a flush is not stored.
class BH_EXPORT QVCameraBehavior : public QVChannelBehavior, public QVSingleChanBehaviorIF, public QVLocking {
public:
    /// Where a time lies in the behaviour's span.
    struct Progress {
        /// The scene time of the evaluated time.
        CMTime sceneTime;
        /// 0 at the first frame, 1 at the last; below 0 before, above 1 after.
        double p = 0;
        /// The start of the last frame (start + duration − one frame).
        CMTime reference;
    };

    QVCameraBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVCameraBehavior(const QVCameraBehavior& source, std::uint32_t copyFlags);
    ~QVCameraBehavior() override;

    // --- Single-channel service --------------------------------------------------------
    /// The incoming value (each behaviour answers its own).
    double solveNode(unsigned index, const CMTime& t, double evalArg, double input) override;
    /// The point form for every sample.
    void solveNode(unsigned index, QVCurveNodeParam& param) override;
    bool scbIsEvalCyclic() override;
    QVBehavior* getBehavior() override { return this; }

    /// Empties the incoming-value cache and the input-value map.
    virtual void flushCache();

    // --- Locking ---------------------------------------------------------------------
    void getLockDependencies(QVLocking* source, Graph& graph, PathSet& path) override;
    QVLockingGroupList* getLockingGroups() override;
    std::uint32_t getLockingID() const override;

    /// The incoming values of driven channels 0 .. values.size() − 1 at the
    /// local time t (the caller sizes `values`), through the one-time cache.
    virtual void getCurrentValuesOfAffectedChannels(const CMTime& t, std::vector<double>& values);
    /// Driven channel `index` at local time t, up to the node before this
    /// behaviour's.
    virtual double getValueOfAffectedChannel(const CMTime& t, int index);
    /// Puts the nodes into the position and rotation channels.
    virtual unsigned addCurveNodesToChannels(QVSceneNode* node);
    /// Enabled and on a node whose behaviours are switched on.
    virtual bool isActive();
    /// input − the incoming value of driven channel `index` at the scene
    /// time `reference` (fixed at the first call until the next flush); 0
    /// for behaviours read from files of version 3 or less.
    virtual double getInputDelta(int index, const CMTime& reference, double input);

    QVCameraBehavior& operator=(const QVBehavior& other) override;
    void didAddToNode(QVSceneNode* node) override;
    void willRemove() override;
    void didAddSceneNodeToScene(QVScene* scene) override;
    void willRemoveSceneNodeFromScene(QVScene* scene) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// Flushes the caches on any bit of kFlushMask.
    void notify(unsigned int flags) override;
    bool needsToObserve() override { return true; }

    // --- Helpers ---------------------------------------------------------------------
    /// Nodes into position X, Y, Z and/or rotation X, Y, Z of a transform
    /// node, indices in that order from 0; the number inserted.
    unsigned addTransRotCurveNodesToChannels(QVSceneNode* node, bool position, bool rotation);
    /// Appends `channel` with node index `index` to the driven channels and
    /// the affected set (the angle of view).
    void addDrivenChannel(QVChannel* channel, unsigned index);
    /// The progress of the local time t.
    Progress getProgress(const CMTime& t) const;
    /// The node's position before this behaviour at local time t.
    KWVector3<double> getPositionBeforeThis(QVTransformNode* node, const CMTime& t);
    /// The node's rotation (radians) before this behaviour at local time t.
    KWVector3<double> getRotationBeforeThis(QVTransformNode* node, const CMTime& t);
    /// getRotationBeforeThis as a quaternion (rotation order Ry·Rx·Rz).
    KWQuat<double> getRotationBeforeThisAsQuat(QVTransformNode* node, const CMTime& t);

    /// The eased fraction of t for speed 0 to 5 (anything else: t).
    static double calcEaseInEaseOut(int speed, double t);
    /// v rotated by q (which need not be normalised).
    static KWVector3<double> rotate(const KWQuat<double>& q, const KWVector3<double>& v);
    /// The focal distance of the camera at scene time t, from its angle of
    /// view and Z scale before `behavior`; 0 for an angle within ±1e-7.
    static double getFocalDistance(QVChannelBehavior* behavior, QVCamera* camera, const CMTime& t);
    /// Whether `target` lies inside a tree of groups whose top-most group is
    /// two-dimensional (a camera cannot aim into it).
    static bool isInFlatGroupTree(const QVSceneNode* target);
    /// Appends the transform folder of `object` (when it is a transform
    /// node) and of each transform-node ancestor.
    static void addTransformFolders(const QVObjectManipulator* object, QVConstChannelList& channels);
    /// Spherical interpolation from a to b by t (a itself when their dot
    /// product is 1 or more; linear, or through the perpendicular of a, when
    /// the angle is too small to divide by its sine).
    static KWQuat<double> slerp(const KWQuat<double>& a, const KWQuat<double>& b, double t);
    /// Moves `angle` by whole turns to lie nearest `near`.
    static double nearestTurn(double angle, double near);

    const std::vector<QVChannel*>& getDrivenChannels() const { return _drivenChannels; }
    double getVersion() const { return _version; }
    bool areCurveNodesAdded() const { return _curveNodesAdded; }

    /// Notification bits that flush the caches.
    static constexpr unsigned kFlushMask = 0x981F;

protected:
    /// The local time of scene time t on the driven channels.
    CMTime toLocal(const CMTime& t) const;
    /// The scene time of local time t.
    CMTime toGlobal(const CMTime& t) const;
    /// Reads `channel` at time zero as an int.
    static int intAtZero(const QVChannel* channel);

public:
    /// The matrix from the node's parent space to world space at scene
    /// time t (identity at root level), without the group flattening and
    /// the pixel-aspect correction.
    static KWMatrix44Tmpl<double> getParentMatrix(QVTransformNode* node, const CMTime& t);
    /// m applied to the point v, divided by w.
    static KWVector3<double> applyPoint(const KWMatrix44Tmpl<double>& m, const KWVector3<double>& v);
    /// The inverse of m; m itself when it has none.
    static KWMatrix44Tmpl<double> inverseOrSame(const KWMatrix44Tmpl<double>& m);

private:
    void attach(QVSceneNode* node);
    void resetLists();

    bool _curveNodesAdded = false;
    // The first driven channel, for time conversions on evaluating threads
    // (a copy of the affected set would allocate on every request).
    std::atomic<QVChannel*> _timeChannel{nullptr};
    std::vector<QVChannel*> _drivenChannels;
    std::vector<QVSingleChanCurveNode*> _nodes;

    // Guarded by the group mutex.
    bool _valuesValid = false;
    std::vector<double> _cachedValues;
    CMTime _cachedTime = kCMTimeInvalid;
    std::uint64_t _valueFlushes = 0;

    KWMutex _inputLock;
    std::map<int, double> _inputValues;
    std::uint64_t _inputFlushes = 0;

    double _version = 5.0;
};
