#pragma once

// The shared body of the two separable depth blurs (distance and planar):
// their parameters differ only in where the extent and the matrix go.

#include <Vantrix/VxDofInfo.h>

#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPtr.h>

#include <nimbrel/core/NBRef.h>
#include <nimbrel/region/NBRect.h>

#include <algorithm>
#include <cmath>

namespace VxDepthGaussianChain {

/// Eight passes over `input`, alternately horizontal and vertical, tap rows
/// 0, 0, 1, 1, 2, 2, 3, 3; the passes share one extent.
template <class Node>
NBRef<NBNode> build(const NBRef<NBNode>& input, const VxDofInfo& info, const KWMatrix44Tmpl<double>& screenToEye)
{
    if (!input)
        return input;
    KWPtr<VxDofExtent> extent(new VxDofExtent());
    extent->minDepth = extent->maxDepth = extent->minRadius = extent->maxRadius = 0.0f;
    NBRef<NBNode> previous = input;
    for (int k = 0; k < 8; ++k) {
        NBRef<Node> pass = NBMakeRef<Node>();
        float offsets[16];
        VxDofInfo::GetSampleOffsets(k, 8, offsets);
        pass->SetOffsets(offsets);
        pass->SetDOFParams(info);
        pass->SetScreenToEyeTransform(screenToEye);
        pass->SetFirstPass(k == 0);
        pass->SetSharedExtent(extent);
        pass->SetInput(0, previous);
        previous = pass;
    }
    return previous;
}

/// The border the taps reach with a largest radius: the smallest and
/// largest offsets (and 0) times ceil(radius / 24).
inline NBRect border(const float* offsets, float largest)
{
    const double c = std::isfinite(largest) ? std::ceil(std::max(largest, 0.0f) / 24.0) : 0.0;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (int i = 0; i < 8; ++i) {
        x0 = std::min(x0, double(offsets[2 * i]));
        x1 = std::max(x1, double(offsets[2 * i]));
        y0 = std::min(y0, double(offsets[2 * i + 1]));
        y1 = std::max(y1, double(offsets[2 * i + 1]));
    }
    // A plain record: a border may be empty along one axis.
    return NBRect{static_cast<int>(std::floor(x0 * c)), static_cast<int>(std::floor(y0 * c)),
                  static_cast<int>(std::ceil(x1 * c)), static_cast<int>(std::ceil(y1 * c))};
}

inline bool measurable(const NBRect& r) { return !NBRectIsNull(r) && !NBRectIsUnbounded(r); }

/// The domain of a pass: the first works out the chain's extent, later ones
/// take it from the shared record.
template <class Node>
NBRect dod(Node& n, int input, NBRect rect, int extentParameter)
{
    if (input != 0)
        return NBRectNull();
    if (!n.sharedExtent())
        throw_KWNullPointerException(false);
    VxDofExtent& shared = *n.sharedExtent();
    if (n.firstPass()) {
        float out[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        if (measurable(rect))
            n.dofInfo().calcExtent(rect, n.screenToEye(), out);
        if (n.largestRadius() == -1.0f) {
            n.setLargestRadius(out[3]);
            shared.set(out);
            n.SetParameter(extentParameter, out[0], out[1], out[2], out[3]);
        }
    } else if (n.largestRadius() == -1.0f) {
        n.setLargestRadius(shared.maxRadius);
        n.SetParameter(extentParameter, shared.minDepth, shared.maxDepth, shared.minRadius, shared.maxRadius);
    }
    return NBRectGrow(rect, border(n.offsets(), n.largestRadius()));
}

/// The input a pass reads: its border from the rectangle's largest radius,
/// widened by `extra` on every side.
template <class Node>
NBRect roi(Node& n, int input, NBRect rect, int extra)
{
    if (input != 0)
        return NBRectNull();
    const float largest = measurable(rect) ? n.dofInfo().calcMaxRadius(rect, n.screenToEye()) : 128.0f;
    NBRect b = border(n.offsets(), largest);
    b.x0 -= extra;
    b.y0 -= extra;
    b.x1 += extra;
    b.y1 += extra;
    return NBRectGrow(rect, b);
}

} // namespace VxDepthGaussianChain
