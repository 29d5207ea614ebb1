#pragma once

#include "QVCameraBehavior.h"
#include "QVValueCache.h"

class QVChanTransformNodeRef;
class QVChannelBool;
class QVChannelEnum;
class QVChannelPercent;

/// One pose of Point At: rotation X, Y, Z (radians).
struct BH_EXPORT QVPointAtCacheItem : QVValueCacheItemOf<QVPointAtCacheItem> {
    explicit QVPointAtCacheItem(double itemKey = 0) : QVValueCacheItemOf(itemKey) {}
    double x = 0, y = 0, z = 0;
};

/// Turns a transform node so that one of its local axes points at a target
/// object, keeping it upright (the roll is searched in eighths of a degree).
/// Over the Transition share of the span the node turns from its own
/// rotation to the pointing one; afterwards it keeps pointing while both
/// move. Drives rotation X, Y, Z (nodes 0 to 2); poses are kept per
/// progress in a value cache.
///
/// After the end the pose of the last frame is held (computed entirely from
/// values at the last frame), plus the input delta. With the target at the
/// node's origin there is no direction: the incoming rotation passes
/// through and nothing is cached.
class BH_EXPORT QVPointAtBehavior : public QVCameraBehavior {
public:
    static constexpr std::uint32_t kTargetID = 200;
    static constexpr std::uint32_t kTransitionID = 201;
    static constexpr std::uint32_t kSpeedID = 202;
    static constexpr std::uint32_t kAxisID = 203;
    static constexpr std::uint32_t kInvertAxisID = 204;

    QVPointAtBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVPointAtBehavior(const QVPointAtBehavior& source, std::uint32_t copyFlags);
    ~QVPointAtBehavior() override;

    /// std::bad_cast unless `other` is a Point At behaviour.
    QVPointAtBehavior& operator=(const QVBehavior& other) override;
    /// Rotation nodes; the first attachment sets the axis to Z and the
    /// invert switch on for cameras and lights (off otherwise).
    unsigned addCurveNodesToChannels(QVSceneNode* node) override;
    void getEvalDepChansForRef(const QVChanObjectManipRef* ref, const QVObjectManipulator* object,
                               QVConstChannelList& channels) const override;
    double solveNode(unsigned index, const CMTime& t, double evalArg, double input) override;
    using QVCameraBehavior::solveNode;
    void flushCache() override;

    QVChanTransformNodeRef* getTargetChannel() const { return _target; }
    QVChannelPercent* getTransitionChannel() const { return _transition; }
    QVChannelEnum* getSpeedChannel() const { return _speed; }
    QVChannelEnum* getAxisChannel() const { return _axis; }
    QVChannelBool* getInvertAxisChannel() const { return _invert; }
    const QVValueCache<QVPointAtCacheItem>& getValueCache() const { return _cache; }

private:
    void bindChannels();

    QVChanTransformNodeRef* _target = nullptr;
    QVChannelPercent* _transition = nullptr;
    QVChannelEnum* _speed = nullptr;
    QVChannelEnum* _axis = nullptr;
    QVChannelBool* _invert = nullptr;
    QVTransformNode* _node = nullptr;
    QVValueCache<QVPointAtCacheItem> _cache{5, QVValueCacheEdits::kFlushed};
    bool _attachedOnce = false;
};
