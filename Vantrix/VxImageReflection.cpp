/*
 * Pulls the render nodes of the input and the reflection and joins them in one of two ways,
 * depending on the blend mode. Mode 0 uses a single reflection node; other modes use a general
 * blend followed by a limit node. A missing reflection leaves the input as it is.
 */
#include <Vantrix/VxImageReflection.h>

#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxAgent.h>
#include <Vantrix/VxNbLimit.h>
#include <Vantrix/VxNbReflection.h>
#include <Vantrix/VxRenderParameters.h>

#include <nimbrel/nodes/NBGLBlend.h>

VxImageReflection::VxImageReflection() = default;
VxImageReflection::~VxImageReflection() = default;

KWPtr<VxImageSource> VxImageReflection::clone() const
{
    auto* copy = new VxImageReflection();
    KWPtr<VxImageSource> result(copy);
    copy->setInput(input.get());
    copy->reflectionInput = reflectionInput;
    copy->reflectivity = reflectivity;
    copy->blendMode = blendMode;
    return result;
}

int VxImageReflection::pixelTransformSupport(const VxRenderParameters&)
{
    return 6;
}

uint64_t VxImageReflection::estimateRenderMemory(std::set<KWHash128>& counted)
{
    uint64_t bytes = VxImageFilter::estimateRenderMemory(counted);
    // Both estimates receive the same counted set, so sources recorded by the first are known to
    // the second.
    if (reflectionInput)
        bytes += reflectionInput->estimateRenderMemory(counted);
    return bytes;
}

void VxImageReflection::setReflectionInput(VxImageSource* source)
{
    reflectionInput = KWPtr<VxImageSource>(source);
}

NBRef<NBNode> VxImageReflection::getNimbrel(VxAgent& agent)
{
    agent.passROI();
    NBRef<NBNode> r = agent.getNimbrel(reflectionInput.get());
    NBRef<NBNode> l = agent.getNimbrel(input.get());
    if (!r)
        return l;
    // Without an input node there is no coverage to reflect into, so the reflection is not drawn
    // alone.
    if (!l)
        return NBRef<NBNode>();
    if (static_cast<int>(blendMode) == 0) {
        NBRef<VxNbReflection> node = NBMakeRef<VxNbReflection>();
        node->SetParameter(0, 1.0f, static_cast<float>(reflectivity), 0.0f, 0.0f);
        node->SetInput(0, l);
        node->SetInput(1, r);
        return node;
    }
    NBRef<NBGLBlend> blend = NBMakeRef<NBGLBlend>();
    blend->SetParameter(0, static_cast<float>(VxNimbrel::convertPlexaBlendMode(blendMode)), 0.0f, 0.0f, 0.0f);
    blend->SetParameter(1, static_cast<float>(reflectivity), 0.0f, 0.0f, 0.0f);
    blend->SetParameter(2, 0.0f, 0.0f, 0.0f, 0.0f);
    // Without render parameters a gamma of 1 is used.
    const float gamma = agent.renderParameters ? agent.renderParameters->blendingGamma : 1.0f;
    blend->SetParameter(5, gamma, 0.0f, 0.0f, 0.0f);
    blend->SetInput(0, l);
    blend->SetInput(1, r);
    NBRef<VxNbLimit> limit = NBMakeRef<VxNbLimit>();
    // The input node feeds both the blend and this node, which needs it again as the coverage that
    // bounds the blended result.
    limit->SetInput(0, l);
    limit->SetInput(1, blend);
    return limit;
}
