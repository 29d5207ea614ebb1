#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVChannelBehavior.h>
#include <Talvex/Behaviors/QVSingleChanBehaviorIF.h>

#include <cstdint>

class QVChannelBool;
class QVChannelDouble;
class QVChannelEnum;
class QVTransformNode;

/// Turns a transform node to face the direction it moves in: a node in
/// each of its Rotation X, Y and Z channels (numbers 1, 2, 3) asks for the
/// angle that lays the chosen object axis along the motion between now,
/// half a frame and a frame later, within the plane across one axis or in
/// three dimensions. Without motion the rotation keeps its own value.
///
/// Built into the behaviours bundle only. Evaluation runs on any thread and
/// only reads channels and the node's translation.
class BH_EXPORT QVSnapAlignBehavior : public QVChannelBehavior, public QVSingleChanBehaviorIF {
public:
    static constexpr std::uint32_t kObjectAxisID = 200;
    static constexpr std::uint32_t kInvertAxisID = 201;
    static constexpr std::uint32_t kEndOffsetID = 202;
    static constexpr std::uint32_t kRotationAxisID = 203;

    QVSnapAlignBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVSnapAlignBehavior(const QVSnapAlignBehavior& source, std::uint32_t copyFlags);
    ~QVSnapAlignBehavior() override;

    /// std::bad_cast unless `other` is a snap alignment behaviour.
    QVSnapAlignBehavior& operator=(const QVBehavior& other) override;
    /// Transform nodes only: the three rotation nodes go in.
    void didAddToNode(QVSceneNode* node) override;

    double solveNode(unsigned index, const CMTime& t, double evalArg, double value) override;
    void solveNode(unsigned index, QVCurveNodeParam& param) override;
    QVBehavior* getBehavior() override { return this; }

    /// The angle of rotation channel `index` (1 X, 2 Y, 3 Z) at scene time
    /// g, or `value` when there is too little motion.
    double solveHelper(unsigned index, const CMTime& g, double value);

    QVChannelEnum* getRotationAxisChannel() const { return _rotationAxis; }
    QVChannelEnum* getObjectAxisChannel() const { return _objectAxis; }
    QVChannelBool* getInvertAxisChannel() const { return _invertAxis; }
    QVChannelDouble* getEndOffsetChannel() const { return _endOffset; }
    QVTransformNode* getTransformNode() const { return _transformNode; }

private:
    void bindChannels();
    CMTime lastFrame(double endOffset) const;
    CMTime toGlobal(const CMTime& t) const;

    QVChannelEnum* _rotationAxis = nullptr;
    QVChannelEnum* _objectAxis = nullptr;
    QVChannelBool* _invertAxis = nullptr;
    QVChannelDouble* _endOffset = nullptr;
    QVTransformNode* _transformNode = nullptr;
};
