/*
 * Wraps an image source in a node that projects its equirectangular picture through the render
 * camera. getNimbrel gathers field of view, rotation and output size from the agent, then connects
 * the input's node to the projection. The input is required there and for the memory estimate.
 */
#include <Vantrix/Vx360ImageSource.h>

#include <cstring>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>

#include <nimbrel/nodes/NBEquirectProject.h>

Vx360ImageSource::Vx360ImageSource(const KWPtr<VxImageSource>& source) : input(source) {}
Vx360ImageSource::~Vx360ImageSource() = default;

bool Vx360ImageSource::getBoundary(VxAgent&, KWRect<double>*)
{
    return false;
}

bool Vx360ImageSource::filteredEdges()
{
    return false;
}

int Vx360ImageSource::pixelTransformSupport(const VxRenderParameters&)
{
    return 3;
}

void Vx360ImageSource::fixPixelTransform(VxAgent&, KWMatrix44Tmpl<double>* m, const VxRenderParameters& parameters)
{
    if (!m)
        return;
    const int level = pixelTransformSupport(parameters);
    if (level >= 6)
        return;
    // The translation is divided by the matrix's w: an offset of 10 with w = 2 becomes 5. A w of 0
    // counts as 1.
    const double w = (*m)(3, 3) != 0.0 ? (*m)(3, 3) : 1.0;
    const double tx = (*m)(0, 3) / w, ty = (*m)(1, 3) / w;
    m->setIdentity();
    if (level >= 3)
        m->leftTranslate(tx, ty, 0.0);
}

NBRef<NBNode> Vx360ImageSource::getNimbrel(VxAgent& agent)
{
    const VxRenderParameters* parameters = agent.renderParameters;
    if (parameters && pixelTransformSupport(*parameters) >= 6)
        agent.cropMode = VxAgent::kCropNone;
    if (!input)
        throw_KWNullPointerException(false);
    NBEquirectProjectParams params;
    params.angles[0] = 45.0f;
    params.angles[1] = 45.0f;
    params.flipY = false;
    const float groups[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
    std::memcpy(params.groups, groups, sizeof groups);
    // Without a region of interest both sizes are 0.
    params.width = agent.haveROI() ? agent.getROI().width : 0;
    params.height = agent.haveROI() ? agent.getROI().height : 0;
    const VxCamera* camera = parameters ? parameters->camera : nullptr;
    if (camera) {
        params.angles[0] = static_cast<float>(camera->getAngleOfView());
        // Only the 3×3 part is passed on, row by row. The camera's position is left out, because a
        // picture that surrounds the viewpoint depends on direction alone.
        const KWMatrix44Tmpl<double> l = camera->localToWorldMatrix();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                params.rotation[3 * r + c] = static_cast<float>(l(r, c));
    } else {
        // With no camera the rotation keeps the value the params were constructed with.
        params.angles[0] = 90.0f;
    }
    NBRef<NBNode> source = input->getNimbrel(agent);
    NBRef<NBNode> node(new NBEquirectProject(params));
    node->SetInput(0, source);
    return node;
}

uint64_t Vx360ImageSource::estimateRenderMemory(std::set<KWHash128>& counted)
{
    if (!input)
        throw_KWNullPointerException(false);
    return input->estimateRenderMemory(counted);
}
