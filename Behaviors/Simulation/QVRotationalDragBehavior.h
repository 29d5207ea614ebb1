#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVReflexiveBehavior.h>

class QVChannelDouble;

/// Slows its object's turning: torque −d · ω (default d 0.5). It drives
/// rotation only, never the position channels.
class BH_EXPORT QVRotationalDragBehavior : public QVReflexiveBehavior {
public:
    QVRotationalDragBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVRotationalDragBehavior(QVRotationalDragBehavior& source, std::uint32_t copyFlags);
    ~QVRotationalDragBehavior() override;

    /// std::bad_cast unless other is a rotational drag.
    QVBehavior& operator=(const QVBehavior& other) override;
    void accumForces(QVSimulationState* state, QVTransformNode* node) override;
    /// The coefficient read once at the array's time.
    void accumForces(QVSimStateArray* array, QVTransformNode* node) override;
    bool affectsX() const override;
    bool affectsY() const override;
    bool affectsZ() const override;
    bool affectsRot() const override;

    QVChannelDouble* getCoefficientChannel() const { return _coefficient; }

    static constexpr std::uint32_t kCoefficientID = 400;

private:
    QVChannelDouble* _coefficient = nullptr;
};
