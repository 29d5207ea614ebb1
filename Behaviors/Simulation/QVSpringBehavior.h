#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVReflexiveBehavior.h>

class QVChanTransformNodeRef;
class QVChannelBool;
class QVChannelBool3D;
class QVChannelDouble;

/// Joins its object to a target object with a spring: −k · (r − L) along
/// the direction from the target, r the full 3D distance and L the relaxed
/// length. Closer than L the spring goes slack unless Repel is on. The
/// active axes mask the force only, never the distance.
class BH_EXPORT QVSpringBehavior : public QVReflexiveBehavior {
public:
    QVSpringBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVSpringBehavior(QVSpringBehavior& source, std::uint32_t copyFlags);
    ~QVSpringBehavior() override;

    /// std::bad_cast unless other is a spring.
    QVBehavior& operator=(const QVBehavior& other) override;
    void accumForces(QVSimulationState* state, QVTransformNode* node) override;
    /// The target.
    QVTransformNode* getReferencedNode() override;

    QVChanTransformNodeRef* getTargetChannel() const { return _target; }
    QVChannelDouble* getSpringConstantChannel() const { return _springConstant; }
    QVChannelDouble* getRelaxedLengthChannel() const { return _relaxedLength; }
    QVChannelBool* getRepelChannel() const { return _repel; }
    QVChannelBool3D* getActiveAxesChannel() const { return _activeAxes; }

    static constexpr std::uint32_t kTargetID = 400;
    static constexpr std::uint32_t kSpringConstantID = 401;
    static constexpr std::uint32_t kRelaxedLengthID = 402;
    static constexpr std::uint32_t kRepelID = 403;
    static constexpr std::uint32_t kActiveAxesID = 404;

private:
    QVChanTransformNodeRef* _target = nullptr;
    QVChannelDouble* _springConstant = nullptr;
    QVChannelDouble* _relaxedLength = nullptr;
    QVChannelBool* _repel = nullptr;
    QVChannelBool3D* _activeAxes = nullptr;
};
