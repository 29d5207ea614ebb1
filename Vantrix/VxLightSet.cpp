/*
 * Collects enabled lights and turns them into a node graph for one surface. A surface that needs
 * only shadows gets a chain of blended shadow nodes, stencilled with its image. Any other surface
 * gets a running sum that starts at zero, grows light by light and is finally combined with the
 * input. Neighbouring point lights are held back in a run so that they can share a pass, and the
 * run has to be flushed before another kind of light is added and again at the end.
 */
#include <Vantrix/VxLightSet.h>

#include <Vantrix/VxMaterialProperties.h>
#include <Vantrix/VxNbLightInitPass.h>
#include <Vantrix/VxNbLightPointSet.h>
#include <Vantrix/VxNbLightSurfaceFinalPass.h>
#include <Vantrix/VxNbRGBAdditionNode.h>
#include <Vantrix/VxNbShadowSoft.h>

#include <nimbrel/nodes/NBBlend.h>
#include <nimbrel/nodes/NBStencil.h>

#include <typeinfo>
#include <vector>

VxLightSet::VxLightSet() = default;
VxLightSet::VxLightSet(const VxLightSet& other) = default;
VxLightSet& VxLightSet::operator=(const VxLightSet& other) = default;
VxLightSet::~VxLightSet() = default;

void VxLightSet::add(const VxLightSet& other)
{
    lights.insert(lights.end(), other.lights.begin(), other.lights.end());
    hasDisabledLights = hasDisabledLights || other.hasDisabledLights;
}

void VxLightSet::add(const VxLight& light)
{
    if (light.enabled)
        lights.push_back(light);
    else
        hasDisabledLights = true;
}

NBRef<NBNode> VxLightSet::getNimbrelGraph(const VxLight::NodeParams& params) const
{
    return getNimbrelGraphSurface(params);
}

NBRef<NBNode> VxLightSet::getNimbrelGraphSurface(const VxLight::NodeParams& params) const
{
    // Without lights or a material there is nothing to compute, so the caller gets its own input
    // node back.
    if (lights.empty() || !params.material)
        return params.input;
    const VxMaterialProperties& m = *params.material;
    NBRef<NBNode> result;
    if ((!m.lit || m.shadowsOnly) && m.receivesShadows) {
        NBRef<NBNode> sum;
        for (const VxLight& light : lights) {
            NBRef<NBNode> shadow = light.buildNimbrelGraphSurface(params);
            // The first shadow starts the chain without a blend, so three lights need two blends:
            // the first two are joined, then the third is added.
            if (!sum) {
                sum = shadow;
                continue;
            }
            NBRef<NBNode> blend(new NBBlend());
            blend->SetInput(0, sum);
            blend->SetInput(1, shadow);
            blend->SetParameter(0, 1, 0, 0, 0);
            sum = blend;
        }
        NBRef<NBNode> stencil(new NBStencil());
        stencil->SetInput(0, sum);
        stencil->SetInput(1, params.input);
        stencil->SetParameter(0, 0, 0, 0, 0);
        result = stencil;
        // A shadows-only surface keeps just the stencilled shadows; an unlit one still has to show
        // its image, so they are laid over the input.
        if (!m.lit && !m.shadowsOnly) {
            NBRef<NBNode> over(new NBBlend());
            over->SetInput(0, params.input);
            over->SetInput(1, stencil);
            over->SetParameter(0, 0, 0, 0, 0);
            result = over;
        }
        result->SetFlags(-1, 2);
        return result;
    }
    NBRef<NBNode> sum(new VxNbLightInitPass(KWWorkingColorVector(0, 0, 0, 0)));
    bool shadowed = false;
    // Consecutive plain point lights share passes of up to eight lights; a
    // lone one keeps its own pass and addition. The order of the sum stays.
    std::vector<NBRef<NBNode>> run;
    auto addRun = [&] {
        std::size_t i = 0;
        while (i < run.size()) {
            // The trial pass is built on the current sum, so adopting it carries all earlier light
            // along. If it takes fewer than two lights it is discarded, and run[i] is added
            // singly. With up to eight per pass, a run of nine becomes one shared pass and one
            // addition; i advances either way, so the loop ends.
            NBRef<VxNbLightPointSet> pass(new VxNbLightPointSet(sum));
            std::size_t j = i;
            while (j < run.size() && pass->add(*run[j]))
                ++j;
            if (j - i >= 2) {
                sum = pass;
                i = j;
            } else {
                sum = NBRef<NBNode>(new VxNbRGBAdditionNode(sum, run[i]));
                ++i;
            }
        }
        run.clear();
    };
    for (const VxLight& light : lights) {
        NBRef<NBNode> contribution = light.buildNimbrelGraphSurface(params);
        // A light of no kind contributes nothing.
        if (!contribution)
            continue;
        if (VxNbLightPointSet::canTake(contribution.get())) {
            run.push_back(contribution);
            continue;
        }
        // Flushing here keeps the lights in order: for point, point, soft shadow, point, the first
        // pair is summed before the shadowed light and the last point light after it.
        addRun();
        // Exactly the soft-shadow class, not a kind of it.
        const NBNode& node = *contribution;
        shadowed = shadowed || typeid(node) == typeid(VxNbShadowSoft);
        sum = NBRef<NBNode>(new VxNbRGBAdditionNode(sum, contribution));
    }
    // Lights still waiting when the list ends would otherwise be missing from the sum.
    addRun();
    result = NBRef<NBNode>(new VxNbLightSurfaceFinalPass(params.input, sum));
    if (shadowed)
        result->SetFlags(-1, 2);
    return result;
}
