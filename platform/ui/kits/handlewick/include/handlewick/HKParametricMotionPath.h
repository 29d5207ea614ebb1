#pragma once

#include <handlewick/HKMotionPath.h>

/// The values a parametric path is drawn from.
struct HKPathParameters {
    /// 2 an ellipse, 3 a rectangle, 4 a damped wave; anything else draws none.
    int shape = 0;
    /// The ellipse's radii, the rectangle's size.
    double radiusX = 0, radiusY = 0;
    double width = 0, height = 0;
    /// The wave runs from start to end, with amplitude A, F cycles along
    /// it, the phase (radians) and a damping d: y = A·sin(2πF·u + phase)·e^(−d·u)
    /// across the line at u in [0, 1].
    double startX = 0, startY = 0, endX = 0, endY = 0;
    double amplitude = 0, frequency = 0, phase = 0, damping = 0;
};

/// A motion path of a geometric shape: an ellipse, a rectangle or a damped
/// wave about the origin of the object's space, from getPathParameters.
class HK_EXPORT HKParametricMotionPath : public HKMotionPath {
public:
    /// The samples of an ellipse or a wave.
    static constexpr int kSampleCount = 128;

    HKParametricMotionPath(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                           QVChannelBase* channel);
    ~HKParametricMotionPath() override;

    /// The shape and its values; NO (the base) for none.
    virtual bool getPathParameters(HKPathParameters& parameters);
    bool buildPathSamples(std::vector<KWVector3<double>>& samples) override;

    /// The samples of a parametric path; answers whether it closes.
    static bool samplesFor(const HKPathParameters& parameters, std::vector<KWVector3<double>>& samples);
};
