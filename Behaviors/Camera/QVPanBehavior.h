#pragma once

#include "QVCameraBehavior.h"

class QVChannelAngle;
class QVChannelEnum;

/// Turns a camera about one of its rotation axes from a start angle to an
/// end angle over the span, on top of its own rotation. Drives rotation X,
/// Y and Z (nodes 0 to 2) but changes only the chosen axis.
class BH_EXPORT QVPanBehavior : public QVCameraBehavior {
public:
    static constexpr std::uint32_t kAngleStartID = 200;
    static constexpr std::uint32_t kAngleEndID = 201;
    static constexpr std::uint32_t kSpeedID = 202;
    static constexpr std::uint32_t kAxisID = 203;

    QVPanBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVPanBehavior(const QVPanBehavior& source, std::uint32_t copyFlags);
    ~QVPanBehavior() override;

    /// std::bad_cast unless `other` is a Pan behaviour.
    QVPanBehavior& operator=(const QVBehavior& other) override;
    unsigned addCurveNodesToChannels(QVSceneNode* node) override;
    double solveNode(unsigned index, const CMTime& t, double evalArg, double input) override;
    using QVCameraBehavior::solveNode;

    QVChannelAngle* getAngleStartChannel() const { return _start; }
    QVChannelAngle* getAngleEndChannel() const { return _end; }
    QVChannelEnum* getSpeedChannel() const { return _speed; }
    QVChannelEnum* getAxisChannel() const { return _axis; }

private:
    void bindChannels();

    QVChannelAngle* _start = nullptr;
    QVChannelAngle* _end = nullptr;
    QVChannelEnum* _speed = nullptr;
    QVChannelEnum* _axis = nullptr;
    QVCamera* _camera = nullptr;
};
