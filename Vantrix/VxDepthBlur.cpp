/*
 * Turns one layer's image into a node graph that blurs it by its depth under the render camera.
 * When the agent has a region of interest, getNimbrel works out the largest blur radius over
 * localRect and asks the input for that much more image. It then fetches the input's node and
 * hands it to makeGraph, which reads the camera again, scales the aperture to the agent's pixels
 * and picks one of three graph builders. Both methods overwrite dofInfo, and the extent measured
 * in the first is still there when the second builds the graph.
 */
#include <Vantrix/VxDepthBlur.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxDepthDefocusMP.h>
#include <Vantrix/VxDepthGaussian.h>
#include <Vantrix/VxDofCamera.h>
#include <Vantrix/VxNbDOF.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>

#include <nimbrel/nodes/NBGamma.h>

#include <algorithm>
#include <cmath>

namespace {

// Gives null when the agent has no render parameters or they hold no camera. getNimbrel then
// leaves out the world-to-eye matrix, and makeGraph returns a null node.
const VxCamera* depthBlurCamera(const VxAgent& agent)
{
    return agent.renderParameters ? agent.renderParameters->camera : nullptr;
}

// One infinite or NaN value among the three is enough. getNimbrel then asks for no extra border,
// and makeGraph hands the input node back unblurred.
bool depthBlurInFocusOnly(const VxDofInfo& info)
{
    return !std::isfinite(info.aperture) || !std::isfinite(info.focalDistance) ||
           !std::isfinite(info.focalDistanceNear);
}

NBRef<NBNode> depthBlurUnitGamma(const NBRef<NBNode>& in)
{
    NBRef<NBGamma> g = NBMakeRef<NBGamma>();
    g->SetParameter(0, 1.0f, 1.0f, 1.0f, 1.0f);
    g->SetInput(0, in);
    return g;
}

} // namespace

VxDepthBlur::VxDepthBlur() = default;
VxDepthBlur::~VxDepthBlur() = default;

// The copy keeps the default rectangle (0, 0, -1, -1), so setLocalRect must be called on it before
// its getNimbrel can measure the layer.
KWPtr<VxImageSource> VxDepthBlur::clone() const
{
    auto* copy = new VxDepthBlur();
    KWPtr<VxImageSource> result(copy);
    copy->setInput(input.get());
    copy->dofInfo = dofInfo;
    copy->uniformDepth = uniformDepth;
    return result;
}

bool VxDepthBlur::filteredEdges() { return true; }

int VxDepthBlur::pixelTransformSupport(const VxRenderParameters&) { return 6; }

NBRef<NBNode> VxDepthBlur::getNimbrel(VxAgent& agent)
{
    if (agent.haveROI()) {
        const VxCamera* camera = depthBlurCamera(agent);
        setVxDofInfoFromCamera(dofInfo, camera);
        KWMatrix44Tmpl<double> M;
        if (camera)
            M = camera->worldToEyeMatrix();
        M = M * agent.getObjectToWorldTransform();
        dofInfo.rect = NBRectMake4i(static_cast<int>(localRect.x), static_cast<int>(localRect.y),
                                    static_cast<int>(localRect.x + localRect.width),
                                    static_cast<int>(localRect.y + localRect.height));
        // The extent is both the output and the limits of this computation;
        // its radius limits start at 0 and 128.
        dofInfo.extent.minRadius = 0.0f;
        dofInfo.extent.maxRadius = 128.0f;
        float out[4] = {dofInfo.extent.minDepth, dofInfo.extent.maxDepth, 0.0f, 128.0f};
        dofInfo.calcExtent(dofInfo.rect, M, out);
        dofInfo.extent.set(out);
        const float largest = dofInfo.extent.maxRadius;
        const KWRect<int>& roi = agent.getROI();
        if (!depthBlurInFocusOnly(dofInfo) && std::isfinite(largest)) {
            // The border is in whole pixels per side: a largest radius of 12.3 gives g = 13, and a
            // region of 100 x 50 at (10, 20) becomes 126 x 76 at (-3, 7).
            const int g = static_cast<int>(std::ceil(std::clamp(largest, 0.0f, 128.0f)));
            agent.setInputROI(KWRect<int>(roi.x - g, roi.y - g, roi.width + 2 * g, roi.height + 2 * g));
        } else {
            agent.setInputROI(roi);
        }
    }
    NBRef<NBNode> node = agent.getNimbrel(input.get());
    return makeGraph(agent, node);
}

NBRef<NBNode> VxDepthBlur::makeGraph(VxAgent& agent, const NBRef<NBNode>& node)
{
    const VxCamera* camera = depthBlurCamera(agent);
    if (!camera || !node)
        return NBRef<NBNode>();
    int method = camera->getDOFFilter();
    // From here on 2 selects VxDepthDefocusMP, 1 selects VxNbDOF and other values select
    // VxDepthGaussian.
    if (method == 1 && camera->getDOFFilterShape() == 1)
        method = 2;
    setVxDofInfoFromCamera(dofInfo, camera); // keeps the extent
    if (depthBlurInFocusOnly(dofInfo))
        return node;
    const KWMatrix44Tmpl<double> S = CalcEyeSpaceTransform(agent, uniformDepth);

    // The aperture is measured in the pixels of the agent at its region's
    // centre, or at the pixel origin without a region, both taken back
    // through the pixel transform.
    if (agent.pixelTransform) {
        KWVector4<double> pixel(0.0, 0.0, 0.0, 1.0);
        if (agent.haveROI()) {
            const KWRect<int>& roi = agent.getROI();
            pixel = KWVector4<double>(roi.x + roi.width / 2.0, roi.y + roi.height / 2.0, 0.0, 1.0);
        }
        KWVector3<double> at(0.0, 0.0, 0.0);
        const KWVector4<double> c = agent.getInversePixelTransform().transform(pixel);
        if (c.w != 0.0)
            at = KWVector3<double>(c.x / c.w, c.y / c.w, c.z / c.w);
        KWMatrix44Tmpl<double> affine = *agent.pixelTransform;
        perspectiveToAffine(*agent.pixelTransform, at, affine);
        KWVector3<double> scale, translate;
        getScaleTranslate(affine, scale, translate);
        // The larger axis scale wins: scales of 2 and 3 turn an aperture of 0.5 into 1.5. The
        // product is stored in dofInfo itself, where the builders below read it; a scale that is
        // not finite leaves the aperture as it was.
        const double s = std::max(scale.x, scale.y);
        if (std::isfinite(s))
            dofInfo.aperture = static_cast<float>(dofInfo.aperture * s);
    }

    const NBRef<NBNode> in = depthBlurUnitGamma(node);
    NBRef<NBNode> out;
    if (method == 1)
        out = VxNbDOF::buildGraph(in, dofInfo, S);
    else if (method == 2)
        out = VxDepthDefocusMP::buildGraph(in, dofInfo, S);
    else
        out = VxDepthGaussian::buildGraph(in, dofInfo, S, false);
    return out ? depthBlurUnitGamma(out) : out;
}
