#pragma once

#include <Talvex/Viewer/OnScreenControls/QVRotoshapeOnscreenControl.h>

/// The canvas's control of free shapes (Bézier, B-spline and linear): it
/// shows for shapes that are neither ellipses nor rectangles while no shape
/// behaviour of the shape is selected, forgets a shape that left its scene,
/// and tells whether a click falls on any shape of the scene.
class QV_EXPORT QVPlexaRotoOSC : public QVRotoshapeOnscreenControl {
public:
    using QVRotoshapeOnscreenControl::QVRotoshapeOnscreenControl;
    ~QVPlexaRotoOSC() override;

    /// The shape unchanged while some shape node of the viewer's scene owns
    /// it (or without a scene); null once none does.
    QVRotoshape* validate(QVRotoshape* shape) override;
    virtual bool shouldDisplayOSC();
    void draw() override;
    std::int32_t hitCheck(const ui::Event& e) override;
    /// Whether the event's canvas point hits any shape of the scene (every
    /// shape is tested, this control's own too).
    bool hitAnotherShape(const ui::Event& e);
};
