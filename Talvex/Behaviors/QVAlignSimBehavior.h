#pragma once

#include <Talvex/Behaviors/QVReflexiveBehavior.h>

#include <kernwell/KWQuat.h>
#include <kernwell/KWVector3.h>

class QVChannelBool;
class QVChannelDouble;
class QVChannelEnum;
class QVSimStateElement;

/// Turns a simulated object so that one of its axes follows its movement:
/// a spring-and-drag torque towards the aligned orientation, which it also
/// takes at once when the simulation starts. The object turns only about
/// the chosen world axis (the movement is projected onto the plane at right
/// angles to it; the object's Z lies along it). Drives rotation only. The
/// object simulator applies its initial value after every other
/// behaviour's, so that it reads the whole start velocity.
class QV_EXPORT QVAlignSimBehavior : public QVReflexiveBehavior {
public:
    QVAlignSimBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVAlignSimBehavior(QVAlignSimBehavior& source, std::uint32_t copyFlags);
    ~QVAlignSimBehavior() override;

    /// std::bad_cast unless other is an align simulation behaviour.
    QVBehavior& operator=(const QVBehavior& other) override;
    void accumForces(QVSimulationState* state, QVTransformNode* node) override;
    void accumInitialValues(QVSimulationState* state, QVTransformNode* node) override;
    bool affectsX() const override;
    bool affectsY() const override;
    bool affectsZ() const override;
    bool affectsRot() const override;
    using QVReflexiveBehavior::accumForces;
    using QVReflexiveBehavior::accumInitialValues;
    /// Every element, channels read once at the array's time.
    virtual void accumForces(QVSimStateArray* array);
    /// The last count elements, from the last backwards.
    virtual void accumInitialValues(QVSimStateArray* array, int count);

    /// The mask and new Z of the rotation axis at t; outputs untouched for
    /// a value other than 0, 1 and 2.
    void calcMaskVecAndNewZ(const CMTime& t, KWVector3<double>* mask, KWVector3<double>* newZ) const;
    /// The reorientation of the chosen object axis at t, rows m[r][c];
    /// untouched for a value other than 0, 1 and 2.
    void calcReorientMatrix(const CMTime& t, double m[3][3]) const;

    QVChannelEnum* getRotationAxisChannel() const { return _rotationAxis; }
    QVChannelEnum* getAxisChannel() const { return _axis; }
    QVChannelBool* getInvertAxisChannel() const { return _invert; }
    QVChannelDouble* getSpringChannel() const { return _spring; }
    QVChannelDouble* getDragChannel() const { return _drag; }

    static constexpr std::uint32_t kAxisID = 400;
    static constexpr std::uint32_t kInvertAxisID = 401;
    static constexpr std::uint32_t kSpringID = 402;
    static constexpr std::uint32_t kDragID = 403;
    static constexpr std::uint32_t kRotationAxisID = 405;

private:
    struct Settings;
    Settings read(const CMTime& t) const;
    static bool target(const Settings& s, const KWVector3<double>& velocity, KWQuat<double>* q);
    static void torque(const Settings& s, const KWQuat<double>& target, const KWQuat<double>& current,
                       const KWVector3<double>& rotationalVelocity, bool normalise, KWVector3<double>& torque);

    QVChannelEnum* _rotationAxis = nullptr;
    QVChannelEnum* _axis = nullptr;
    QVChannelBool* _invert = nullptr;
    QVChannelDouble* _spring = nullptr;
    QVChannelDouble* _drag = nullptr;
};
