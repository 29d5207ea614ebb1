/*
 * Produces the image graph of a layer scene by handing each pull to a VxRenderInstance on the
 * stack, which keeps the working state of one pull out of the renderer. An ordinary pull uses a
 * single instance. Once applyRenderToEquirect has switched the mode, a pull instead renders six
 * square cube faces, each with its own camera and temporary renderer, and joins them into one
 * panorama. Shadow maps and memory estimates also go through an instance made for the one call.
 */
#include <Vantrix/VxRenderer.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxImageFilter.h>
#include <Vantrix/VxRenderInstance.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWQuat.h>

#include <nimbrel/fx/Effectry.h>
#include <nimbrel/nodes/NBXForm.h>
#include <nimbrel/region/NBTransform.h>

#include <cmath>

#include <kernwell/KWColorSpaceCache.h>

#include <nimbrel/core/NBNode.h>

#include <cstdio>

VxRenderer::VxRenderer() = default;
// Members are listed by hand, so a field added to the class must be added here too, or clone()
// hands back its default value. KWShared_base is default-constructed instead of being copied from
// the source.
VxRenderer::VxRenderer(const VxRenderer& other)
    : KWShared_base(), VxRendererBase(other), reflectionPass(other.reflectionPass), clipFar(other.clipFar),
      softClip(other.softClip), sliverify(other.sliverify), sliverColor(other.sliverColor),
      clipPlanes(other.clipPlanes), omitted(other.omitted), filters(other.filters),
      allowCameraOverride(other.allowCameraOverride), boundarySet(other.boundarySet), boundary(other.boundary),
      rootTransform(other.rootTransform), background(other.background), blendBackground(other.blendBackground),
      lightSet(other.lightSet), shadowMaps(other.shadowMaps), sixFace(other.sixFace),
      equirectWidth(other.equirectWidth), equirectHeight(other.equirectHeight)
{
}
VxRenderer::~VxRenderer() = default;

KWPtr<VxImageSource> VxRenderer::clone() const
{
    return KWPtr<VxImageSource>(new VxRenderer(*this));
}

int VxRenderer::pixelTransformSupport(const VxRenderParameters&)
{
    return sixFace ? 3 : 6;
}

// Every path returns true, so the result does not tell whether a boundary was found: without a
// camera a message is printed and *out keeps the caller's value. An explicitly set boundary wins
// over any camera.
bool VxRenderer::getBoundary(VxAgent& agent, KWRect<double>* out)
{
    if (!out)
        return true;
    if (boundarySet) {
        *out = boundary;
        return true;
    }
    VxCamera* c = camera.get();
    if (!c && agent.renderParameters)
        c = agent.renderParameters->camera;
    if (c)
        *out = c->getFilmbackRect();
    else
        std::fputs("VxRenderer::getBoundary: no camera, so no boundary.\n", stderr);
    return true;
}

NBRef<NBNode> VxRenderer::getNimbrel(VxAgent& agent)
{
    if (sixFace)
        return doSixFaceRender(agent);
    const VxRenderParameters* p = agent.renderParameters;
    VxRenderInstance instance(this, p ? p->colorSpace : KWColorSpaceHandle(),
                              p ? p->blendingGamma : 1.0f);
    return instance.getNimbrel(agent);
}

ShadowMap VxRenderer::getShadowMap(VxAgent& agent, const VxLight& light, int face,
                                   const VxLightScaledElementID& caster, VxCamera* mainCamera)
{
    const VxRenderParameters* p = agent.renderParameters;
    VxRenderInstance instance(this, p ? p->colorSpace : KWColorSpaceHandle(), p ? p->blendingGamma : 1.0f);
    // The constructor does not take the main camera or the light, so both are set before the pass
    // starts.
    instance.mainCamera = mainCamera;
    instance.shadowLight = light;
    return instance.getShadowMap(agent, light, face, caster);
}

NBRef<NBNode> VxRenderer::doSixFaceRender(VxAgent& agent)
{
    VxCamera* c = camera.get();
    if (!c && agent.renderParameters)
        c = agent.renderParameters->camera;
    if (!c) {
        std::fputs("VxRenderer::doSixFaceRender: no camera, so no render will be produced.\n", stderr);
        return nullptr;
    }
    // An equirect image spans 180 degrees from top to bottom, so half its height covers the 90
    // degrees of one face: H = 2048 gives faces of 1024 by 1024.
    const int H = equirectHeight, W = equirectWidth, S = H / 2;
    const double h = 0.70710677;
    double turns[6][4];
    for (int i = 0; i < 4; ++i) {
        // A quaternion holds half the angle, so steps of pi/4 turn the camera by 90 degrees about
        // y: i = 1 gives about (0.707, 0, 0.707, 0).
        const float a = static_cast<float>(i * 3.14159265358979323846 / 4.0);
        turns[i][0] = std::cos(a);
        turns[i][1] = 0.0;
        turns[i][2] = std::sin(a);
        turns[i][3] = 0.0;
    }
    // Quarter turns about x, one each way, for the two faces the turns about y do not reach.
    const double up[4] = {h, h, 0.0, 0.0}, down[4] = {h, -h, 0.0, 0.0};
    for (int k = 0; k < 4; ++k) {
        turns[4][k] = up[k];
        turns[5][k] = down[k];
    }
    NBRef<NBNode> faces[6];
    for (int i = 0; i < 6; ++i)
        faces[i] = doOneFaceRender(agent, c, turns[i], S);

    // Face 4 is handed over upside down. The flip is a plain transform here:
    // our equirect helper reads its bottom face as stored, so the input is
    // not marked bottom-up as well.
    KWMatrix44Tmpl<double> flip;
    // Maps y to S - y, so 0 lands on S and S on 0, which keeps the flipped face within its square.
    flip[1][1] = -1.0;
    flip[1][3] = S;
    NBRef<NBXForm> flipped(new NBXForm());
    // Filled column by column: the offset S from flip[1][3] ends up in columns[13].
    double columns[16];
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col)
            columns[4 * col + r] = flip[r][col];
    NBTransform t;
    t.LoadMatrixd(columns);
    flipped->SetTransform(t);
    if (faces[4])
        flipped->SetInput(0, faces[4].get());

    KWMatrix44Tmpl<double> inverse;
    if (!agent.pixelTransform || !inverse.invert(*agent.pixelTransform, 0.0)) {
        std::fputs("VxRenderer::doSixFaceRender: can't invert pixel transform, so no render will be produced.\n",
                   stderr);
        return nullptr;
    }
    return fx_RenderToEquirect(faces[3].get(), faces[1].get(), faces[5].get(), flipped.get(), faces[0].get(),
                               faces[2].get(), S, W, H, nullptr);
}

NBRef<NBNode> VxRenderer::doOneFaceRender(VxAgent& agent, VxCamera* c, const double rotation[4], int S)
{
    auto* simple = dynamic_cast<VxSimpleCamera*>(c);
    // Works on a new camera so that the changes below leave the caller's untouched; a camera that
    // is not a VxSimpleCamera contributes none of its settings.
    KWPtr<VxSimpleCamera> face(simple ? new VxSimpleCamera(*simple) : new VxSimpleCamera());
    // Depth of field asked for by the render reaches every face.
    const VxRenderParameters* asked = agent.renderParameters;
    if (asked && asked->camera && asked->camera->getApplyDOF())
        face->setApplyDOF(true);
    face->setCameraModel(static_cast<VxCameraModel>(0));
    face->setPixelAspectRatio(1.0);
    // Six square views of 90 degrees meet edge to edge and together cover every direction.
    face->setAngleOfView(90.0);
    KWQuat<double> q;
    face->getRotation(&q);
    // The turn is combined with the camera's own rotation, so the whole cube follows where the
    // camera points.
    face->setRotation(q * KWQuat<double>(rotation[0], rotation[1], rotation[2], rotation[3]));
    face->setFilmback(KWVector2<double>(S, S));

    // A copy, so swapping in the face camera does not reach the caller's parameters. They hold
    // that camera by raw pointer, so `face` must live until getNimbrel returns.
    VxRenderParameters parameters = agent.renderParameters ? *agent.renderParameters : VxRenderParameters();
    parameters.camera = face.get();
    KWRect<double> rect(0, 0, S, S);
    KWMatrix44Tmpl<double> pixel;
    face->calcFilmSpaceTransform(&rect, &pixel);

    KWPtr<VxRenderer> temporary(new VxRenderer());
    temporary->setScene(scene);
    temporary->setCamera(KWPtr<VxCamera>(face));
    temporary->setLightSet(lightSet);
    VxRenderInstance instance(temporary.get(), parameters.colorSpace, parameters.blendingGamma);
    VxAgent faceAgent(parameters, &pixel, true);
    faceAgent.clientROISet = true;
    faceAgent.clientROI = KWRect<int>(static_cast<int>(rect.x), static_cast<int>(rect.y),
                                      static_cast<int>(rect.width), static_cast<int>(rect.height));
    return instance.getNimbrel(faceAgent);
}

void VxRenderer::applyRenderToEquirect(int width, int height)
{
    // Only records the mode and size; the faces are rendered when getNimbrel is next called.
    sixFace = true;
    equirectWidth = width;
    equirectHeight = height;
}

// ---- Scene renderer support ----

uint64_t VxRenderer::estimateRenderMemory(std::set<KWHash128>& counted)
{
    // No agent is passed in to supply a colour space, so linear Rec. 709 is used. No object is
    // named either, so the estimate covers the whole world.
    VxRenderInstance instance(this, KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709));
    return instance.estimateRenderMemory(counted);
}
