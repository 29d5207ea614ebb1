/*
 * Turns a set of path parameters into sample points in the z = 0 plane: an ellipse, the corners of
 * a rectangle, or a damped sine wave between two points. buildPathSamples gets the values from
 * getPathParameters and hands them to samplesFor; when no values are supplied the samples stay
 * empty.
 */
#include <handlewick/HKParametricMotionPath.h>

#include <cmath>
#include <numbers>

HKParametricMotionPath::HKParametricMotionPath(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                               QVChannelBase* channel)
    : HKMotionPath(host, view, object, channel)
{
}

HKParametricMotionPath::~HKParametricMotionPath() = default;

bool HKParametricMotionPath::getPathParameters(HKPathParameters&) { return false; }

bool HKParametricMotionPath::buildPathSamples(std::vector<KWVector3<double>>& samples)
{
    HKPathParameters parameters;
    samples.clear();
    return getPathParameters(parameters) && samplesFor(parameters, samples);
}

bool HKParametricMotionPath::samplesFor(const HKPathParameters& p, std::vector<KWVector3<double>>& samples)
{
    samples.clear();
    constexpr double twoPi = 2 * std::numbers::pi;
    switch (p.shape) {
    case 2:
        // Stops one step short of a full turn, so the first point is not repeated at the end.
        for (int i = 0; i < kSampleCount; ++i) {
            const double a = twoPi * i / kSampleCount;
            samples.emplace_back(p.radiusX * std::cos(a), p.radiusY * std::sin(a), 0.0);
        }
        return true;
    case 3: {
        const double w = p.width / 2, h = p.height / 2;
        samples = {{-w, -h, 0.0}, {w, -h, 0.0}, {w, h, 0.0}, {-w, h, 0.0}};
        return true;
    }
    case 4: {
        const double dx = p.endX - p.startX, dy = p.endY - p.startY, length = std::hypot(dx, dy);
        // Unit normal of the line: a direction of (3, 4) gives (-0.8, 0.6). Coincident ends would
        // divide by zero, so they get (0, 1).
        const double nx = length > 1e-12 ? -dy / length : 0.0, ny = length > 1e-12 ? dx / length : 1.0;
        // The inclusive bound lets u reach 1 and gives kSampleCount + 1 points.
        for (int i = 0; i <= kSampleCount; ++i) {
            const double u = static_cast<double>(i) / kSampleCount;
            const double across = p.amplitude * std::sin(twoPi * p.frequency * u + p.phase) * std::exp(-p.damping * u);
            samples.emplace_back(p.startX + dx * u + nx * across, p.startY + dy * u + ny * across, 0.0);
        }
        return false;
    }
    default: return false;
    }
}
