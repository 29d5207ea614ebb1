/*
 * Decides how large a resolution-independent page is drawn and builds the graph that draws it. The
 * scale comes from the element's transform, is raised to the largest local enlargement a region
 * shows, and is then cut by the side limit, with the region mapped back into page pixels as the
 * scale changes. Graph building takes the agent's pixel transform as it stands. Both steps branch
 * on the same fixed-resolution test and must keep agreeing on it. Building a graph also stores the
 * agent's working colour space and blending gamma in the copied parameters, where later calls and
 * clones see them.
 */
#include <Talvex/RenderEngine/QVPDFRender.h>

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/RenderEngine/NBLazyPDFBitmapLoader.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxGeometryUtil.h>
#include <Vantrix/VxImagePolygon.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <paramlink/QVChannelBool.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

/// Whether the footage draws at its fixed resolution.
bool pdfFixedResolution(const QVImageElement* element)
{
    // Read at time zero, so the setting holds for the whole footage and does not follow animation.
    const QVFootage* footage = element ? element->getFootage() : nullptr;
    return footage && footage->getFixedResolutionChannel().getValueAsInt(kCMTimeZero) != 0;
}

} // namespace

QVPDFRender::QVPDFRender(QVImageElement* element, const QVRenderParams& params) : _element(element), _params(params) {}

QVPDFRender::~QVPDFRender() = default;

// The clone points at the same element and takes the parameters as they are now, including what an
// earlier getNimbrel stored in them.
KWPtr<VxImageSource> QVPDFRender::clone() const { return KWPtr<VxImageSource>(new QVPDFRender(_element, _params)); }

bool QVPDFRender::getBoundary(VxAgent&, KWRect<double>* out)
{
    // With no element or no `out` the rectangle is left untouched, yet the result is still true.
    if (_element && out)
        _element->getOriginalBounds(*out, _params.state);
    return true;
}

// A fixed-scale render (a shadow pass) and media drawn at a fixed resolution
// take no pixel transform.
int QVPDFRender::pixelTransformSupport(const VxRenderParameters& parameters)
{
    return parameters.fixedScale || pdfFixedResolution(_element) ? 0 : 6;
}

int QVPDFRender::limitScale(const KWRect<double>& bounds, const KWRect<int>& region, double& sx, double& sy,
                            int limit, int maxPasses)
{
    // One pass may not be enough, because the region stays put while the page shrinks. Take a page
    // from -1000 to 1000, a region from 0 to 3000, a limit of 1950 and sx = 4: 3000 pixels show,
    // so sx becomes 2.6; then 2600 show, so sx becomes 1.95; the third pass finds 1950 and stops.
    const bool bounded = region.width >= 0 && region.height >= 0;
    int passes = 0;
    while (passes < maxPasses) {
        ++passes;
        // The bounds at the scale, centred on the origin as the element's
        // are, truncated to whole pixels and cut to the region.
        const double x0 = std::trunc(bounds.x * sx), y0 = std::trunc(bounds.y * sy);
        double x1 = x0 + std::trunc(bounds.width * sx), y1 = y0 + std::trunc(bounds.height * sy);
        double left = x0, bottom = y0;
        if (bounded) {
            left = std::max(left, static_cast<double>(region.x));
            bottom = std::max(bottom, static_cast<double>(region.y));
            x1 = std::min(x1, static_cast<double>(region.x) + region.width);
            y1 = std::min(y1, static_cast<double>(region.y) + region.height);
        }
        // A page wholly outside the region gives a negative side, which never exceeds the limit,
        // so the scale stays as it is.
        const double width = x1 - left, height = y1 - bottom;
        bool shrunk = false;
        if (width > limit) {
            sx /= width / limit;
            shrunk = true;
        }
        if (height > limit) {
            sy /= height / limit;
            shrunk = true;
        }
        if (!shrunk)
            break;
    }
    // When the passes run out, the last division has not been measured again.
    return passes;
}

void QVPDFRender::fixPixelTransform(VxAgent& agent, KWMatrix44Tmpl<double>* m, const VxRenderParameters& parameters)
{
    VxImageSource::fixPixelTransform(agent, m, parameters);
    // These early returns leave the matrix as the base class left it.
    if (!m || !_element || parameters.fixedScale)
        return;
    QVFootage* footage = _element->getFootage();
    if (!footage)
        return;
    KWRect<double> bounds(0.0, 0.0, -1.0, -1.0);
    _element->getOriginalBounds(bounds, _params.state);
    if (!(bounds.width > 0.0) || !(bounds.height > 0.0))
        return;
    KWMatrix44Tmpl<double>& x = *m;
    // Here the matrix keeps its rotation and offset and only its first two rows are scaled: a
    // fixed width of 1224 over bounds of 612 doubles row 0. A zero size leaves its row alone,
    // since multiplying by it would flatten the page.
    if (pdfFixedResolution(_element)) {
        std::uint32_t w = 0, h = 0;
        footage->getFixedResolution(w, h, _params.getTime());
        const double fx = w / bounds.width, fy = h / bounds.height;
        for (int column = 0; column < 4; ++column) {
            if (fx != 1.0 && w != 0)
                x[0][column] *= fx;
            if (fy != 1.0 && h != 0)
                x[1][column] *= fy;
        }
        return;
    }
    // The scale the pixel transform draws the element's axes at (an
    // affine reading of a perspective transform).
    double sx = std::hypot(x[0][0], x[1][0]);
    double sy = std::hypot(x[0][1], x[1][1]);
    // A homogeneous divisor other than 1 scales the whole picture: 2 halves both factors. One near
    // zero is skipped to avoid a blow-up.
    if (std::fabs(x[3][3] - 1.0) >= 1e-7 && std::fabs(x[3][3]) > 1e-12) {
        sx /= std::fabs(x[3][3]);
        sy /= std::fabs(x[3][3]);
    }
    const int limit = parameters.getHighQualityResampling() ? kHighQualityLimit : kLimit;
    const KWRect<int> roi = agent.clientROISet ? agent.getROI() : KWRect<int>(0, 0, -1, -1);
    const bool bounded = roi.width >= 0 && roi.height >= 0;
    KWMatrix44Tmpl<double> back;
    // `back` holds a usable inverse only when this is true.
    const bool invertible = bounded && back.planarInverseZ(x, 0.0);
    if (bounded) {
        // Sharp where the region shows the page most enlarged: the largest
        // local scale over the visible part (a projection enlarges its near
        // side).
        VxImagePolygon visible;
        visible.set(bounds, VxImagePolygon::kSoftEdge);
        vxTransformAndClip(KWRect<double>(roi.x, roi.y, roi.width, roi.height), x, visible);
        // The seed lies under the 1e-300 cutoff below, so if no vertex raises it the scale falls
        // back to 1. With the running value as first argument, std::max also passes over NaN.
        double lx = 2.2250738585072014e-308, ly = lx;
        for (const VxPolygon::PosEdge& vertex : visible.vertices()) {
            const KWVector3<double> local = getScale(x, vertex.pos);
            lx = std::max(lx, local.x);
            ly = std::max(ly, local.y);
        }
        // If nothing of the page is visible, or a local scale is infinite, the transform's own
        // scale stands.
        if (!visible.vertices().empty() && std::isfinite(lx) && std::isfinite(ly)) {
            sx = lx;
            sy = ly;
        }
    }
    if (!std::isfinite(sx) || sx <= 1e-300)
        sx = 1.0;
    if (!std::isfinite(sy) || sy <= 1e-300)
        sy = 1.0;
    // limitScale runs one pass at a time because the region, measured in page pixels, changes with
    // the scale. It writes a factor only when it shrinks it, so the exact comparison is a sound
    // test for having settled. A region that cannot be carried back comes as width -1, and then
    // the whole page is held to the limit.
    if (invertible) {
        // What the region needs of the page depends on the scale drawn at:
        // carried back anew at every pass.
        for (int pass = 0; pass < kMaxPasses; ++pass) {
            const double wasX = sx, wasY = sy;
            limitScale(bounds, regionInPagePixels(roi, back, sx, sy), sx, sy, limit, 1);
            if (sx == wasX && sy == wasY)
                break;
        }
    } else {
        limitScale(bounds, bounded ? roi : KWRect<int>(0, 0, -1, -1), sx, sy, limit);
    }
    // Rotation, offset and perspective are dropped; only the diagonal scale goes out.
    x.setIdentity();
    x[0][0] = sx;
    x[1][1] = sy;
}

KWRect<int> QVPDFRender::regionInPagePixels(const KWRect<int>& roi, const KWMatrix44Tmpl<double>& outputToPlane,
                                            double sx, double sy)
{
    // With an identity matrix and a scale of 2, the region (10, 20, 100, 50) becomes (20, 40, 200,
    // 100).
    const double xs[2] = {double(roi.x), double(roi.x) + roi.width};
    const double ys[2] = {double(roi.y), double(roi.y) + roi.height};
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (const double X : xs)
        for (const double Y : ys) {
            const KWMatrix44Tmpl<double>& m = outputToPlane;
            const double w = m[3][0] * X + m[3][1] * Y + m[3][3];
            // Written as a negation so that NaN is refused too; dividing by a negative w would
            // mirror the corner.
            if (!(w > 1e-7))
                return KWRect<int>(0, 0, -1, -1);
            const double px = sx * (m[0][0] * X + m[0][1] * Y + m[0][3]) / w;
            const double py = sy * (m[1][0] * X + m[1][1] * Y + m[1][3]) / w;
            x0 = std::min(x0, px), x1 = std::max(x1, px);
            y0 = std::min(y0, py), y1 = std::max(y1, py);
        }
    constexpr double kMost = 536870912.0; // room for right − left in an int
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return KWRect<int>(0, 0, -1, -1);
    // Rounding outwards keeps partly covered pixels, and clamping precedes the cast because
    // converting an out-of-range double to int is undefined.
    const int left = static_cast<int>(std::clamp(std::floor(x0), -kMost, kMost));
    const int top = static_cast<int>(std::clamp(std::floor(y0), -kMost, kMost));
    const int right = static_cast<int>(std::clamp(std::ceil(x1), -kMost, kMost));
    const int bottom = static_cast<int>(std::clamp(std::ceil(y1), -kMost, kMost));
    return KWRect<int>(left, top, right - left, bottom - top);
}

NBRef<NBNode> QVPDFRender::getNimbrel(VxAgent& agent)
{
    if (!_element)
        return NBRef<NBNode>();
    // Must come before the parameters are copied or handed to the loader below, so that both carry
    // these values.
    if (const VxRenderParameters* vx = agent.renderParameters) {
        _params.setWorkingColorSpace(vx->getWorkingColorSpace());
        _params.setBlendingGamma(vx->blendingGamma);
    }
    KWColorSpaceHandle space = agent.getRequestedColorSpace();
    if (space.isNull())
        space = KWColorSpaceCache::sRGB();
    KWMatrix44Tmpl<double> pixel = agent.pixelTransform ? *agent.pixelTransform : KWMatrix44Tmpl<double>();
    if (pdfFixedResolution(_element)) {
        // Works on a copy, so the image type, size and cleared hashes do not leak into later
        // renders.
        QVRenderParams copy = _params;
        const bool cpu = agent.renderParameters && agent.renderParameters->getRenderingTechnology().getIsCPU();
        copy.setImageType(cpu ? 1 : 2);
        copy.setImageRequest(true);
        std::uint32_t w = 0, h = 0;
        if (QVFootage* footage = _element->getFootage())
            footage->getFixedResolution(w, h, _params.getTime());
        // Capped before the cast, as a large unsigned size would turn negative in an int.
        copy.setWidth(static_cast<int>(std::min<std::uint32_t>(w, 1u << 30)));
        copy.setHeight(static_cast<int>(std::min<std::uint32_t>(h, 1u << 30)));
        copy.clearHashes();
        NBRef<NBNode> node = _element->getNimbrelGraph(copy, agent.getNimbrelRenderer(), space, pixel);
        agent.setPixelTransform(pixel);
        agent.setActualColorSpace(space);
        return node;
    }
    // Pages are drawn in the media layer's own space (sRGB) whatever the
    // agent asks for; the agent conforms them to its request.
    space = KWColorSpaceCache::sRGB();
    KWRect<double> bounds(0.0, 0.0, -1.0, -1.0);
    _element->getOriginalBounds(bounds, _params.state);
    NBRef<NBLazyPDFBitmapLoader> loader = NBMakeRef<NBLazyPDFBitmapLoader>(_element, _params, space);
    // Rounds up so a partial last pixel is kept: 612.2 gives 613. Negative or non-finite sizes
    // give 0, as do bounds left at their initial -1.
    auto whole = [](double v) {
        return static_cast<int>(std::clamp(std::ceil(std::isfinite(v) ? v : 0.0), 0.0, 1073741824.0));
    };
    loader->setPDFSize(whole(bounds.width), whole(bounds.height));
    loader->setPixelTransform(pixel);
    agent.setActualColorSpace(space);
    return loader;
}

uint64_t QVPDFRender::estimateRenderMemory(std::set<KWHash128>& counted)
{
    return _element ? _element->estimateRenderMemory(counted, _params) : 0;
}
