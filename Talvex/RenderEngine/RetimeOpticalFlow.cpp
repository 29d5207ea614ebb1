/*
 * Tells the image graph which part of each input an output rectangle needs when two frames are
 * blended along motion vectors.
 */
#include <Talvex/RenderEngine/RetimeOpticalFlow.h>

#include <nimbrel/region/NBRect.h>

#include <cmath>
#include <limits>

namespace {

/// A displacement as a whole number of pixels the rectangles can take.
int wholePixels(float d)
{
    // NaN, infinite and negative displacements count as 0; large ones stop at 2^24, which keeps
    // the conversion to int defined.
    if (!std::isfinite(d) || d <= 0.0f)
        return 0;
    return d >= float(1 << 24) ? (1 << 24) : static_cast<int>(d);
}

} // namespace

RetimeOpticalFlow::RetimeOpticalFlow(float maxDisplacementX, float maxDisplacementY)
    : _maxX(maxDisplacementX), _maxY(maxDisplacementY)
{
}

RetimeOpticalFlow::~RetimeOpticalFlow() = default;

NBRect RetimeOpticalFlow::GetROI(NBRenderer* renderer, int input, NBRect rect)
{
    if (input == 0 || input == 1) {
        // A limit of 3.7 grows the frame by 3 pixels, or by 4 with filtering on.
        const int extra = GetFilter(renderer) <= 0 ? 0 : 1;
        const int dx = wholePixels(_maxX) + extra;
        const int dy = wholePixels(_maxY) + extra;
        return NBRectGrow(rect, NBRectMake4i(-dx, -dy, dx, dy));
    }
    if (input == 2)
        return rect;
    return NBRectNull();
}

NBRect RetimeOpticalFlow::GetDOD(NBRenderer*, int input, NBRect rect)
{
    return input >= 0 && input <= 2 ? rect : NBRectNull();
}
