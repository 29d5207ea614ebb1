#include <Vantrix/VxEquirectProject.h>

#include <Vantrix/VxAgent.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <nimbrel/nodes/NBEquirectProject.h>
#include <nimbrel/nodes/NBTextureWrap.h>

#include <numbers>

VxEquirectProject::VxEquirectProject(const KWPtr<VxImageSource>& source, int w, int h, float d,
                                     const KWMatrix33Tmpl<float>& r, bool wrap)
    : texW(w), texH(h), distance(d), rotation(r), wrapTexture(wrap)
{
    setInput(source.get());
}

VxEquirectProject::VxEquirectProject(const VxEquirectProject& other) = default;
VxEquirectProject::~VxEquirectProject() = default;

float VxEquirectProject::computeDistanceToImagePlane(float width, float angleOfView)
{
    const double degrees = angleOfView * 180.0 / std::numbers::pi;
    return static_cast<float>(computeDistanceToEquirectImagePlane(width, degrees));
}

KWPtr<VxImageSource> VxEquirectProject::clone() const
{
    return KWMakePtr<VxEquirectProject>(*this);
}

bool VxEquirectProject::filteredEdges()
{
    return false;
}

int VxEquirectProject::pixelTransformSupport(const VxRenderParameters&)
{
    return 0;
}

NBRef<NBNode> VxEquirectProject::getNimbrel(VxAgent& agent)
{
    NBRef<NBNode> in = agent.getNimbrel(input.get());
    if (wrapTexture && in) {
        NBRef<NBNode> wrap = NBMakeRef<NBTextureWrap>(NBTextureWrap::kMirror);
        wrap->SetInput(0, in);
        in = wrap;
    }
    NBEquirectProjectParams params;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            params.rotation[3 * r + c] = rotation(r, c);
    params.flipY = false;
    // The image plane lies `distance` pixels from the eye; the output is the
    // equirectangular image of texW × texH.
    params.frustum[0] = params.frustum[1] = params.frustum[2] = params.frustum[3] = 0.0f;
    params.frustum[4] = distance;
    params.width = texW;
    params.height = texH;
    params.wrap = false;
    NBRef<NBNode> node = NewEquirectProjectNode(params, in.get());
    node->SetFlags(0, 2);
    return node;
}
