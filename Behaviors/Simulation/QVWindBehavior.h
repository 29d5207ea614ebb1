#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVReflexiveBehavior.h>

class KWSerializerReadStream;
class QVChannel3D;
class QVChannelDouble;
class QVChannelEnum;

/// Carries its object along with a wind: the force c · (w − v) per axis
/// pulls the velocity v towards the wind velocity w, by the coefficient c
/// per second. Both are read at each state's time, so both may be
/// animated. Files of format 2 and older had no Z coefficient: reading one
/// sets it to 0.
class BH_EXPORT QVWindBehavior : public QVReflexiveBehavior {
public:
    QVWindBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVWindBehavior(QVWindBehavior& source, std::uint32_t copyFlags);
    ~QVWindBehavior() override;

    /// std::bad_cast unless other is a wind behaviour.
    QVBehavior& operator=(const QVBehavior& other) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    void accumForces(QVSimulationState* state, QVTransformNode* node) override;

    /// The HUD's 2D (false) or 3D (true) mode, at time zero.
    void set3DMode(bool on);

    QVChannel3D* getCoefficientChannel() const { return _coefficient; }
    QVChannel3D* getWindVelocityChannel() const { return _windVelocity; }
    QVChannelDouble* getHudScaleChannel() const { return _hudScale; }
    QVChannelEnum* getDimensionTypeChannel() const { return _dimensionType; }

    static constexpr std::uint32_t kCoefficientID = 400;
    static constexpr std::uint32_t kWindVelocityID = 401;
    static constexpr std::uint32_t kHudScaleID = 402;
    static constexpr std::uint32_t kDimensionTypeID = 403;

private:
    void bindChannels();

    QVChannel3D* _coefficient = nullptr;
    QVChannel3D* _windVelocity = nullptr;
    QVChannelDouble* _hudScale = nullptr;
    QVChannelEnum* _dimensionType = nullptr;
};
