#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVChannelBehavior.h>

#include <cstdint>

class QVChannel2D;
class QVChannelDouble;
class QVChannelEnum;
class QVChannelPercent;
class QVChannelScale;

/// Grows or shrinks a transform node over its span by scaling the X and Y
/// components of its Scale channel: at a rate per second (type 0), towards
/// a relative target with an ease (type 1), or towards the target
/// geometrically (type 2 and above). Its two curve nodes go into the scale
/// components once the node is in a scene and multiply whatever reaches
/// them; outside the behaviour's active time they pass values unchanged.
///
/// Evaluation (the multipliers and the nodes) runs on any thread and only
/// reads channels; attaching, removal, assignment and the HUD setters run on
/// the main thread.
class BH_EXPORT QVGrowShrinkBehavior : public QVChannelBehavior {
public:
    static constexpr std::uint32_t kScaleRateID = 200;
    static constexpr std::uint32_t kCurvatureID = 201;
    static constexpr std::uint32_t kIncrementTypeID = 202;
    static constexpr std::uint32_t kScaleDestID = 203;
    static constexpr std::uint32_t kEndOffsetID = 204;
    static constexpr std::uint32_t kHUDValueScaleID = 206;

    QVGrowShrinkBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVGrowShrinkBehavior(const QVGrowShrinkBehavior& source, std::uint32_t copyFlags);
    ~QVGrowShrinkBehavior() override;

    /// std::bad_cast unless `other` is a grow/shrink behaviour.
    QVGrowShrinkBehavior& operator=(const QVBehavior& other) override;
    void didAddToNode(QVSceneNode* node) override;
    void willRemove() override;
    void didAddSceneNodeToScene(QVScene* scene) override;
    bool isRebuildUIChannel(QVChannelBase* channel) override;
    void updateHiddenFlags(QVBehaviorPtrList& behaviors) override;
    QVBehaviorCurveNode* createCurveNode(QVChannel* channel) override;

    /// The relative changes of X and Y at local time t (0 outside the
    /// behaviour's active time).
    void getScaleRates(const CMTime& t, double* x, double* y) const;
    /// 1 + the change, never below 0.
    double getXMultiplier(const CMTime& t) const;
    double getYMultiplier(const CMTime& t) const;

    /// The values the HUD shows and edits (by increment type); either
    /// output may be null.
    void getHUDScaleRates(double* x, double* y) const;
    void setHUDScaleRates(double x, double y);
    double getHUDValueScale() const;
    void setHUDValueScale(double value);

    bool areNodesAdded() const { return _nodesAdded; }
    QVChannelEnum* getIncrementTypeChannel() const { return _incrementType; }
    QVChannel2D* getScaleRateChannel() const { return _scaleRate; }
    QVChannelScale* getScaleDestChannel() const { return _scaleDest; }
    QVChannelPercent* getCurvatureChannel() const { return _curvatureFactor; }
    QVChannelDouble* getEndOffsetChannel() const { return _endTimeOffset; }
    QVChannelDouble* getHUDValueScaleChannel() const { return _hudValueScale; }

private:
    void bindChannels();
    void addGrowShrinkNodes(QVSceneNode* node);

    QVChannelEnum* _incrementType = nullptr;
    QVChannel2D* _scaleRate = nullptr;
    QVChannelScale* _scaleDest = nullptr;
    QVChannelPercent* _curvatureFactor = nullptr;
    QVChannelDouble* _endTimeOffset = nullptr;
    QVChannelDouble* _hudValueScale = nullptr;
    bool _nodesAdded = false;
};
