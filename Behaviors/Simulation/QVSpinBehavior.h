#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVReflexiveBehavior.h>

#include <kernwell/KWVector3.h>

class QVChannelAngle;
class QVChannelEnum;

/// Turns its object about an axis, at a constant angular speed (rate,
/// channel 400) or so that it has turned by a final angle (channel 402) at
/// the end: gives the state an angular velocity at the behaviour's first
/// frame and takes it away at its end, so the object keeps the orientation
/// reached. It changes only the rotation.
class BH_EXPORT QVSpinBehavior : public QVReflexiveBehavior {
public:
    QVSpinBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVSpinBehavior(QVSpinBehavior& source, std::uint32_t copyFlags);
    ~QVSpinBehavior() override;

    /// std::bad_cast unless other is a spin behaviour.
    QVBehavior& operator=(const QVBehavior& other) override;
    bool isRebuildUIChannel(QVChannelBase* channel) override;
    void updateHiddenFlags(QVBehaviorPtrList& behaviors) override;
    /// At the end of the span: both angular velocities −= speed × axis.
    void accumForces(QVSimulationState* state, QVTransformNode* node) override;
    /// Both angular velocities += speed × axis.
    void accumInitialValues(QVSimulationState* state, QVTransformNode* node) override;
    bool affectsX() const override;
    bool affectsY() const override;
    bool affectsZ() const override;
    bool affectsRot() const override;

    /// Radians per second.
    double calcRotSpeed() const;
    /// The preset's axis; a preset outside 0 to 3 leaves out as it was.
    void calcAxis(KWVector3<double>& out) const;
    void getHUDAngularVelocity(KWVector3<double>& axis, double& value) const;
    void setHUDAngularVelocity(const KWVector3<double>& axis, double value);
    bool isRateIncrement() const;

    QVChannelEnum* getIncrementTypeChannel() const { return _incrementType; }
    QVChannelAngle* getAngularVelocityChannel() const { return _angularVelocity; }
    QVChannelAngle* getFinalAngleChannel() const { return _finalAngle; }
    QVChannelEnum* getAxisPresetChannel() const { return _axisPreset; }
    QVChannelAngle* getAxisLatitudeChannel() const { return _latitude; }
    QVChannelAngle* getAxisLongitudeChannel() const { return _longitude; }

private:
    void bindChannels();
    /// The axis, zero for a preset outside 0 to 3.
    KWVector3<double> axis() const;

    QVChannelEnum* _incrementType = nullptr;
    QVChannelAngle* _angularVelocity = nullptr;
    QVChannelAngle* _finalAngle = nullptr;
    QVChannelEnum* _axisPreset = nullptr;
    QVChannelAngle* _latitude = nullptr;
    QVChannelAngle* _longitude = nullptr;
};
