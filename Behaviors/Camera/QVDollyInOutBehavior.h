#pragma once

#include "QVCameraBehavior.h"

class QVChannelDouble;
class QVChannelEnum;

/// Moves a camera along its own viewing axis by a distance over the span
/// (forward, along its local −Z, for a positive distance), on top of the
/// position its own animation gives it. The axis is the camera's rotation
/// before this behaviour.
class BH_EXPORT QVDollyInOutBehavior : public QVCameraBehavior {
public:
    static constexpr std::uint32_t kDistanceID = 200;
    static constexpr std::uint32_t kSpeedID = 201;

    QVDollyInOutBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVDollyInOutBehavior(const QVDollyInOutBehavior& source, std::uint32_t copyFlags);
    ~QVDollyInOutBehavior() override;

    /// std::bad_cast unless `other` is a Dolly behaviour.
    QVDollyInOutBehavior& operator=(const QVBehavior& other) override;
    unsigned addCurveNodesToChannels(QVSceneNode* node) override;
    double solveNode(unsigned index, const CMTime& t, double evalArg, double input) override;
    using QVCameraBehavior::solveNode;

    QVChannelDouble* getDistanceChannel() const { return _distance; }
    QVChannelEnum* getSpeedChannel() const { return _speed; }

private:
    void bindChannels();

    QVChannelDouble* _distance = nullptr;
    QVChannelEnum* _speed = nullptr;
    QVCamera* _camera = nullptr;
};
