#pragma once

#include "QVAttractedToBehavior.h"

class QVChannelSeed;

/// Makes its object circle its target: the attracted-to pull, plus a start
/// velocity at right angles to the line to the target with the speed of a
/// circular orbit (see QVVortexBehavior).
class BH_EXPORT QVVortexAroundBehavior : public QVAttractedToBehavior {
public:
    QVVortexAroundBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVVortexAroundBehavior(QVVortexAroundBehavior& source, std::uint32_t copyFlags);
    ~QVVortexAroundBehavior() override;

    QVBehavior& operator=(const QVBehavior& other) override;
    bool isRebuildUIChannel(QVChannelBase* channel) override;
    void updateHiddenFlags(QVBehaviorPtrList& behaviors) override;
    void accumInitialValues(QVSimulationState* state, QVTransformNode* node) override;
    void accumInitialValues(QVSimStateArray* array, int count, QVTransformNode* node) override;

    QVChannelEnum* getPoleAxisChannel() const { return _poleAxis; }
    QVChannelSeed* getSeedChannel() const { return _seed; }
    QVChannelEnum* getDirectionChannel() const { return _direction; }

    static constexpr std::uint32_t kDirectionID = 500;
    static constexpr std::uint32_t kPoleAxisID = 502;
    static constexpr std::uint32_t kSeedID = 503;

private:
    QVChannelEnum* _poleAxis = nullptr;
    QVChannelSeed* _seed = nullptr;
    QVChannelEnum* _direction = nullptr;
};
