#pragma once

#include "QVCameraBehavior.h"

class QVChannelDouble;
class QVChannelEnum;

/// Changes a camera's angle of view over the span: a positive Zoom narrows
/// it towards 5°, a negative one widens it towards 175°. A frame camera
/// (type 1) also moves along its view axis by the change of focal distance,
/// so the eye stays where it was; a viewpoint camera (type 0) only zooms.
/// Drives position X, Y, Z (nodes 0 to 2) and the angle of view (node 200).
class BH_EXPORT QVZoomInOutBehavior : public QVCameraBehavior {
public:
    static constexpr std::uint32_t kZoomID = 200;
    static constexpr std::uint32_t kSpeedID = 201;
    /// The node index of the angle-of-view channel.
    static constexpr unsigned kAngleOfViewIndex = 200;

    QVZoomInOutBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVZoomInOutBehavior(const QVZoomInOutBehavior& source, std::uint32_t copyFlags);
    ~QVZoomInOutBehavior() override;

    /// std::bad_cast unless `other` is a Zoom In/Out behaviour.
    QVZoomInOutBehavior& operator=(const QVBehavior& other) override;
    unsigned addCurveNodesToChannels(QVSceneNode* node) override;
    double solveNode(unsigned index, const CMTime& t, double evalArg, double input) override;
    using QVCameraBehavior::solveNode;

    QVChannelDouble* getZoomChannel() const { return _zoom; }
    QVChannelEnum* getSpeedChannel() const { return _speed; }

private:
    void bindChannels();

    QVChannelDouble* _zoom = nullptr;
    QVChannelEnum* _speed = nullptr;
    QVCamera* _camera = nullptr;
};
