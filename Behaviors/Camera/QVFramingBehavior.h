#pragma once

#include "QVCameraBehavior.h"
#include "QVValueCache.h"

#include <kernwell/KWBox.h>

#include <map>

class QVChanTransformNodeRef;
class QVChannelDouble;
class QVChannelEnum;
class QVChannelPercent;
class QVChannelPosition3D;
class QVRenderState;

/// One pose of Framing: position X, Y, Z and rotation X, Y, Z (radians).
struct BH_EXPORT QVFramingCacheItem : QVValueCacheItemOf<QVFramingCacheItem> {
    explicit QVFramingCacheItem(double itemKey = 0) : QVValueCacheItemOf(itemKey) {}
    double values[6] = {0, 0, 0, 0, 0, 0};
};

/// Moves a camera (or any transform node) onto one face of a target and
/// turns it towards that face, so that at the end of the transitions the
/// face fills the view. The path bends through an apex and an offset; from
/// the ease-out time the node follows the target's later travel with
/// weights falling to 0 at the last frame. Drives position X, Y, Z (nodes 0
/// to 2) and rotation X, Y, Z (nodes 3 to 5); poses are kept per progress
/// in a value cache, the target's origin per frame in a second cache.
///
/// After the end the pose of the last frame is held (computed entirely from
/// values at the last frame), plus the input delta. Both caches drop
/// results computed from reads begun before a flush, and both empty
/// themselves once any curve or chain has changed, with or without a
/// notification pass.
class BH_EXPORT QVFramingBehavior : public QVCameraBehavior {
public:
    static constexpr std::uint32_t kTargetID = 200;
    static constexpr std::uint32_t kTargetFaceID = 201;
    static constexpr std::uint32_t kUpVectorID = 202;
    static constexpr std::uint32_t kFramingID = 203;
    static constexpr std::uint32_t kFramingOffsetID = 204;
    static constexpr std::uint32_t kPathApexID = 206;
    static constexpr std::uint32_t kPathOffsetID = 207;
    static constexpr std::uint32_t kOrientationID = 208;
    static constexpr std::uint32_t kPositionTransitionID = 209;
    static constexpr std::uint32_t kRotationTransitionID = 210;
    static constexpr std::uint32_t kSpeedID = 211;
    static constexpr std::uint32_t kEaseOutTimeID = 212;
    static constexpr std::uint32_t kEaseOutCurveID = 213;

    QVFramingBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVFramingBehavior(const QVFramingBehavior& source, std::uint32_t copyFlags);
    ~QVFramingBehavior() override;

    /// std::bad_cast unless `other` is a Framing behaviour.
    QVFramingBehavior& operator=(const QVBehavior& other) override;
    unsigned addCurveNodesToChannels(QVSceneNode* node) override;
    double solveNode(unsigned index, const CMTime& t, double evalArg, double input) override;
    using QVCameraBehavior::solveNode;
    void flushCache() override;
    /// Main thread: refreshes the target box and the framing offset after
    /// edits (bits 0xC), empties the origin cache (bits 0x981C), then the
    /// base's flush.
    void notify(unsigned int flags) override;
    /// The framework's drop; then the target is measured and the framing
    /// offset set at once, without waiting for the edit's pass.
    bool performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t op, std::uint32_t position,
                              std::uint32_t count, std::uint32_t flags, const CMTime& t) override;

    QVTransformNode* getTargetObject() const;
    /// The rigid frame at the target's centre (for an element, its bounds'
    /// centre); `out` unchanged without a target.
    void getTargetTransform(KWMatrix44Tmpl<double>* out, const QVRenderState& state) const;
    /// The target's scaled local volume when the later transition ends.
    KWBox<double> calcTargetSize() const;
    /// Measures the target; true (and the box stored) when it changed.
    bool targetSizeHasChanged();
    /// The distances from the face plane at which the face's width, its
    /// height or both fill the view, less the focal distance; zeros without
    /// a target or on a node that is not a camera.
    void calculateFraming(const CMTime& t, double& width, double& height, double& fit) const;
    /// Sets the framing offset for the framing choice at the scene's
    /// current time (main thread).
    void calculateFramingOffset();
    /// The framing choice that matches the current offset (`framing` when
    /// it still does).
    int checkFit(int framing) const;
    /// The target's weighted travel since the ease-out began, up to t.
    KWVector3<double> accumTargetVelocity(double easeStart, double curve, const CMTime& t, QVTransformNode* target);

    const KWBox<double>& getTargetBox() const { return _targetBox; }
    void setTargetBox(const KWBox<double>& box) { _targetBox = box; }
    const QVValueCache<QVFramingCacheItem>& getValueCache() const { return _cache; }
    std::size_t getOriginCacheSize() const;
    /// The target's displacement from the frame before `t` to `t`, when it
    /// is cached (times equal in CMTimeCompare's order).
    bool velocityCached(const CMTime& t, KWVector3<double>& out) const;
    void cacheVelocity(const CMTime& t, const KWVector3<double>& v);

    QVChanTransformNodeRef* getTargetChannel() const { return _target; }
    QVChannelEnum* getTargetFaceChannel() const { return _face; }
    QVChannelEnum* getUpVectorChannel() const { return _up; }
    QVChannelEnum* getFramingChannel() const { return _framing; }
    QVChannelPosition3D* getFramingOffsetChannel() const { return _framingOffset; }
    QVChannelDouble* getPathApexChannel() const { return _pathApex; }
    QVChannelPosition3D* getPathOffsetChannel() const { return _pathOffset; }
    QVChannelEnum* getOrientationChannel() const { return _orientation; }
    QVChannelPercent* getPositionTransitionChannel() const { return _positionTransition; }
    QVChannelPercent* getRotationTransitionChannel() const { return _rotationTransition; }
    QVChannelEnum* getSpeedChannel() const { return _speed; }
    QVChannelPercent* getEaseOutTimeChannel() const { return _easeOutTime; }
    QVChannelDouble* getEaseOutCurveChannel() const { return _easeOutCurve; }

    /// The rotation that looks from eye at lookAt with the node's local Y
    /// on `up` (pixel-aspect corrected), `forward` being the node's forward
    /// axis.
    static KWQuat<double> calcRotation(const KWVector3<double>& eye, const KWVector3<double>& lookAt,
                                       const KWVector3<double>& up, const KWVector3<double>& forward,
                                       double pixelAspect);
    /// slerp along the shorter way.
    static KWQuat<double> shortest_slerp(const KWQuat<double>& a, KWQuat<double> b, double t);

private:
    void bindChannels();
    /// The target's origin in world space at scene time t, through the
    /// origin cache.
    KWVector3<double> originAt(QVTransformNode* target, const CMTime& t);
    /// Under _originLock: empties the origin cache when a curve or chain
    /// has changed since it last looked (QVChannel::valueGeneration).
    void followEditsLocked() const;

    QVChanTransformNodeRef* _target = nullptr;
    QVChannelEnum* _face = nullptr;
    QVChannelEnum* _up = nullptr;
    QVChannelEnum* _framing = nullptr;
    QVChannelPosition3D* _framingOffset = nullptr;
    QVChannelDouble* _pathApex = nullptr;
    QVChannelPosition3D* _pathOffset = nullptr;
    QVChannelEnum* _orientation = nullptr;
    QVChannelPercent* _positionTransition = nullptr;
    QVChannelPercent* _rotationTransition = nullptr;
    QVChannelEnum* _speed = nullptr;
    QVChannelPercent* _easeOutTime = nullptr;
    QVChannelDouble* _easeOutCurve = nullptr;

    QVCamera* _camera = nullptr;
    QVTransformNode* _node = nullptr;
    QVValueCache<QVFramingCacheItem> _cache{5, QVValueCacheEdits::kFlushed};
    mutable KWMutex _originLock;
    // Guarded by _originLock; mutable so that a size query can drop
    // origins the edits made stale.
    mutable std::map<CMTime, KWVector3<double>> _origins;
    // The displacements between consecutive frames' origins, emptied with
    // the origins.
    mutable std::map<CMTime, KWVector3<double>> _velocities;
    mutable std::uint64_t _originFlushes = 0;
    mutable std::uint64_t _originGeneration = 0;
    KWBox<double> _targetBox;
    // Main thread: set while the framing offset is being written.
    bool _updatingOffset = false;
};
