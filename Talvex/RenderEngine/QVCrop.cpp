/*
 * Answers a boundary query or a render pull by asking the input first and then limiting what comes
 * back to the crop rectangle. A pull cuts twice: the region of interest in whole pixels after the
 * agent's pixel transform, the boundary in the rectangle's own space. The steps share their state
 * through the agent, so the region is set before the input is pulled, and the boundary and crop
 * are read after it.
 */
#include <Talvex/RenderEngine/QVCrop.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxGeometryUtil.h>
#include <Vantrix/VxImagePolygon.h>

#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>

#include <nimbrel/core/NBNode.h>

#include <algorithm>
#include <cmath>

namespace {

/// a narrowed to b: the larger origins, the smaller far edges (the size may
/// come out negative).
KWRect<double> cropIntersect(const KWRect<double>& a, const KWRect<double>& b)
{
    // Rectangles that do not meet give a negative size: spans 0 to 10 and 20 to 25 give x 20, far
    // edge 10 and width -10.
    const double x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    const double right = std::min(a.x + a.width, b.x + b.width);
    const double bottom = std::min(a.y + a.height, b.y + b.height);
    return KWRect<double>(x, y, right - x, bottom - y);
}

KWRect<int> cropIntersect(const KWRect<int>& a, const KWRect<int>& b)
{
    const int x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width);
    const int bottom = std::min(a.y + a.height, b.y + b.height);
    return KWRect<int>(x, y, right - x, bottom - y);
}

/// The whole pixels around r.
KWRect<int> cropWholePixels(const KWRect<double>& r)
{
    // The small bias keeps a near edge that rounding left just under a whole number from taking in
    // one more pixel: x 2.99999995 gives 3, not 2. With width 4 the far edge rounds up to 7, so
    // the width stays 4.
    const int left = static_cast<int>(std::floor(r.x + 0.0000001));
    const int top = static_cast<int>(std::floor(r.y + 0.0000001));
    return KWRect<int>(left, top, static_cast<int>(std::ceil(r.x + r.width)) - left,
                       static_cast<int>(std::ceil(r.y + r.height)) - top);
}

} // namespace

QVCrop::QVCrop() = default;

QVCrop::QVCrop(const QVCrop& other) : KWShared_base(), VxImageFilter(other), _crop(other._crop) {}

QVCrop::~QVCrop() = default;

KWPtr<VxImageSource> QVCrop::clone() const { return KWPtr<VxImageSource>(new QVCrop(*this)); }

bool QVCrop::getBoundary(VxAgent& agent, KWRect<double>* out)
{
    if (!input)
        throw_KWNullPointerException(false);
    KWRect<double> r(0.0, 0.0, -1.0, -1.0);
    if (!input->getBoundary(agent, &r))
        return false;
    if (r.width < 0.0 || r.height < 0.0) {
        if (out)
            *out = r;
        return true;
    }
    if (out)
        *out = cropIntersect(r, _crop);
    return true;
}

int QVCrop::pixelTransformSupport(const VxRenderParameters&) { return 6; }

NBRef<NBNode> QVCrop::getNimbrel(VxAgent& agent)
{
    // Negated comparisons, so that a NaN size also ends here, before the agent's state is changed.
    if (!(_crop.width > 0.0) || !(_crop.height > 0.0))
        return NBRef<NBNode>();

    // The crop in the agent's pixels.
    const KWMatrix44Tmpl<double> pixel = agent.pixelTransform ? *agent.pixelTransform : KWMatrix44Tmpl<double>();
    KWRect<double> mapped;
    const bool haveMapped = pixel.transformRect(_crop, mapped);
    const KWRect<int> mappedPixels = haveMapped ? cropWholePixels(mapped) : KWRect<int>(0, 0, -1, -1);

    // The input's region of interest.
    if (agent.haveROI()) {
        // A mapped crop of negative size leaves the input region as it stands; one that cannot be
        // mapped passes the agent's region on uncut.
        if (haveMapped && mappedPixels.width >= 0 && mappedPixels.height >= 0)
            agent.setInputROI(cropIntersect(agent.getROI(), mappedPixels));
        else if (!haveMapped)
            agent.setInputROI(agent.getROI());
    } else if (haveMapped) {
        agent.setInputROI(mappedPixels);
    }

    // The input, reporting its own crop.
    if (!input)
        throw_KWNullPointerException(false);
    agent.cropMode = VxAgent::kCropNone;
    NBRef<NBNode> node = agent.getNimbrel(input.get());

    KWRect<double> boundary = agent.getBoundary();
    if (boundary.width >= 0.0 && boundary.height >= 0.0)
        boundary = cropIntersect(boundary, _crop);

    VxImagePolygon polygon(agent.getCrop());
    // A crop left by the input is kept and clipped to the boundary; only without one does the
    // boundary itself become the polygon.
    if (polygon.size() > 0) {
        vxTransformAndClip(boundary, agent.getInversePixelTransform(0.0), polygon);
    } else {
        polygon.set(boundary, VxImagePolygon::kSoftEdge);
        agent.projectAndClipPolygon(polygon, 2.0);
    }
    agent.outCrop(polygon);
    return node;
}

uint64_t QVCrop::estimateRenderMemory(std::set<KWHash128>& counted) { return VxImageFilter::estimateRenderMemory(counted); }
