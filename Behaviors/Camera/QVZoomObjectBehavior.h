#pragma once

#include "QVCameraBehavior.h"
#include "QVValueCache.h"

class QVChanTransformNodeRef;
class QVChannelDouble;
class QVChannelEnum;
class QVChannelPercent;

/// One pose of Zoom Object: position X, Y, Z in the camera's parent space
/// (before the input delta) and the angle of view (degrees).
struct BH_EXPORT QVZoomObjectCacheItem : QVValueCacheItemOf<QVZoomObjectCacheItem> {
    explicit QVZoomObjectCacheItem(double itemKey = 0) : QVValueCacheItemOf(itemKey) {}
    double x = 0, y = 0, z = 0, angle = 0;
};

/// Flies a camera to an object: over the Transition share of the span the
/// camera moves from its own position to where the object's anchor point
/// lies on its view axis at the focal distance (a viewpoint camera) or onto
/// the anchor point (a frame camera); over the rest the angle of view
/// changes by Zoom. Drives position X, Y, Z (nodes 0 to 2) and the angle of
/// view (node 100); poses are kept per progress in a value cache.
///
/// After the end the pose of the last frame is held (computed entirely from
/// values at the last frame, whichever request fills it), plus the input
/// delta.
class BH_EXPORT QVZoomObjectBehavior : public QVCameraBehavior {
public:
    static constexpr std::uint32_t kObjectID = 200;
    static constexpr std::uint32_t kTransitionID = 201;
    static constexpr std::uint32_t kSpeedID = 202;
    static constexpr std::uint32_t kZoomID = 203;
    static constexpr unsigned kAngleOfViewIndex = 100;

    QVZoomObjectBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVZoomObjectBehavior(const QVZoomObjectBehavior& source, std::uint32_t copyFlags);
    ~QVZoomObjectBehavior() override;

    /// std::bad_cast unless `other` is a Zoom Object behaviour.
    QVZoomObjectBehavior& operator=(const QVBehavior& other) override;
    unsigned addCurveNodesToChannels(QVSceneNode* node) override;
    double solveNode(unsigned index, const CMTime& t, double evalArg, double input) override;
    using QVCameraBehavior::solveNode;
    void flushCache() override;

    QVChanTransformNodeRef* getObjectChannel() const { return _object; }
    QVChannelPercent* getTransitionChannel() const { return _transition; }
    QVChannelEnum* getSpeedChannel() const { return _speed; }
    QVChannelDouble* getZoomChannel() const { return _zoom; }
    const QVValueCache<QVZoomObjectCacheItem>& getValueCache() const { return _cache; }

private:
    void bindChannels();

    QVChanTransformNodeRef* _object = nullptr;
    QVChannelPercent* _transition = nullptr;
    QVChannelEnum* _speed = nullptr;
    QVChannelDouble* _zoom = nullptr;
    QVCamera* _camera = nullptr;
    QVValueCache<QVZoomObjectCacheItem> _cache{5, QVValueCacheEdits::kFlushed};
};
