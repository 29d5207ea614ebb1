// Demo materials on a sphere drawn on llvmpipe: plastic (Ward), blinn
// (Blinn-Phong), lacquer (a Fresnel coat), metal (an absorb layer over a
// highlight), flat-edge (a flat colour at the silhouette), bumped (a normal
// map) and env (a gradient environment). Each picture is held to a golden
// image, and 20 seeded fragments are held to the material's shading worked
// out here in double precision at the normal and position the rasteriser
// interpolates there (within 1e-3).

#include "LayerTestSupport.h"
#include "support/GoldenImage.h"
#include "support/MaterialSphere.h"

#include <Vantrix/VxMaterialSamplerInfo.h>
#include <Vantrix/Shading/AbsorbLayer.h>
#include <Vantrix/Shading/BumpMaterialLayer.h>
#include <Vantrix/Shading/FlatMaterialLayer.h>
#include <Vantrix/Shading/FresnelLayer.h>
#include <Vantrix/Shading/SpecularMaterialLayer.h>

#include <rasterine/GLConstants.h>
#include <rasterine/TextureHandle.h>

#include <functional>
#include <random>

using namespace layertest;
using namespace shadingtest;

namespace demotest {

namespace gle = Rasterine::GLenums;
using V3 = std::array<double, 3>;

// Width and height of the picture in pixels; one pixel spans 2 / 64 of the range from −1 to 1.
constexpr int kSize = 64;
constexpr double kRadius = 0.9;
constexpr double kPi = 3.141592653589793;
const V3 kSun{1.0, 0.95, 0.9};
const V3 kToSun{0.48, 0.6, 0.64}; // unit
// Serves both as the intensity of the ambient light in the scene and as the factor in lit(), so
// the two cannot drift apart.
constexpr double kAmbient = 0.15;

double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V3 add(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V3 scale(const V3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
V3 mul(const V3& a, const V3& b) { return {a[0] * b[0], a[1] * b[1], a[2] * b[2]}; }
// The argument must not be the zero vector, as the length is divided by without a check.
V3 normalized(const V3& a) { return scale(a, 1 / std::sqrt(dot(a, a))); }

/// Ward's isotropic highlight of roughness a for a light of no size.
double ward(const V3& N, const V3& L, const V3& V, double a)
{
    const V3 H = normalized(add(V, L));
    const double k = 1 / a, nh = dot(N, H);
    // A light behind the surface gives q = 0 and so no highlight. dot(N, V) has to be positive,
    // which holds for the sampled fragments because the rim of the sphere is left out.
    const double q = std::sqrt(std::max(0.0, std::max(0.0, dot(N, L)) / dot(N, V)));
    // The exponent is 0 where N equals H and falls below 0 as they part, so the factor in front is
    // the peak. For a = 0.05 that factor is about 6.4 * q, which is why the cap at 1 matters for
    // the lacquer coat; for a = 0.15 it is about 0.7 * q and the cap is out of reach unless q
    // exceeds 1.
    return std::min(0.2 * q / (4 * kPi * a * a) * std::exp(-(k * k) / (nh * nh) + k * k), 1.0);
}

double blinn(const V3& N, const V3& L, const V3& V, double n)
{
    // Only the half vector decides the result; a dot product of zero or less returns 0 instead of
    // going through pow.
    const double d = dot(N, normalized(add(L, V)));
    return d > 0 ? std::pow(d, n) : 0.0;
}

/// A fragment as the shading sees it.
struct Fragment {
    V3 N;  // eye-space shading normal before bumping
    V3 P;  // eye-space position
    // Centre of the pixel in the range −1 to 1, with y growing with the row index of the read-back
    // picture.
    double x, y;
};

// One material, described twice: build sets up layers and uniforms for the renderer, and shade
// works out the same colour on the CPU. A number changed in one has to be changed in the other.
// The name also picks the golden image file.
struct Demo {
    const char* name;
    std::function<void(VxLayeredMaterial&, Rasterine::GL&)> build;
    std::function<V3(const Fragment&)> shade;
    /// Whether the fragment can be checked (away from steps the
    /// rasteriser's derivatives or texel edges decide).
    std::function<bool(const Fragment&)> checkable = [](const Fragment&) { return true; };
};

// The layer is appended first, because its uniforms are then looked up by the material and the
// layer's ID. Alpha and intensity are 1, so the expected diffuse term is the plain colour passed
// to lit().
KWPtr<DiffuseMaterialLayer> diffuse(VxLayeredMaterial& m, const V3& c)
{
    KWPtr<DiffuseMaterialLayer> layer(new DiffuseMaterialLayer(1));
    layer->setBlendMode(2);
    m.appendLayer(layer);
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, layer->getID());
    m.addUniformValue(u.color, c[0], c[1], c[2], 1.0);
    m.addUniformValue(u.diffuseAlpha, 1.0);
    m.addUniformValue(u.diffuseIntensity, 1.0);
    return layer;
}

KWPtr<SpecularMaterialLayer> specular(VxLayeredMaterial& m, std::int32_t model, double shininess, double intensity)
{
    KWPtr<SpecularMaterialLayer> layer(new SpecularMaterialLayer(2));
    layer->anisotropicModel = SpecularMaterialLayer::Isotropic;
    layer->specularModel = model;
    layer->colorModel = VxMaterialLayer::Solid;
    layer->colorOperator = KWPtr<VxMaterialLayerOperator>(new SpecularMaterialLayer::ReplaceSpecularColor(layer.get()));
    m.appendLayer(layer);
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, layer->getID());
    m.addUniformValue(u.color, 1.0, 1.0, 1.0, 1.0);
    m.addUniformValue(u.shininess, shininess);
    m.addUniformValue(u.specularIntensity, intensity);
    // With no diffuse alpha here, the layer's expected contribution is its highlight alone, added
    // to the colour of the layers below.
    m.addUniformValue(u.diffuseAlpha, 0.0);
    return layer;
}

/// Ambient plus the sun's Lambert term of a colour.
V3 lit(const V3& c, const V3& N) { return add(scale(c, kAmbient), mul(c, scale(kSun, std::max(0.0, dot(N, kToSun))))); }

// One view direction for the whole picture, since the projection has no perspective.
const V3 kView{0, 0, 1};

// Uploads w * h RGBA float texels, so texels must hold four floats for each. Nearest filtering
// returns stored values unblended, which lets the expected shading look up a single texel; it also
// makes the texture usable with just level 0, which the default minifying filter would not allow.
unsigned floatTexture(Rasterine::GL& gl, int w, int h, const std::vector<float>& texels)
{
    unsigned name = 0;
    gl.genTextures(1, &name);
    gl.bindTexture(gle::kTexture2D, name);
    gl.texImage2D(gle::kTexture2D, 0, gle::kRGBA32F, w, h, 0, gle::kRGBA, gle::kFloat, texels.data());
    gl.texParameteri(gle::kTexture2D, gle::kTextureMinFilter, int(gle::kNearest));
    gl.texParameteri(gle::kTexture2D, gle::kTextureMagFilter, int(gle::kNearest));
    gl.bindTexture(gle::kTexture2D, 0);
    return name;
}

/// The bump fixture: 4 × 4 texels over the sphere's x, y in [−1, 1), each
/// tilted by ±0.3 along x and y in a checker of four patterns.
V3 bumpTexel(int i, int j)
{
    // The parity of i sets the tilt along x and that of j the tilt along y, so texel (0, 0) leans
    // to (0.3, −0.3, 1) before normalising and texel (1, 0) to (−0.3, −0.3, 1).
    const double tx = (i % 2 == 0) ? 0.3 : -0.3, ty = (j % 2 == 0) ? -0.3 : 0.3;
    return normalized({tx, ty, 1.0});
}

/// The environment fixture: 8 texels from sky (u = 0, up) to ground.
V3 envTexel(int k)
{
    // Dividing by 7 makes the last texel reach t = 1: the colours run from (0.9, 0.8, 1.0) at k =
    // 0 to (0.2, 0.4, 0.2) at k = 7.
    const double t = k / 7.0;
    return {0.9 - 0.7 * t, 0.8 - 0.4 * t, 1.0 - 0.8 * t};
}

// Angle from the up axis as a fraction of a half turn: 0 straight up, 0.5 level, 1 straight down.
// The clamp keeps a component rounded slightly past 1 from turning acos into NaN.
double gradientU(const V3& R) { return std::acos(std::clamp(R[1], -1.0, 1.0)) / kPi; }

// Returns the materials in drawing order. The lambdas capture nothing, so each build and shade
// pair can be called at any time after this returns.
std::vector<Demo> demos()
{
    std::vector<Demo> d;
    d.push_back({"plastic",
                 [](VxLayeredMaterial& m, Rasterine::GL&) {
                     diffuse(m, {0.8, 0.2, 0.15});
                     specular(m, SpecularMaterialLayer::Ward, 0.7, 0.6);
                 },
                 [](const Fragment& f) {
                     return add(lit({0.8, 0.2, 0.15}, f.N), scale(kSun, 0.6 * ward(f.N, kToSun, kView, 0.15)));
                 }});
    // Same structure as plastic with the other highlight model; shininess 0.5 corresponds to the
    // exponent 16 used in the expected colour.
    d.push_back({"blinn",
                 [](VxLayeredMaterial& m, Rasterine::GL&) {
                     diffuse(m, {0.2, 0.35, 0.8});
                     specular(m, SpecularMaterialLayer::BlinnPhong, 0.5, 0.8);
                 },
                 [](const Fragment& f) {
                     return add(lit({0.2, 0.35, 0.8}, f.N), scale(kSun, 0.8 * blinn(f.N, kToSun, kView, 16)));
                 }});
    d.push_back({"lacquer",
                 [](VxLayeredMaterial& m, Rasterine::GL&) {
                     diffuse(m, {0.6, 0.1, 0.1});
                     KWPtr<FresnelLayer> coat(new FresnelLayer(3));
                     m.appendLayer(coat);
                     const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, coat->getID());
                     m.addUniformValue(u.color, 1.0, 1.0, 1.0, 1.0);
                     m.addUniformValue(u.shininess, 0.9);
                     m.addUniformValue(u.diffuseIntensity, 0.3);
                     m.addUniformValue(u.specularIntensity, 1.0);
                     m.addUniformValue(u.diffuseAlpha, 1.0);
                     m.addUniformValue(u.fresnelExponent, 3.0);
                     // faceForeground and edgeForeground are the coat's share when seen head-on
                     // and at grazing angles; they reappear below as 0.1 and 0.1 + 0.8.
                     m.addUniformValue(u.faceForeground, 0.1);
                     m.addUniformValue(u.edgeForeground, 0.9);
                 },
                 [](const Fragment& f) {
                     const V3 base = lit({0.6, 0.1, 0.1}, f.N);
                     const double nl = std::max(0.0, dot(f.N, kToSun));
                     // The coat is white, so its diffuse part is just the ambient and sun light
                     // times the diffuse intensity 0.3.
                     const V3 coatAmbDiff = scale(add({kAmbient, kAmbient, kAmbient}, scale(kSun, nl)), 0.3);
                     const V3 coatSpec = scale(kSun, std::max(0.0, ward(f.N, kToSun, kView, 0.05)));
                     // The facing term uses the direction to the fragment's position, not the
                     // constant kView, so it varies across the sphere differently from the
                     // highlight above.
                     const double facing = std::clamp(std::fabs(dot(f.N, normalized(f.P))), 0.0, 1.0);
                     // At facing = 1 the share is 0.1; at 0.5 it is 0.1 + 0.8 * 0.125 = 0.2; it
                     // nears 0.9 towards the silhouette.
                     const double amount = 0.1 + 0.8 * std::pow(1 - facing, 3);
                     // The coat takes from the base what it adds itself: the base keeps 1 −
                     // amount, while both coat terms are weighted by amount.
                     return add(add(scale(base, 1 - amount), scale(coatAmbDiff, amount)), scale(coatSpec, amount));
                 }});
    d.push_back({"metal",
                 [](VxLayeredMaterial& m, Rasterine::GL&) {
                     diffuse(m, {0.9, 0.9, 0.9});
                     specular(m, SpecularMaterialLayer::Ward, 0.6, 1.0);
                     KWPtr<AbsorbLayer> absorb(new AbsorbLayer(4));
                     m.appendLayer(absorb);
                     const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, absorb->getID());
                     m.addUniformValue(u.color, 0.95, 0.7, 0.3, 1.0);
                     m.addUniformValue(u.diffuseIntensity, 0.6);
                     m.addUniformValue(u.specularIntensity, 0.5);
                     m.addUniformValue(u.diffuseAlpha, 1.0);
                 },
                 [](const Fragment& f) {
                     const V3 body{0.95, 0.7, 0.3};
                     // Diffuse intensity 0.6 becomes the exponent 0.6 / 0.4 = 1.5. The division is
                     // done in single precision and widened afterwards, so its rounding is carried
                     // into the expected colour.
                     const double ed = double(0.6f / (1.0f - 0.6f));
                     const V3 a3d{std::pow(body[0], ed), std::pow(body[1], ed), std::pow(body[2], ed)};
                     const V3 spec = scale(kSun, ward(f.N, kToSun, kView, 0.2));
                     // The layers below are filtered, not covered: the lit base by the body colour
                     // to the power 1.5, the highlight by the body colour itself. The latter is
                     // what the same formula gives for specular intensity 0.5, an exponent of 1.
                     return add(mul(lit({0.9, 0.9, 0.9}, f.N), a3d), mul(spec, body));
                 }});
    d.push_back({"flat-edge",
                 [](VxLayeredMaterial& m, Rasterine::GL&) {
                     diffuse(m, {0.3, 0.6, 0.3});
                     KWPtr<FlatMaterialLayer> flat(new FlatMaterialLayer(5));
                     flat->blendOperator = KWPtr<VxMaterialLayerOperator>(new FlatMaterialLayer::Over(flat.get()));
                     flat->edgeMode = true;
                     m.appendLayer(flat);
                     const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, flat->getID());
                     m.addUniformValue(u.color, 0.05, 0.05, 0.2, 1.0);
                     m.addUniformValue(u.diffuseIntensity, 1.0);
                     m.addUniformValue(u.diffuseAlpha, 1.0);
                     // This is the limit on N.z that the expected shading tests: above 0.8 the
                     // base shows, below it the flat colour.
                     m.addUniformValue(u.shininess, 0.8);
                 },
                 // The flat colour replaces the lit diffuse term; the ambient
                 // term below stays.
                 [](const Fragment& f) {
                     const V3 c{0.3, 0.6, 0.3};
                     // At N.z = 0.5 the red component is 0.05 + 0.3 * 0.15 = 0.095. Fragments with
                     // N.z within 0.12 of the limit are left out by the check that follows, since
                     // the switch there is a step.
                     return f.N[2] > 0.8 ? lit(c, f.N) : add(V3{0.05, 0.05, 0.2}, scale(c, kAmbient));
                 },
                 [](const Fragment& f) { return std::fabs(f.N[2] - 0.8) > 0.12; }});
    d.push_back({"bumped",
                 [](VxLayeredMaterial& m, Rasterine::GL& gl) {
                     std::vector<float> texels;
                     for (int j = 0; j < 4; ++j)
                         for (int i = 0; i < 4; ++i) {
                             const V3 n = bumpTexel(i, j);
                             // The texture stores floats, so negative components go in as they
                             // are, without packing into the range 0 to 1.
                             texels.insert(texels.end(), {float(n[0]), float(n[1]), float(n[2]), 1.0f});
                         }
                     const unsigned name = floatTexture(gl, 4, 4, texels);
                     KWPtr<BumpMaterialLayer> bump(new BumpMaterialLayer(6, kKWWorkingGamutLinearRec709));
                     // The bump layer is appended ahead of the diffuse and specular layers, and
                     // both of their expected terms use the bumped normal.
                     m.appendLayer(bump);
                     const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, bump->getID());
                     m.addUniformValue(u.bumpMapMatrix, KWMatrix44Tmpl<double>());
                     m.addUniformValue(u.bumpMapGain, 1.0);
                     m.setTexture(u.bumpMap, Rasterine::TextureHandle::wrap(name), KWMatrix44Tmpl<double>());
                     // The rectangle starts at (−1, −1) and is 2 wide and high, so object-space x
                     // and y from −1 to 1 span the whole texture. It goes into the context's
                     // uniform data, not into the material.
                     Tintwork::UniformData::getCurrentContextUniformData().set(u.bumpMap.textureRect,
                                                                               KWVector4<double>(-1, -1, 2, 2));
                     diffuse(m, {0.7, 0.7, 0.5});
                     specular(m, SpecularMaterialLayer::BlinnPhong, 0.5, 0.5);
                 },
                 [](const Fragment& f) {
                     // The texel under the object-space x, y; the tangent
                     // frame x, y made orthogonal to the normal.
                     const int i = std::clamp(int(std::floor((f.P[0] / kRadius + 1) * 2)), 0, 3);
                     const int j = std::clamp(int(std::floor((f.P[1] / kRadius + 1) * 2)), 0, 3);
                     const V3 n = bumpTexel(i, j);
                     const V3& N = f.N;
                     // The x axis with its part along N removed. It would vanish where N points
                     // along x, which the sampling limit near the rim keeps out of reach.
                     const V3 T = normalized(add({1, 0, 0}, scale(N, -N[0])));
                     V3 B = add({0, 1, 0}, scale(N, -N[1]));
                     // Removing the part along T as well makes the frame orthogonal; the y axis
                     // less its N part alone is generally not perpendicular to T.
                     B = normalized(add(B, scale(T, -dot(B, T))));
                     const V3 bumped = normalized(add(add(scale(N, n[2]), scale(T, n[0])), scale(B, n[1])));
                     return add(lit({0.7, 0.7, 0.5}, bumped), scale(kSun, 0.5 * blinn(bumped, kToSun, kView, 16)));
                 },
                 [](const Fragment& f) {
                     // u and v count in texels, so whole numbers are texel borders. Within 0.05 of
                     // one, nearest filtering could pick the neighbour with its opposite tilt.
                     const double u = (f.P[0] / kRadius + 1) * 2, v = (f.P[1] / kRadius + 1) * 2;
                     const auto nearEdge = [](double t) { return std::fabs(t - std::round(t)) < 0.05; };
                     return !nearEdge(u) && !nearEdge(v);
                 }});
    d.push_back({"env",
                 [](VxLayeredMaterial& m, Rasterine::GL& gl) {
                     std::vector<float> texels;
                     for (int k = 0; k < 8; ++k) {
                         const V3 c = envTexel(k);
                         texels.insert(texels.end(), {float(c[0]), float(c[1]), float(c[2]), 1.0f});
                     }
                     // 8 wide (u: from up to down), 1 high.
                     const unsigned name = floatTexture(gl, 8, 1, texels);
                     Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
                     // One texture serves all four samplers, so the sharp, blurred and diffuse
                     // lookups read the same gradient and the expected shading needs only one
                     // texel function. The casts give the braced list a single pointer type.
                     for (const Tintwork::Sampler* s :
                          {static_cast<const Tintwork::Sampler*>(&VxLayeredMaterial::textureSpecEnvGradient()),
                           static_cast<const Tintwork::Sampler*>(&VxLayeredMaterial::textureSpecEnvGradientBlurLow()),
                           static_cast<const Tintwork::Sampler*>(&VxLayeredMaterial::textureSpecEnvGradientBlurHigh()),
                           static_cast<const Tintwork::Sampler*>(&VxLayeredMaterial::textureDiffEnvGradient())}) {
                         m.setTexture(*s, Rasterine::TextureHandle::wrap(name), KWMatrix44Tmpl<double>());
                         data.set(s->textureRect, KWVector4<double>(0, 0, 1, 1));
                     }
                     // With an identity matrix the eye-space directions index the environment
                     // directly, as gradientU() does.
                     m.addUniformValue(VxLayeredMaterial::environmentMatrix(), KWMatrix44Tmpl<double>());
                     // At 1 these settings leave the texel colours as stored; the expected shading
                     // applies no factor or power for them.
                     for (const Tintwork::Uniform* u :
                          {&VxLayeredMaterial::environmentGamma(), &VxLayeredMaterial::environmentNormalization(),
                           &VxLayeredMaterial::environmentIntensity(), &VxLayeredMaterial::environmentQuality()})
                         m.addUniformValue(*u, 1.0);
                     diffuse(m, {0.5, 0.5, 0.5});
                     specular(m, SpecularMaterialLayer::Ward, 0.3, 0.5);
                 },
                 [](const Fragment& f) {
                     const V3 c{0.5, 0.5, 0.5};
                     // u = 1 would give index 8, so the clamp holds it at the last texel.
                     const auto texel = [](const V3& R) {
                         return envTexel(std::clamp(int(std::floor(gradientU(R) * 8)), 0, 7));
                     };
                     // For N = (0, 0.6, 0.8) this gives (0, 0.96, 0.28), whose gradientU is about
                     // 0.09 and so texel 0.
                     const V3 R = add(scale(kView, -1), scale(f.N, 2 * f.N[2])); // reflect(−V, N)
                     const V3 diffuseEnv = mul(c, texel(f.N));
                     const V3 specularEnv = scale(texel(R), 0.5);
                     const V3 light = scale(kSun, 0.5 * ward(f.N, kToSun, kView, 0.35));
                     // Four terms add up: direct light and environment, each with a diffuse and a
                     // specular part. The diffuse lookup goes along N and the specular one along
                     // R.
                     return add(add(lit(c, f.N), diffuseEnv), add(light, specularEnv));
                 },
                 [](const Fragment& f) {
                     const V3 R = add(scale(kView, -1), scale(f.N, 2 * f.N[2]));
                     // The distance is measured in texels after scaling u by 8. Both lookups must
                     // stay clear of a border, as a step in either one changes the colour.
                     const auto nearEdge = [](double u) { return std::fabs(u * 8 - std::round(u * 8)) < 0.08; };
                     return !nearEdge(gradientU(f.N)) && !nearEdge(gradientU(R));
                 }});
    return d;
}

class VxLayeredMaterialDemoGL : public plexa::test::GLContextTest {};

// Draws each demo once, compares the whole picture with its golden image, then checks single
// pixels of the same read-back against shade(). The picture guards the overall look, the pixel
// checks the formulas.
TEST_F(VxLayeredMaterialDemoGL, DemoSpheresMatchTheirGoldenImagesAndTheirShading)
{
    // The mesh is faceted, so normals interpolated across its triangles differ slightly from those
    // of a true sphere; the same object therefore supplies the normals for the checks below.
    const plexa::test::MaterialSphere sphere(24, 48);
    for (const Demo& demo : demos()) {
        SCOPED_TRACE(demo.name);
        Rasterine::GL gl;
        plexa::test::setSphereScene();
        // A fresh material for each demo, so no layer or uniform set on it carries over to the
        // next.
        VxLayeredMaterial m;
        m.addUniformValue(VxMaterial::globalAlpha(), 1.0);
        demo.build(m, gl);
        VxContext context;
        // White light at intensity kAmbient and the sun at intensity 1 are exactly the two terms
        // lit() adds.
        plexa::test::SphereLight ambient{makeLight(111, VxLight::kAmbient), {1, 1, 1}, kAmbient, {0, 0, 1}};
        plexa::test::SphereLight sun{makeLight(112, VxLight::kDirectional), kSun, 1.0, kToSun};
        plexa::test::setupSphereLight(m, context, ambient);
        plexa::test::setupSphereLight(m, context, sun);
        materialtest::StandardMatrices matrices;
        // Negating z gives points with greater eye-space z, those facing the viewer, the smaller
        // depth, so they win the depth test.
        matrices.projection(2, 2) = -1;
        matrices.model.rightScale(kRadius, kRadius, kRadius);
        const std::vector<float> pixels =
            materialtest::drawMaterialWith(m, matrices, 0, context, kSize, kSize, [&sphere](Rasterine::GL& g) {
                g.enable(gle::kDepthTest);    // GL_DEPTH_TEST
                g.depthFunc(gle::kLess); // GL_LESS
                sphere.draw(g);
                // Switched off again so that the depth test does not stay on for whatever draws
                // next.
                g.disable(gle::kDepthTest);
            });
        plexa::test::expectGoldenImage(plexa::test::sphereBitmap(pixels, kSize),
                                       std::string(PLEXA_VANTRIX_TEST_DATA_DIR "/golden/demo-").append(demo.name).append(".png"),
                                       demo.name);
        // Seeded anew for each demo, so all of them draw candidate pixels from the same sequence
        // and a failure can be repeated.
        std::mt19937 rng(2058);
        std::uniform_int_distribution<int> pick(0, kSize - 1);
        int sampled = 0, tries = 0;
        // Rejected candidates count as tries but not as samples. The limit ends the loop if too
        // few pixels qualify, and the check after it then reports the shortfall.
        while (sampled < 20 && ++tries < 100000) {
            const int i = pick(rng), j = pick(rng);
            // Pixel centres, as the rasteriser samples them: column 0 lies at −0.984375 and column
            // 32 at 0.015625.
            const double x = (i + 0.5) / kSize * 2 - 1, y = (j + 0.5) / kSize * 2 - 1;
            // Keeps to the inner 85 % of the silhouette's radius, where N.z is about 0.53 or more.
            // Near the rim the division by dot(N, V) in ward() would blow up small differences.
            if (x * x + y * y > 0.85 * 0.85 * kRadius * kRadius)
                continue;
            Fragment f;
            f.x = x;
            f.y = y;
            V3 unit{};
            // Fills in the interpolated normal and the point on the unit mesh, which is then
            // scaled to the drawn radius. It must run before checkable() and shade(), which read
            // both.
            ASSERT_TRUE(sphere.fragmentAt(x, y, kRadius, f.N, unit)) << x << ", " << y;
            f.P = scale(unit, kRadius);
            if (!demo.checkable(f))
                continue;
            ++sampled;
            const V3 want = demo.shade(f);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(pixels[static_cast<std::size_t>(4 * (j * kSize + i) + k)], want[static_cast<std::size_t>(k)], 1e-3)
                    << "pixel (" << i << ", " << j << ") component " << k;
            // Alpha is held to a tighter bound than the colours, since it should come out as the
            // global alpha of 1 and not from any shading.
            EXPECT_NEAR(pixels[static_cast<std::size_t>(4 * (j * kSize + i) + 3)], 1.0, 1e-6);
        }
        // Guards against a demo passing with few or no pixels compared.
        EXPECT_EQ(sampled, 20);
    }
}

} // namespace demotest
