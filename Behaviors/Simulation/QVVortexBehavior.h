#pragma once

#include "QVAttractorBehavior.h"

class QVChannelSeed;

/// Makes the objects in its scope circle the object that carries it: the
/// attractor's pull, plus a start velocity at right angles to the line to
/// the centre with the speed of a circular orbit at that distance. The
/// orbit's plane follows the active axes and the pole axis (3: a plane per
/// object drawn from the seed).
class BH_EXPORT QVVortexBehavior : public QVAttractorBehavior {
public:
    QVVortexBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVVortexBehavior(QVVortexBehavior& source, std::uint32_t copyFlags);
    ~QVVortexBehavior() override;

    QVBehavior& operator=(const QVBehavior& other) override;
    bool isRebuildUIChannel(QVChannelBase* channel) override;
    void updateHiddenFlags(QVBehaviorPtrList& behaviors) override;
    void accumInitialValues(QVSimulationState* state, QVTransformNode* node) override;
    void accumInitialValues(QVSimStateArray* array, int count, QVTransformNode* node) override;

    /// A unit vector at right angles to the masked offset d (to the
    /// centre), in the plane the active axes (n of them, 2 or 3) and the
    /// pole axis choose; pole 3 turns it about d by an angle hashed from
    /// the key word and block value.
    static KWVector3<double> CalcThrowDirection(KWVector3<double>& d, KWVector3<double>& mask, unsigned int n,
                                                unsigned int pole, unsigned int keyWord, unsigned int blockValue);

    QVChannelEnum* getPoleAxisChannel() const { return _poleAxis; }
    QVChannelSeed* getSeedChannel() const { return _seed; }
    QVChannelEnum* getDirectionChannel() const { return _direction; }

    static constexpr std::uint32_t kDirectionID = 500;
    static constexpr std::uint32_t kPoleAxisID = 503;
    static constexpr std::uint32_t kSeedID = 504;

private:
    QVChannelEnum* _poleAxis = nullptr;
    QVChannelSeed* _seed = nullptr;
    QVChannelEnum* _direction = nullptr;
};
