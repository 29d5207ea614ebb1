#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVReflexiveBehavior.h>

#include <kernwell/KWVector3.h>

class QVChannel3D;
class QVChannelDouble;
class QVChannelEnum;

/// Sets its object moving, like a throw, for the time the behaviour lasts:
/// gives the state a velocity when the behaviour begins and takes it away
/// at its end. The velocity is given directly (rate, channel 400) or as the
/// distance travelled over the span (channel 402), by channel 401.
class BH_EXPORT QVThrowBehavior : public QVReflexiveBehavior {
public:
    QVThrowBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVThrowBehavior(QVThrowBehavior& source, std::uint32_t copyFlags);
    ~QVThrowBehavior() override;

    /// std::bad_cast unless other is a throw behaviour.
    QVBehavior& operator=(const QVBehavior& other) override;
    bool isRebuildUIChannel(QVChannelBase* channel) override;
    void updateHiddenFlags(QVBehaviorPtrList& behaviors) override;
    /// At the end of the span: velocity −= the throw velocity.
    void accumForces(QVSimulationState* state, QVTransformNode* node) override;
    /// velocity += the throw velocity.
    void accumInitialValues(QVSimulationState* state, QVTransformNode* node) override;

    void calcThrowVelocity(KWVector3<double>& out) const;
    /// The velocity the HUD shows; the zero vector for a distance over a
    /// span of one frame or less.
    void getHUDVelocities(const CMTime& t, KWVector3<double>& out) const;
    void setHUDVelocities(const CMTime& t, const KWVector3<double>& velocity);
    void set3DMode(bool on);

    QVChannelEnum* getIncrementTypeChannel() const { return _incrementType; }
    QVChannel3D* getThrowVelocityChannel() const { return _velocity; }
    QVChannel3D* getThrowDistanceChannel() const { return _distance; }
    /// The HUD's dial range (0: none chosen yet) and its 2D (0) or 3D (1)
    /// mode; hidden, read by the HUD only.
    QVChannelDouble* getHudScaleChannel() const { return _hudScale; }
    QVChannelEnum* getDimensionTypeChannel() const { return _dimensionType; }

private:
    void bindChannels();

    QVChannelEnum* _incrementType = nullptr;
    QVChannel3D* _velocity = nullptr;
    QVChannel3D* _distance = nullptr;
    QVChannelDouble* _hudScale = nullptr;
    QVChannelEnum* _dimensionType = nullptr;
};
