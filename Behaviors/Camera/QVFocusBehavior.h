#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVChannelBehavior.h>
#include <Talvex/Behaviors/QVSingleChanBehaviorIF.h>

#include <cstdint>

class QVCamera;
class QVChanTransformNodeRef;
class QVChannelEnum;
class QVChannelPercent;
class QVSingleChanCurveNode;

/// Keeps an object in focus: drives a camera's depth-of-field offset so that
/// over the Transition share of the span the plane of sharp focus moves from
/// where the camera's own animation puts it onto the target, and stays
/// there. Attaching it switches the camera's depth of field on.
///
/// Evaluation runs on any thread and only reads channels; attaching and
/// removal run on the main thread.
class BH_EXPORT QVFocusBehavior : public QVChannelBehavior, public QVSingleChanBehaviorIF {
public:
    static constexpr std::uint32_t kTargetID = 200;
    static constexpr std::uint32_t kTransitionID = 201;
    static constexpr std::uint32_t kSpeedID = 202;

    QVFocusBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVFocusBehavior(const QVFocusBehavior& source, std::uint32_t copyFlags);
    ~QVFocusBehavior() override;

    double solveNode(unsigned index, const CMTime& t, double evalArg, double input) override;
    void solveNode(unsigned index, QVCurveNodeParam& param) override;
    bool scbIsEvalCyclic() override { return isEvalCyclic(); }
    QVBehavior* getBehavior() override { return this; }

    /// On a camera: the node into its depth-of-field offset, the depth of
    /// field switched on. Answers 0.
    virtual unsigned addCurveNodesToChannels(QVSceneNode* node);
    virtual bool isActive();

    /// std::bad_cast unless `other` is a Focus behaviour.
    QVFocusBehavior& operator=(const QVBehavior& other) override;
    void didAddToNode(QVSceneNode* node) override;
    void willRemove() override;
    void didAddSceneNodeToScene(QVScene* scene) override;
    void getEvalDepChansForRef(const QVChanObjectManipRef* ref, const QVObjectManipulator* object,
                               QVConstChannelList& channels) const override;

    QVChanTransformNodeRef* getTargetChannel() const { return _target; }
    QVChannelPercent* getTransitionChannel() const { return _transition; }
    QVChannelEnum* getSpeedChannel() const { return _speed; }

private:
    void bindChannels();
    void attach(QVSceneNode* node);
    CMTime toGlobal(const CMTime& t) const;

    QVChanTransformNodeRef* _target = nullptr;
    QVChannelPercent* _transition = nullptr;
    QVChannelEnum* _speed = nullptr;
    QVCamera* _camera = nullptr;
    bool _curveNodeAdded = false;
    std::vector<QVSingleChanCurveNode*> _nodes;
};
