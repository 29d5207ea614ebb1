#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVReflexiveBehavior.h>

#include <kernwell/KWVector3.h>

class QVChanTransformNodeRef;
class QVChannelBool3D;
class QVChannelDouble;
class QVChannelEnum;

/// Draws its object towards a target object. The force is an acceleration
/// along the masked offset to the target (active axes at time zero, X and Y
/// by default): none closer than kNearThreshold or farther than the cutoff;
/// between them magnitude strength / attenuation (type 0) or strength /
/// (attenuation · distance) (any other type). A drag slows the object by
/// drag · velocity in every case, target or not.
///
/// The target is seen one frame behind, as the simulation sees every other
/// object, so two objects may each be drawn to the other.
class BH_EXPORT QVAttractedToBehavior : public QVReflexiveBehavior {
public:
    QVAttractedToBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVAttractedToBehavior(QVAttractedToBehavior& source, std::uint32_t copyFlags);
    ~QVAttractedToBehavior() override;

    /// std::bad_cast unless other is of this family.
    QVBehavior& operator=(const QVBehavior& other) override;
    void accumForces(QVSimulationState* state, QVTransformNode* node) override;
    /// Without a target the elements get neither force nor drag.
    void accumForces(QVSimStateArray* array, QVTransformNode* node) override;
    /// The target.
    QVTransformNode* getReferencedNode() override;
    /// Refuses the behaviour's own object as target.
    bool canChanRefBeSetTo(const QVChanObjectManipRef* ref, const QVObjectManipulator* object) const override;

    /// The force law at time t towards target from position.
    void calcAttraction(const CMTime& t, const KWVector3<double>& target, const KWVector3<double>& position,
                        KWVector3<double>* out) const;
    /// The force on state: zero without a target or when the target is node.
    void calcAttraction(QVSimulationState* state, QVTransformNode* node, KWVector3<double>* out) const;
    /// The active axes at time zero as 1.0 / 0.0; *count the active ones.
    void getMaskVector(KWVector3<double>* mask, unsigned int* count = nullptr) const;

    QVChanTransformNodeRef* getTargetChannel() const { return _target; }
    QVChannelDouble* getStrengthChannel() const { return _strength; }
    QVChannelEnum* getAttenuationTypeChannel() const { return _attenuationType; }
    QVChannelDouble* getAttenuationChannel() const { return _attenuation; }
    QVChannelDouble* getCutoffChannel() const { return _cutoff; }
    QVChannelDouble* getDragChannel() const { return _drag; }
    QVChannelBool3D* getActiveAxesChannel() const { return _activeAxes; }

    static constexpr double kNearThreshold = 10.0;
    static constexpr std::uint32_t kTargetID = 400;
    static constexpr std::uint32_t kStrengthID = 401;
    static constexpr std::uint32_t kAttenuationID = 402;
    static constexpr std::uint32_t kCutoffID = 404;
    static constexpr std::uint32_t kDragID = 405;
    static constexpr std::uint32_t kAttenuationTypeID = 406;
    static constexpr std::uint32_t kActiveAxesID = 407;

protected:
    /// The drift variants' changes: a weak, damped pull, and three channels
    /// out of the heads-up display.
    void makeDrift();
    /// The repel variants' changes: the strength negated, cutoff default 100.
    void makeRepel();

private:
    void findChannels();

    QVChanTransformNodeRef* _target = nullptr;
    QVChannelDouble* _strength = nullptr;
    QVChannelEnum* _attenuationType = nullptr;
    QVChannelDouble* _attenuation = nullptr;
    QVChannelDouble* _cutoff = nullptr;
    QVChannelDouble* _drag = nullptr;
    QVChannelBool3D* _activeAxes = nullptr;
};
