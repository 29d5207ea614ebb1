#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVTransitiveBehavior.h>

#include <kernwell/KWVector3.h>

class QVChannelBool3D;
class QVChannelDouble;
class QVChannelEnum;

/// Draws the objects in its scope towards the object that carries it, with
/// the force law of the attracted-to behaviour (see QVAttractedToBehavior):
/// the carrier, seen one frame behind, is the target of every object it
/// acts on.
class BH_EXPORT QVAttractorBehavior : public QVTransitiveBehavior {
public:
    QVAttractorBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVAttractorBehavior(QVAttractorBehavior& source, std::uint32_t copyFlags);
    ~QVAttractorBehavior() override;

    /// std::bad_cast unless other is of this family.
    QVBehavior& operator=(const QVBehavior& other) override;
    void accumForces(QVSimulationState* state, QVTransformNode* node) override;
    void accumForces(QVSimStateArray* array, QVTransformNode* node) override;

    void calcAttraction(const CMTime& t, const KWVector3<double>& target, const KWVector3<double>& position,
                        KWVector3<double>* out) const;
    /// The force on state towards the behaviour's own object.
    void calcAttraction(QVSimulationState* state, QVTransformNode* node, KWVector3<double>* out) const;
    void getMaskVector(KWVector3<double>* mask, unsigned int* count = nullptr) const;

    QVChannelDouble* getStrengthChannel() const { return _strength; }
    QVChannelEnum* getAttenuationTypeChannel() const { return _attenuationType; }
    QVChannelDouble* getAttenuationChannel() const { return _attenuation; }
    QVChannelDouble* getCutoffChannel() const { return _cutoff; }
    QVChannelDouble* getDragChannel() const { return _drag; }
    QVChannelBool3D* getActiveAxesChannel() const { return _activeAxes; }

    static constexpr double kNearThreshold = 10.0;
    static constexpr std::uint32_t kStrengthID = 400;
    static constexpr std::uint32_t kAttenuationID = 401;
    static constexpr std::uint32_t kCutoffID = 403;
    static constexpr std::uint32_t kDragID = 404;
    static constexpr std::uint32_t kAttenuationTypeID = 405;
    static constexpr std::uint32_t kActiveAxesID = 406;

protected:
    void makeDrift();
    void makeRepel();

private:
    void findChannels();

    QVChannelDouble* _strength = nullptr;
    QVChannelEnum* _attenuationType = nullptr;
    QVChannelDouble* _attenuation = nullptr;
    QVChannelDouble* _cutoff = nullptr;
    QVChannelDouble* _drag = nullptr;
    QVChannelBool3D* _activeAxes = nullptr;
};
