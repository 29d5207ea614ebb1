/*
 * Splits the shading of a scene into several simpler passes when one program per material cannot
 * do it all, and blends the results into one half-float texture. multipassNeeded() makes the
 * decision. The constructor then sorts lights and materials into groups, and for each pass in
 * ascending order the caller runs setupForPass(), renders, and hands the picture to add(). The
 * passes work by switching lights and material contributions in the scene itself, which the
 * destructor turns on again.
 */
#include <Vantrix/Multipass.h>

#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/VxContext.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxSceneDrawer.h>
#include <Vantrix/VxSceneIterator.h>

#include <kernwell/KWException.h>
#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace vxmultipass_detail {

constexpr unsigned kMpLighting = Rasterine::GLenums::kLighting;
constexpr unsigned kMpCullFace = Rasterine::GLenums::kCullFace;
constexpr unsigned kMpTextureMatrixMode = 0x1702;
constexpr unsigned kMpZero = Rasterine::GLenums::kZero;
constexpr unsigned kMpOne = Rasterine::GLenums::kOne;
constexpr unsigned kMpSrcAlpha = Rasterine::GLenums::kSrcAlpha;
constexpr unsigned kMpFuncAdd = Rasterine::GLenums::kFuncAdd, kMpMax = Rasterine::GLenums::kMax;
constexpr unsigned kMpGLRenderer = Rasterine::GLenums::kRenderer;

using LightWalk = VxSceneIterator<VxLight, VxSceneIteratorAlways>;
using MaterialWalk = VxSceneIterator<VxLayeredMaterial, VxSceneIteratorAlways>;

bool castsShadow(const VxLight& light)
{
    return (light.type == VxLight::kDirectional || light.type == VxLight::kPoint || light.type == VxLight::kSpot) &&
           light.castsShadows;
}

/// The eight lights a program sees and the count of every shadow caster.
VxLightSet firstLights(VxSceneObject* root, int& shadowCasters)
{
    VxLightSet set;
    shadowCasters = 0;
    for (LightWalk it(root); it; ++it) {
        // The set stops at kMaxLights, but the walk goes on so that shadowCasters covers the whole
        // scene.
        if (set.count() < VxSceneDrawer::kMaxLights)
            set.add(*it);
        if (castsShadow(*it))
            ++shadowCasters;
    }
    return set;
}

} // namespace vxmultipass_detail

using namespace vxmultipass_detail;

int Multipass::gpuClassOf(const std::string& renderer)
{
    std::string s = renderer;
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // The order matters: "ati" also occurs inside words such as "corporation", so it is looked for
    // after the other vendors.
    if (s.find("nvidia") != std::string::npos)
        return 2;
    if (s.find("intel") != std::string::npos)
        return 1;
    if (s.find("amd") != std::string::npos || s.find("ati") != std::string::npos)
        return 3;
    return 0;
}

int Multipass::getGLRenderer()
{
    // Asked once and kept for the process, so the first call needs a current GL context. A null
    // name gives class 0.
    static const int gpuClass = [] {
        Rasterine::GL gl;
        const unsigned char* name = gl.getString(kMpGLRenderer);
        return gpuClassOf(name ? reinterpret_cast<const char*>(name) : "");
    }();
    return gpuClass;
}

bool Multipass::exceedsTextureUnits(VxSceneObject* root, bool peeling, int units)
{
    int s = 0;
    firstLights(root, s);
    for (MaterialWalk it(root); it; ++it)
        if (units < it->getAllSamplersInUse() + s + (peeling ? 1 : 0) + (s > 0 ? 1 : 0))
            return true;
    return false;
}

bool Multipass::environmentAnisotropyNeedsPasses(VxSceneObject* root, int gpuClass)
{
    if (gpuClass != 1)
        return false;
    for (MaterialWalk it(root); it; ++it)
        if (it->environmentAnisotropy)
            return true;
    return false;
}

// Asks the cheap questions first; building a program for every material comes last, and only if
// neither of the others has settled it.
bool Multipass::multipassNeeded(VxSceneObject* root, bool peeling)
{
    if (environmentAnisotropyNeedsPasses(root, getGLRenderer()))
        return true;
    Rasterine::GL gl;
    int units = 0;
    gl.getIntegerv(Rasterine::GLenums::kMaxTextureImageUnits, &units);
    if (exceedsTextureUnits(root, peeling, units))
        return true;
    int s = 0;
    VxContext context;
    context.lightSet = firstLights(root, s);
    if (peeling) {
        context.depthPeel.count = 2;
        context.depthPeel.currentLayer = 1;
    }
    try {
        for (MaterialWalk it(root); it; ++it) {
            KWPtr<Tintwork::Program> program;
            // A program that fails to build for the combined lights calls for passes, whereas an
            // exception answers no.
            if (!VxSceneDrawer::buildProgram(*it, context, &program))
                return true;
        }
    } catch (const KWException&) {
        return false;
    }
    return false;
}

Multipass::Multipass(Rasterine::GL* gl, std::uint32_t width, std::uint32_t height, VxSceneObject* root, bool peeling)
    : _gl(gl), _width(width), _height(height), _peeling(peeling), _root(root)
{
    if (_gl)
        _composite = Rasterine::TextureHandle::create(
            *_gl, Rasterine::TextureDescription(Rasterine::GLenums::kTexture2D, int(width), int(height), Rasterine::GLenums::kRGBA16F));
    for (LightWalk it(root); it; ++it) {
        // Lights that are off now are left out of both lists, so setStateOfEverything(true) never
        // switches them on.
        if (!it->enabled)
            continue;
        (castsShadow(*it) ? _shadowLights : _sharedLights).push_back(it.get());
    }
    for (MaterialWalk it(root); it; ++it) {
        _allMaterials.push_back(it.get());
        if (it->usesEnvironmentMap())
            _environmentMaterials.push_back(it.get());
    }
    // Each shadow light and each environment material is a group of its own; all other lights
    // share one. Two shadow lights, one environment material and some plain lights make 4 groups,
    // hence 2 · 4 + 1 = 9 passes.
    _groups = std::int32_t(_shadowLights.size() + _environmentMaterials.size() + (_sharedLights.empty() ? 0 : 1));
}

// Writes to the collected lights and materials, which must therefore still exist.
Multipass::~Multipass() { setStateOfEverything(true); }

int Multipass::getNumPasses() const { return _groups > 0 ? 2 * _groups + 1 : 1; }

void Multipass::setStateOfEverything(bool on)
{
    for (VxLight* l : _shadowLights)
        l->enabled = on;
    for (VxLight* l : _sharedLights)
        l->enabled = on;
    for (VxLayeredMaterial* m : _environmentMaterials)
        m->setUseEnvironmentMap(on);
    for (VxLayeredMaterial* m : _allMaterials) {
        m->setMultipass(true);
        m->setDiffuseAlphaOnly(false);
        m->setUnlimitedSamplers(false);
        m->setUseDiffuseContributions(on);
        m->setUseSpecularContributions(on);
    }
}

void Multipass::setupForPass(int pass)
{
    _currentPass = pass;
    if (_groups <= 0) {
        // Nothing to split: one ordinary pass with everything on.
        setStateOfEverything(true);
        return;
    }
    // Starting from everything off makes a pass independent of the one set up before it.
    setStateOfEverything(false);
    // g is the kind of pass (0 diffuse, 1 specular, 2 alpha) and k the group it draws. With 4
    // groups, two of them shadow lights, pass 6 gives g = 1 and k = 2: the specular part of the
    // first environment material.
    const int g = pass / _groups, k = pass % _groups;
    for (VxLayeredMaterial* m : _allMaterials) {
        if (g == 0)
            m->setUseDiffuseContributions(true);
        else if (g == 1)
            m->setUseSpecularContributions(true);
        else {
            m->setUseDiffuseContributions(true);
            m->setDiffuseAlphaOnly(true);
        }
    }
    // The alpha pass runs with the collected lights and environment maps left off.
    if (g >= 2)
        return;
    const int shadows = int(_shadowLights.size());
    // The slots follow the count in the constructor: shadow lights, then environment materials,
    // then the shared lights. A new kind of group has to be added in both places.
    if (k < shadows)
        _shadowLights[std::size_t(k)]->enabled = true;
    else if (k - shadows < int(_environmentMaterials.size()))
        _environmentMaterials[std::size_t(k - shadows)]->setUseEnvironmentMap(true);
    else
        for (VxLight* l : _sharedLights)
            l->enabled = true;
}

// Builds the program of each material in every pass. A failure puts the material into its error
// state, which also skips it in the passes that follow. The scene is left set up for the last
// pass, so setupForPass() is needed again before drawing.
bool Multipass::verifyShaders()
{
    VxLightSet lights;
    for (LightWalk it(_root); it; ++it)
        lights.add(*it);
    bool ok = true;
    for (int i = 0; i < getNumPasses(); ++i) {
        setupForPass(i);
        for (VxLayeredMaterial* m : _allMaterials) {
            if (m->getErrorState())
                continue;
            VxContext context;
            context.lightSet = lights;
            if (_peeling) {
                context.depthPeel.count = 2;
                context.depthPeel.currentLayer = 1;
            }
            KWPtr<Tintwork::Program> program;
            if (!VxSceneDrawer::buildProgram(*m, context, &program)) {
                m->setErrorState();
                ok = false;
            }
        }
    }
    return ok;
}

void Multipass::combine(const Rasterine::TextureHandle& pass, CombineType type)
{
    if (!_gl || _composite.isNull())
        return;
    Rasterine::GL& gl = *_gl;
    Rasterine::Framebuffer fb(gl);
    fb.attachTexture(gl, Rasterine::GLenums::kColorAttachment0, _composite);
    fb.bind(gl);
    // The matrices are restored at the end, but the viewport, depth test, lighting and culling
    // stay as set here; the next draw has to set what it needs.
    gl.viewport(0, 0, int(_width), int(_height));
    gl.matrixMode(Rasterine::GLenums::kProjection);
    gl.pushMatrix();
    gl.loadIdentity();
    gl.ortho(0, 1, 0, 1, 0, 1);
    gl.matrixMode(kMpTextureMatrixMode);
    gl.pushMatrix();
    gl.loadIdentity();
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.pushMatrix();
    gl.loadIdentity();
    gl.disable(Rasterine::GLenums::kDepthTest);
    gl.disable(kMpLighting);
    gl.disable(kMpCullFace);
    // The first pass overwrites the composite, which is never cleared, so pass 0 has to come
    // first.
    if (_currentPass == 0) {
        gl.disable(Rasterine::GLenums::kBlend);
    } else if (type == kMultiplyAlpha) {
        gl.enable(Rasterine::GLenums::kBlend);
        // Scales the stored colour and alpha by the alpha of the pass: (0.8, 0.4, 0.2, 1) with a
        // pass alpha of 0.5 becomes (0.4, 0.2, 0.1, 0.5).
        gl.blendFunc(kMpZero, kMpSrcAlpha);
        gl.blendEquation(kMpFuncAdd);
    } else {
        gl.enable(Rasterine::GLenums::kBlend);
        gl.blendFunc(kMpOne, kMpOne);
    }
    gl.useProgram(0);
    gl.activeTexture(Rasterine::GLenums::kTexture0);
    gl.enable(Rasterine::GLenums::kTexture2D);
    gl.bindTexture(Rasterine::GLenums::kTexture2D, pass.getName());
    gl.color4f(1, 1, 1, 1);
    const auto quad = [&gl] {
        gl.begin(Rasterine::GLenums::kQuads);
        for (const auto& c : {std::array<float, 2>{0, 0}, {1, 0}, {1, 1}, {0, 1}}) {
            gl.texCoord2f(c[0], c[1]);
            gl.vertex2f(c[0], c[1]);
        }
        gl.end();
    };
    if (_currentPass != 0 && type == kAdd) {
        // Colours add, alphas keep the larger: two draws, one per mask.
        gl.colorMask(1, 1, 1, 0);
        gl.blendEquation(kMpFuncAdd);
        quad();
        gl.colorMask(0, 0, 0, 1);
        // The maximum ignores the blend factors: alphas of 0.3 and 0.7 give 0.7, where adding
        // would give 1.
        gl.blendEquation(kMpMax);
        quad();
        // All channels must be writable again, or later draws would change alpha only.
        gl.colorMask(1, 1, 1, 1);
    } else {
        quad();
    }
    gl.matrixMode(Rasterine::GLenums::kProjection);
    gl.popMatrix();
    gl.matrixMode(kMpTextureMatrixMode);
    gl.popMatrix();
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.popMatrix();
    Rasterine::Framebuffer::unbind(gl);
    gl.bindTexture(Rasterine::GLenums::kTexture2D, 0);
    gl.disable(Rasterine::GLenums::kTexture2D);
    gl.disable(Rasterine::GLenums::kBlend);
    gl.blendEquation(kMpFuncAdd);
    gl.blendFunc(kMpSrcAlpha, Rasterine::GLenums::kOneMinusSrcAlpha);
}

void Multipass::add(const Rasterine::TextureHandle& pass)
{
    // Relies on the pass number stored by setupForPass(). Pass 2 · _groups is the alpha pass and
    // multiplies; with no groups the single pass is simply copied.
    combine(pass, _groups > 0 && _currentPass == 2 * _groups ? kMultiplyAlpha : kAdd);
}
