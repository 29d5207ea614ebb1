#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVReflexiveBehavior.h>

#include <kernwell/KWSingleton.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>

class QVChannel3D;
class QVChannelBool3D;

/// Slows its object: force −c · v per axis, with a coefficient (default
/// 0.3) and a switch per axis (Z off by default). A negative coefficient is
/// accepted and speeds the object up.
class BH_EXPORT QVViscousDragBehavior : public QVReflexiveBehavior {
public:
    /// The coefficient's implementation record, shared by every viscous
    /// drag: a double curve with default 0.3 and no hard limit. Made when
    /// the bundle loads; lives until the process ends.
    class BH_EXPORT QVViscousDragBehavior_kChanImpl : public QVChannelImpl, public KWSingleton {
    public:
        QVViscousDragBehavior_kChanImpl();
        static const QVViscousDragBehavior_kChanImpl* instance();
    };
    /// The coefficient's display record: slider 0 to 5, step 1, fine step
    /// 0.01, scale 1, no unit.
    class BH_EXPORT QVViscousDragBehavior_kChanInfo : public QVChannelInfo, public KWSingleton {
    public:
        QVViscousDragBehavior_kChanInfo();
        static const QVViscousDragBehavior_kChanInfo* instance();
    };

    QVViscousDragBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVViscousDragBehavior(QVViscousDragBehavior& source, std::uint32_t copyFlags);
    ~QVViscousDragBehavior() override;

    /// std::bad_cast unless other is a viscous drag.
    QVBehavior& operator=(const QVBehavior& other) override;
    void accumForces(QVSimulationState* state, QVTransformNode* node) override;
    /// The same for every body, the settings read once.
    void accumForces(QVSimStateArray* array, QVTransformNode* node) override;

    QVChannel3D* getCoefficientChannel() const { return _coefficient; }
    QVChannelBool3D* getActiveAxesChannel() const { return _activeAxes; }

    static constexpr std::uint32_t kCoefficientID = 400;
    static constexpr std::uint32_t kActiveAxesID = 401;

private:
    QVChannel3D* _coefficient = nullptr;
    QVChannelBool3D* _activeAxes = nullptr;
};
