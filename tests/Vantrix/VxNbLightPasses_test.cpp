// The light pass nodes and the RGB addition: tile paths against the lighting
// formulas (worked out here in double precision), domains and regions, and
// the GL programs against the tile paths.

#include "VxNodeTestSupport.h"

#include <Vantrix/VxNbLightAmbient.h>
#include <Vantrix/VxNbLightDirectional.h>
#include <Vantrix/VxNbLightInitPass.h>
#include <Vantrix/VxNbLightPointSurface.h>
#include <Vantrix/VxNbLightPointSet.h>
#include <Vantrix/VxNbLightPointSurfaceDiffuse.h>
#include <Vantrix/VxNbLightSpotSurface.h>
#include <Vantrix/VxNbLightSpotSurfaceDiffuse.h>
#include <Vantrix/VxNbLightSurfaceFinalPass.h>
#include <Vantrix/VxNbRGBAdditionNode.h>

#include <nimbrel/nodes/NBSolidColor.h>

#include <support/GLTestContext.h>

#include <array>
#include <cstring>
#include <functional>

namespace vxnblightpasses_test {

using namespace vxnodetest;
using V3 = KWVector3<double>;
using Color = KWWorkingColorVector;
using Matrix = KWMatrix44Tmpl<double>;

NBRef<NBNode> solid(float r, float g, float b, float a) { return NBRef<NBNode>(new NBSolidColor(r, g, b, a)); }

// The middle of this area, (24, 16), is the point that screenToLocal() moves to the local origin.
const NBRect kArea = NBRectMake4i(0, 0, 48, 32);

/// Pixels onto the plane z = 0 of a layer: local = (x − 24, y − 16, 0), with
/// a weight that grows slowly across the image (a mild perspective).
Matrix screenToLocal()
{
    // The entries not set here are those of the identity. The weight is 1 + 0.004·x - 0.002·y,
    // between about 0.94 and 1.19 over kArea, so it never comes near zero there.
    Matrix m;
    m[0][3] = -24;
    m[1][3] = -16;
    m[3][0] = 0.004;
    m[3][1] = -0.002;
    return m;
}

/// The lit point of the pixel centre (x + ½, y + ½) under m, in double.
V3 litPoint(const Matrix& m, int x, int y)
{
    // The z column of m is left out because a pixel has z = 0. With screenToLocal() the third row
    // then gives 0 too, so the lit point lies on the plane z = 0.
    const double sx = x + 0.5, sy = y + 0.5;
    double h[4];
    for (int r = 0; r < 4; ++r)
        h[r] = m[r][0] * sx + m[r][1] * sy + m[r][3];
    // The weight is kept at least 1e-5 away from zero with its sign: 1e-7 becomes 1e-5, -1e-7
    // becomes -1e-5, and exactly 0 counts as positive.
    double w = h[3] < 0 ? std::min(h[3], -1e-5) : std::max(h[3], 1e-5);
    return V3(h[0] / w, h[1] / w, h[2] / w);
}

// A vector of length 0 gives the zero vector instead of a division by zero, so the dot products
// taken with it are 0 and not NaN.
V3 unit(const V3& v)
{
    const double l = v.length();
    return l > 0 ? v / l : V3();
}

// One light together with the surface it shines on. The normal is used as given, so it must have
// length 1. The eye is homogeneous: with w = 1 it is a point, with w = 0 a direction. The
// attenuation holds the constant, linear and quadratic coefficients, and start is the distance
// from which the last two begin to count.
struct LightCase {
    V3 position;
    Color color;
    Color specular;
    double shininess;
    V3 normal;
    KWVector4<double> eye;
    V3 attenuation;
    double start;
    const char* what;
};

/// What a point light adds at a pixel: (C / a)·N·L + (C / a)·S·spec (the
/// specular part only when asked), per channel.
std::array<double, 4> pointAdds(const LightCase& c, const V3& p, bool specular)
{
    const V3 lv = c.position - p;
    const double d = lv.length();
    const V3 L = unit(lv);
    // With w = 1 this is the direction from the point to the eye. With w = 0 the point drops out,
    // and each pixel sees the eye in the same direction.
    const V3 V = unit(V3(c.eye.x, c.eye.y, c.eye.z) - p * c.eye.w);
    const V3 H = unit(V + L);
    const double nl = std::max(c.normal.dot(L), 0.0);
    // Closer than the start distance t is 0, which leaves only the constant coefficient.
    const double t = std::max(d - c.start, 0.0);
    // The floor of 1e-5 keeps the division finite: with all coefficients 0 the colour is
    // multiplied by 1 / 1e-5 = 100000.
    const double att = std::max(c.attenuation.x + c.attenuation.y * t + c.attenuation.z * t * t, 1e-5);
    // The specular part is tied to the diffuse one. Without the test on nl, a light behind the
    // surface could still give a highlight whenever the half vector leans towards the normal.
    const double spec = nl > 1e-4 ? std::pow(std::max(c.normal.dot(H), 0.0), c.shininess) : 0.0;
    std::array<double, 4> out{};
    // The specular term is tinted by the light's colour and attenuated like the diffuse one, but
    // not multiplied by nl. Channel 3 is computed like the others, and callers decide whether
    // alpha uses it.
    for (int i = 0; i < 4; ++i)
        out[i] = c.color[i] / att * nl + (specular ? c.color[i] / att * c.specular[i] * spec : 0.0);
    return out;
}

// The factor of a spot light's cone, from the cosine of the angle to its axis. A larger cosine is
// nearer the axis, so inside means at or above both limits. The exponent acts only there: 0 gives
// 1 throughout the inner cone.
double smoothSpot(double cosA, double inner, double outer, double exponent)
{
    const double ci = std::cos(inner), co = std::cos(outer);
    if (cosA >= co && cosA >= ci)
        return std::pow(cosA, exponent);
    // With equal angles this line is reached only for cosA below both limits. A negative number
    // divided by 0 is then minus infinity, which clamps to 0: the hard edge.
    const double t = std::clamp((cosA - co) / (ci - co), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// The order and the number of entries matter. Entry 0 also supplies the surface shared by the
// point set's lights, entry 1 serves as the other light, and the light count of 5 and the index i
// % 5 further down rest on the size. pointSetOf() finds the very bright case by its constant
// coefficient of 0.
const LightCase kPointCases[] = {
    {V3(5, 3, 30), Color(1, 0.8f, 0.6f, 1), Color(1, 1, 1, 1), 20, V3(0, 0, 1), KWVector4<double>(0, 0, 100, 1),
     V3(1, 0.01, 0.0001), 0, "a light in front, attenuated"},
    {V3(-10, 8, 12), Color(0.5f, 0.7f, 0.9f, 0.5f), Color(0.3f, 0.6f, 0.9f, 1), 5, V3(0, 0, 1),
     KWVector4<double>(0, 0, 1, 0), V3(1, 0, 0), 0, "an eye at infinity (w 0)"},
    {V3(0, 0, 50), Color(1, 1, 1, 1), Color(1, 1, 1, 1), 8, V3(0, 0, 1), KWVector4<double>(0, 0, 100, 1),
     V3(1, 0.05, 0.001), 1000, "every point closer than the start: the constant coefficient alone"},
    {V3(0, 0, 50), Color(1, 1, 1, 1), Color(1, 1, 1, 1), 8, V3(0, 0, 1), KWVector4<double>(0, 0, 100, 1),
     V3(0, 0, 0), 0, "all coefficients 0: the colour times 100000"},
    {V3(3, 2, -20), Color(1, 1, 1, 1), Color(1, 1, 1, 1), 8, V3(0, 0, 1), KWVector4<double>(0, 0, 100, 1),
     V3(1, 0, 0), 0, "a light behind the plane adds nothing, not even specular"},
};

/// The largest relative difference (to max(1, |want|)) over the area.
template <class Want>
double worstRelative(const Pixels& got, Want want)
{
    // Small values are compared absolutely and large ones relatively: being off by 10 at 100000
    // counts as 0.0001, while being off by 0.01 at 0.5 counts as 0.01. One bound can then serve
    // all the cases, the one times 100000 included.
    double worst = 0;
    for (int y = got.rect.y0; y < got.rect.y1; ++y)
        for (int x = got.rect.x0; x < got.rect.x1; ++x) {
            const std::array<double, 4> w = want(x, y);
            const NBVec4f& g = got.at(x, y);
            const float gv[4] = {g.x, g.y, g.z, g.w};
            for (int i = 0; i < 4; ++i)
                worst = std::max(worst, std::fabs(gv[i] - w[i]) / std::max(1.0, std::fabs(w[i])));
        }
    return worst;
}

TEST(VxNbLightInitPass, YieldsItsColourEverywhereOverAnInfiniteDomain)
{
    NBRef<VxNbLightInitPass> init = NBMakeRef<VxNbLightInitPass>(Color(0.2f, 0.3f, 0.4f, 1));
    // The rectangle begins at a negative x and away from the origin, so the colour must not depend
    // on the position.
    const Pixels out = renderPixelsCPU(init.get(), NBRectMake4i(-7, 5, 2, 9));
    for (const NBVec4f& v : out.v)
        ASSERT_EQ(px(v), "(0.2000, 0.3000, 0.4000, 1.0000)");
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    EXPECT_EQ(r->GetDOD(init.get()), NBRectInfinite());
    // Neither the index nor the null rectangle handed in changes the answer, as the node has no
    // input to be bounded by. For the same reason the region it asks for is null.
    EXPECT_EQ(init->GetDOD(r.get(), 3, NBRectNull()), NBRectInfinite());
    EXPECT_EQ(init->GetROI(r.get(), 0, kArea), NBRectNull());
    expectProgramText(*init);
}

TEST(VxNbLightAmbient, AddsTheColourAndKeepsTheAlpha)
{
    Pixels in = randomPixels(kArea, 21);
    // The alpha of 0.9 is given on purpose: the node has to store 0 in its place, or the output's
    // alpha would grow.
    NBRef<VxNbLightAmbient> ambient = NBMakeRef<VxNbLightAmbient>(sourceOf(in), Color(0.1f, 0.2f, 0.3f, 0.9f));
    float p[4];
    ambient->GetParameter(0, p);
    EXPECT_EQ(p[3], 0.0f) << "the light's alpha is not added";
    const Pixels out = renderPixelsCPU(ambient.get(), kArea);
    for (std::size_t i = 0; i < in.v.size(); ++i) {
        ASSERT_FLOAT_EQ(out.v[i].x, in.v[i].x + 0.1f);
        ASSERT_FLOAT_EQ(out.v[i].z, in.v[i].z + 0.3f);
        ASSERT_EQ(out.v[i].w, in.v[i].w);
    }
    // Added light can take a colour above 1, which 8 bits cannot hold, so the intermediate becomes
    // half float. A format that is already float is kept.
    EXPECT_EQ(ambient->IntermediateFormat(kNBFormatRGBA8), kNBFormatRGBAHalf);
    EXPECT_EQ(ambient->IntermediateFormat(kNBFormatARGBFloat), kNBFormatARGBFloat);
    // The node has already been rendered once, so the new colour must reach the next rendering and
    // not an earlier result.
    ambient->setColor(Color(1, 1, 1, 1));
    EXPECT_FLOAT_EQ(renderPixelsCPU(ambient.get(), kArea).at(5, 7).y, in.at(5, 7).y + 1.0f);
    expectProgramText(*ambient);
}

// Light and eye directions are the same for the whole image here, so the sum is one colour. It is
// checked twice: as computed by the static function, and as added by a node over black.
TEST(VxNbLightDirectional, ComputesItsContributionOnce)
{
    struct Case {
        V3 toLight, half;
        double shininess;
        std::array<double, 4> want;
        const char* what;
    };
    const double s = std::sqrt(0.5);
    // The wanted values are light · N·L + light · specular · (N·H)^shininess. In the last row N·H
    // is √½, whose square is 0.5, so red is 1 + 1 · 0.5 · 0.5 = 1.25. In the two rows of zeros N·H
    // is 1, yet without diffuse light there is no highlight.
    const Case cases[] = {
        {V3(0, 0, 1), V3(0, 0, 1), 10, {1.0 + 0.5, 0.5 + 0.25, 0.25 + 0.0, 1 + 1}, "straight on: full diffuse and specular"},
        {V3(0, s, s), V3(0, 0, 1), 10, {s + 0.5, 0.5 * s + 0.25, 0.25 * s, s + 1}, "45 degrees"},
        {V3(0, 1, 0), V3(0, 0, 1), 10, {0, 0, 0, 0}, "grazing: no diffuse, so no specular either"},
        {V3(0, 0, -1), V3(0, 0, 1), 10, {0, 0, 0, 0}, "from behind"},
        {V3(0, 0, 1), V3(0, s, s), 2, {1 + 0.25, 0.5 + 0.125, 0.25, 1 + 0.5}, "half vector at 45 degrees, shininess 2"},
    };
    for (const Case& c : cases) {
        const Color got = VxNbLightDirectional::contribution(c.toLight, c.half, Color(1, 0.5f, 0.25f, 1),
                                                             Color(0.5f, 0.5f, 0, 1), c.shininess, V3(0, 0, 1));
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], c.want[i], 1e-6) << c.what << " channel " << i;
        NBRef<VxNbLightDirectional> node = NBMakeRef<VxNbLightDirectional>(
            solid(0, 0, 0, 0.5f), c.toLight, c.half, Color(1, 0.5f, 0.25f, 1), Color(0.5f, 0.5f, 0, 1), c.shininess,
            V3(0, 0, 1));
        const NBVec4f out = renderPixelsCPU(node.get(), NBRectMake4i(0, 0, 1, 1)).at(0, 0);
        EXPECT_NEAR(out.x, c.want[0], 1e-6) << c.what;
        // The contribution has an alpha of its own, up to 2 in these cases, which the node must
        // leave out.
        EXPECT_EQ(out.w, 0.5f) << c.what << ": alpha stays the input's";
    }
}

TEST(VxNbLightPointSurface, TilePathsFollowTheFormula)
{
    const Matrix m = screenToLocal();
    for (const LightCase& c : kPointCases) {
        Pixels in = randomPixels(kArea, 31);
        NBRef<VxNbLightPointSurface> spec = NBMakeRef<VxNbLightPointSurface>(
            sourceOf(in), c.position, c.color, c.specular, float(c.shininess), c.normal, c.eye, c.attenuation,
            float(c.start), m);
        NBRef<VxNbLightPointSurfaceDiffuse> diffuse = NBMakeRef<VxNbLightPointSurfaceDiffuse>(
            sourceOf(in), c.position, c.color, c.normal, c.eye, c.attenuation, float(c.start), m);
        for (bool withSpecular : {true, false}) {
            // The cast to the common base is needed because the two branches point to unrelated
            // node types.
            NBNode* node = withSpecular ? static_cast<NBNode*>(spec.get()) : static_cast<NBNode*>(diffuse.get());
            const Pixels out = renderPixelsCPU(node, kArea);
            const double worst = worstRelative(out, [&](int x, int y) {
                std::array<double, 4> a = pointAdds(c, litPoint(m, x, y), withSpecular);
                const NBVec4f& i = in.at(x, y);
                // A point pass adds its alpha as well, unlike the ambient, directional and spot
                // passes, which keep the input's.
                a[0] += i.x, a[1] += i.y, a[2] += i.z, a[3] += i.w;
                return a;
            });
            // The bound leaves room for single precision in the nodes against double precision
            // here.
            EXPECT_LT(worst, 2e-4) << c.what << (withSpecular ? " (specular)" : " (diffuse)");
        }
    }
    // Spot checks of the cases' claims.
    Pixels black{kArea, std::vector<NBVec4f>(std::size_t(kArea.Width() * kArea.Height()))};
    // The centre of pixel (24, 16) lands at about (0.47, 0.47, 0), nearly below the light 50 units
    // up, so N·L is about 0.9999. With all coefficients 0 the result is close to 100000, hence the
    // division before comparing.
    NBRef<VxNbLightPointSurfaceDiffuse> strong = NBMakeRef<VxNbLightPointSurfaceDiffuse>(
        sourceOf(black), V3(0, 0, 50), Color(1, 1, 1, 1), V3(0, 0, 1), KWVector4<double>(0, 0, 1, 1), V3(0, 0, 0), 0.0f, m);
    const NBVec4f centre = renderPixelsCPU(strong.get(), NBRectMake4i(24, 16, 25, 17)).at(24, 16);
    EXPECT_NEAR(centre.x / 100000.0f, 1.0f, 1e-3f) << "N·L is almost 1 below the light";
    // The light and the eye are both behind the plane, and the output must equal the black input
    // exactly, not merely nearly.
    NBRef<VxNbLightPointSurface> behind = NBMakeRef<VxNbLightPointSurface>(
        sourceOf(black), V3(0, 0, -5), Color(1, 1, 1, 1), Color(1, 1, 1, 1), 1.0f, V3(0, 0, 1),
        KWVector4<double>(0, 0, -100, 1), V3(1, 0, 0), 0.0f, m);
    EXPECT_EQ(maxDifference(renderPixelsCPU(behind.get(), kArea), black), 0.0f);
}

TEST(VxNbLightPointSurface, ParametersAsTheProgramsKeepThem)
{
    const Matrix m = screenToLocal();
    NBRef<VxNbLightPointSurfaceDiffuse> diffuse = NBMakeRef<VxNbLightPointSurfaceDiffuse>(
        solid(0, 0, 0, 0), V3(1, 2, 3), Color(1, 1, 1, 1), V3(0, 0, 1), KWVector4<double>(9, 9, 9, 1), V3(1, 0, 0),
        7.0f, m);
    // Indices run from 0 to 8, so 9 is the first one refused, further down.
    EXPECT_EQ(diffuse->GetParameterCount(), 9) << "the eye is dropped";
    float p[4];
    ASSERT_EQ(diffuse->GetParameter(4, p), 0);
    EXPECT_EQ(p[0], 7.0f) << "the start distance as given";
    EXPECT_EQ(diffuse->Block()[4].w, 7.0f) << "and read in w";
    // The second value differs from the stored one, but the start distance is a single number in
    // x, so this is no change.
    EXPECT_EQ(diffuse->SetParameter(4, 7.0f, 5.0f, 0, 0), 0) << "only x decides";
    // Parameter 7 holds the matrix's third column, read from top to bottom, and not its third row.
    diffuse->GetParameter(7, p);
    EXPECT_EQ(p[0], float(m[0][2]));
    EXPECT_EQ(p[3], float(m[3][2]));
    // Setting the matrix the node already has reports no change.
    EXPECT_EQ(diffuse->setScreenToLocal(m), 0);
    EXPECT_EQ(diffuse->SetParameter(9, 0, 0, 0, 0), -1);

    NBRef<VxNbLightSpotSurfaceDiffuse> spot = NBMakeRef<VxNbLightSpotSurfaceDiffuse>(
        solid(0, 0, 0, 0), V3(1, 2, 3), V3(0, 0, -1), Color(1, 1, 1, 1), V3(0, 0, 1), KWVector4<double>(4, 5, 6, 1),
        V3(1, 0, 0), 0.0f, 0.3f, 0.5f, 2.0f, m);
    // The diffuse spot keeps a slot for the eye although its result does not depend on it. The new
    // value is stored, as the 3 read back shows, but 0 is returned because no pixel can differ.
    EXPECT_EQ(spot->SetParameter(3, 1, 2, 3, 4), 0) << "the eye is accepted and never counts as a change";
    spot->GetParameter(3, p);
    EXPECT_EQ(p[2], 3.0f);
    spot->GetParameter(10, p);
    // The cone angles are stored as cosines, so the angle itself cannot be read back from here.
    EXPECT_EQ(p[0], std::cos(0.3f));
    spot->GetParameter(12, p);
    // As with the start distance, the exponent is set and read in x, while the block handed to the
    // program has it in w.
    EXPECT_EQ(p[0], 2.0f);
    EXPECT_EQ(spot->Block()[12].w, 2.0f);
    NBRef<VxNbLightSpotSurface> spec = NBMakeRef<VxNbLightSpotSurface>(
        solid(0, 0, 0, 0), V3(1, 2, 3), V3(0, 0, -1), Color(1, 1, 1, 1), Color(1, 1, 1, 1), 9.0f, V3(0, 0, 1),
        KWVector4<double>(4, 5, 6, 1), V3(1, 0, 0), 0.0f, 0.3f, 0.5f, 2.0f, m);
    EXPECT_EQ(spec->Block()[3].z, 9.0f);
    // The specular spot lays out its block differently: the exponent is at entry 14 in y, against
    // entry 12 in w for the diffuse one. Indices cannot be carried over from one node to the
    // other.
    EXPECT_EQ(spec->Block()[14].y, 2.0f);
    EXPECT_EQ(spec->Block()[1].w, 0.0f) << "the colour's alpha is not used";
}

TEST(VxNbLightSpotSurface, TheConeFollowsTheFormula)
{
    // A spot 40 units in front of the plane, shining straight at it.
    const Matrix m = screenToLocal();
    // From a height of 40 the outer angle 0.5 reaches a radius of about 40 · tan 0.5 = 22 on the
    // plane. The farthest corner of the area is over 28 away, so pixels inside the cone, in its
    // band and outside it all occur.
    const V3 position(2, -3, 40);
    const V3 down(0, 0, -1);
    struct Case {
        float inner, outer, exponent;
        const char* what;
    };
    const Case cases[] = {
        {0.3f, 0.5f, 0.0f, "inner 0.3, outer 0.5"},
        {0.2f, 0.4f, 3.0f, "exponent 3 inside the inner cone"},
        {0.35f, 0.35f, 1.0f, "equal angles: a hard edge"},
    };
    LightCase c{position, Color(0.9f, 0.8f, 0.7f, 1), Color(1, 1, 1, 1), 12, V3(0, 0, 1),
                KWVector4<double>(0, 0, 60, 1), V3(1, 0.002, 0), 0, ""};
    for (const Case& k : cases) {
        Pixels in = randomPixels(kArea, 41);
        NBRef<VxNbLightSpotSurface> spec = NBMakeRef<VxNbLightSpotSurface>(
            sourceOf(in), position, down, c.color, c.specular, float(c.shininess), c.normal, c.eye, c.attenuation,
            0.0f, k.inner, k.outer, k.exponent, m);
        NBRef<VxNbLightSpotSurfaceDiffuse> diffuse = NBMakeRef<VxNbLightSpotSurfaceDiffuse>(
            sourceOf(in), position, down, c.color, c.normal, c.eye, c.attenuation, 0.0f, k.inner, k.outer, k.exponent,
            m);
        // These counts guard the test itself: agreement means little unless the area really
        // crosses the parts of the cone.
        int inside = 0, band = 0, outside = 0;
        for (bool withSpecular : {true, false}) {
            NBNode* node = withSpecular ? static_cast<NBNode*>(spec.get()) : static_cast<NBNode*>(diffuse.get());
            const Pixels out = renderPixelsCPU(node, kArea);
            const double worst = worstRelative(out, [&](int x, int y) {
                const V3 p = litPoint(m, x, y);
                // The vector runs from the point to the light, so it is compared with the reverse
                // of the spot's direction (0, 0, -1).
                const double cosA = unit(position - p).dot(V3(0, 0, 1));
                const double f = smoothSpot(cosA, k.inner, k.outer, k.exponent);
                (cosA >= std::cos(k.inner) ? inside : cosA >= std::cos(k.outer) ? band : outside) += 1;
                const std::array<double, 4> a = pointAdds(c, p, withSpecular);
                const NBVec4f& i = in.at(x, y);
                // The cone scales what the light adds, never the input, and alpha stays the
                // input's.
                return std::array<double, 4>{i.x + a[0] * f, i.y + a[1] * f, i.z + a[2] * f, i.w};
            });
            EXPECT_LT(worst, 2e-4) << k.what << (withSpecular ? " (specular)" : " (diffuse)");
        }
        EXPECT_GT(inside, 0) << k.what;
        EXPECT_GT(outside, 0) << k.what;
        // With equal angles there is no band, so nothing can be counted in it.
        if (k.inner != k.outer) {
            EXPECT_GT(band, 0) << k.what;
        }
    }
    // The band's value at cosA = cos 0.4 for inner 0.3 and outer 0.5.
    const double t = (std::cos(0.4) - std::cos(0.5)) / (std::cos(0.3) - std::cos(0.5));
    // Here t is about 0.56 and the factor about 0.588. The exponent of 7 must have no effect
    // between the two angles.
    EXPECT_NEAR(smoothSpot(std::cos(0.4), 0.3, 0.5, 7), t * t * (3 - 2 * t), 1e-12);
}

TEST(VxNbLightSurfaceFinalPass, MultipliesTheSurfaceByTheLight)
{
    Pixels surface = randomPixels(NBRectMake4i(4, 2, 20, 10), 51);
    struct Case {
        float light;
        const char* what;
    };
    for (const Case& c : {Case{1.0f, "light 1: the image unchanged"}, Case{2.0f, "light 2: pulled towards alpha"},
                          Case{0.25f, "light 0.25: dimmed"}}) {
        // The light's alpha of 0.3 must leave no trace: the output's alpha is compared with the
        // surface's alone.
        NBRef<VxNbLightSurfaceFinalPass> node =
            NBMakeRef<VxNbLightSurfaceFinalPass>(sourceOf(surface), solid(c.light, c.light, c.light, 0.3f));
        const Pixels out = renderPixelsCPU(node.get(), surface.rect);
        for (std::size_t i = 0; i < out.v.size(); ++i) {
            const NBVec4f& s = surface.v[i];
            // Only light above 1 pulls the colour towards alpha times light: for light 2 the share
            // is 0.002 · (2 - 1) = 0.002. At 1 or below it is 0, and a plain product remains.
            const float k = c.light > 1 ? 0.002f * (c.light - 1) : 0.0f;
            const float want = (s.x + k * (s.w * c.light - s.x)) * c.light;
            ASSERT_NEAR(out.v[i].x, want, 1e-6f) << c.what;
            ASSERT_EQ(out.v[i].w, s.w) << c.what;
        }
    }
    NBRef<VxNbLightSurfaceFinalPass> opaque =
        NBMakeRef<VxNbLightSurfaceFinalPass>(solid(0.25f, 0.5f, 1, 1), solid(2, 2, 2, 1));
    const NBVec4f o = renderPixelsCPU(opaque.get(), NBRectMake4i(0, 0, 1, 1)).at(0, 0);
    // 2 · (0.25 + 0.002 · 1.75) = 0.507 for red. Blue gives 2 · 1.002 = 2.004, so the result is
    // not cut off at 1.
    EXPECT_NEAR(o.x, 2 * (0.25f + 0.002f * (2 - 0.25f)), 1e-6f);
    EXPECT_NEAR(o.z, 2 * (1 + 0.002f * (2 - 1)), 1e-6f);
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    NBRef<VxNbLightSurfaceFinalPass> lit =
        NBMakeRef<VxNbLightSurfaceFinalPass>(sourceOf(surface), NBMakeRef<VxNbLightInitPass>(Color(1, 1, 1, 1)));
    EXPECT_EQ(r->GetDOD(lit.get()), surface.rect) << "the layer bounds the result, not the infinite light";
    // Both inputs are read pixel for pixel, so the light is asked for exactly the region wanted.
    EXPECT_EQ(lit->GetROI(r.get(), 1, kArea), kArea);
    EXPECT_EQ(lit->SetParameter(0, 1, 1, 1, 1), -1);
    expectProgramText(*lit);
}

TEST(VxNbRGBAdditionNode, AddsColoursAndKeepsTheLargerAlpha)
{
    NBRef<VxNbRGBAdditionNode> sum = NBMakeRef<VxNbRGBAdditionNode>(solid(0.5f, 0.25f, 0, 0.3f), solid(0.5f, 1, 2, 0.6f));
    // The colours are summed without a limit, so blue stays 2. Alpha is the larger of 0.3 and 0.6,
    // not their sum.
    EXPECT_EQ(px(renderPixelsCPU(sum.get(), NBRectMake4i(0, 0, 2, 2)).at(1, 1)), "(1.0000, 1.2500, 2.0000, 0.6000)");
    EXPECT_EQ(sum->SetParameter(0, 0, 0, 0, 0), -1);
    float p[4];
    EXPECT_EQ(sum->GetParameter(0, p), -1);
    EXPECT_EQ(sum->IntermediateFormat(kNBFormatRGBA8), kNBFormatRGBAHalf);
    EXPECT_EQ(sum->IntermediateFormat(kNBFormatRGBAFloat), kNBFormatRGBAFloat);
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    // The inputs are 0 and 1, so index 2 has no domain.
    EXPECT_EQ(sum->GetDOD(r.get(), 2, kArea), NBRectNull());
    EXPECT_EQ(sum->GetROI(r.get(), 1, kArea), kArea);
    expectProgramText(*sum);
}

/// A point light pass over a transparent black start, as a light builds it:
/// case c's own light (position, colour, attenuation, start) on the surface of
/// the shared case (normal, eye, specular colour, shininess).
NBRef<NBNode> pointPass(const LightCase& c, const LightCase& shared, bool specular, const Matrix& m)
{
    // Over transparent black the pass yields the light's contribution and nothing else, which is
    // what makes it fit to be added to a sum. VxNbLightPointSet::add() refuses a pass that starts
    // from anything else.
    NBRef<NBNode> start = NBMakeRef<VxNbLightInitPass>(Color(0, 0, 0, 0));
    if (specular)
        return NBMakeRef<VxNbLightPointSurface>(start, c.position, c.color, shared.specular, float(shared.shininess),
                                                shared.normal, shared.eye, c.attenuation, float(c.start), m);
    return NBMakeRef<VxNbLightPointSurfaceDiffuse>(start, c.position, c.color, shared.normal, shared.eye,
                                                   c.attenuation, float(c.start), m);
}

/// The point cases' lights, one pass of them, over the image `in` (without
/// the light 100000 times as bright unless `all`).
NBRef<VxNbLightPointSet> pointSetOf(Pixels& in, bool specular, const Matrix& m, std::vector<NBRef<NBNode>>* passes,
                                    bool all = true)
{
    // The set starts with the image and no lights, and each add() below copies one light out of a
    // pass. The passes are also handed back when `passes` is not null, so that a caller can build
    // the same sum from separate nodes.
    NBRef<VxNbLightPointSet> set = NBMakeRef<VxNbLightPointSet>(sourceOf(in));
    for (const LightCase& c : kPointCases) {
        if (!all && c.attenuation.x == 0)
            continue;
        // Each light takes its surface from entry 0, because a set accepts only lights that agree
        // in normal, eye, specular colour, shininess and matrix.
        NBRef<NBNode> pass = pointPass(c, kPointCases[0], specular, m);
        EXPECT_TRUE(set->add(*pass)) << c.what;
        if (passes)
            passes->push_back(pass);
    }
    return set;
}

TEST(VxNbLightPointSet, EachLightAddsWhatItsOwnPassAdds)
{
    const Matrix m = screenToLocal();
    for (bool specular : {true, false}) {
        Pixels in = randomPixels(kArea, 41);
        std::vector<NBRef<NBNode>> passes;
        NBRef<VxNbLightPointSet> set = pointSetOf(in, specular, m, &passes);
        ASSERT_EQ(set->count(), 5);
        const Pixels out = renderPixelsCPU(set.get(), kArea);

        // Against the formula: colours add, alpha is the largest.
        const double worst = worstRelative(out, [&](int x, int y) {
            const NBVec4f& i = in.at(x, y);
            std::array<double, 4> sum{i.x, i.y, i.z, i.w};
            for (const LightCase& c : kPointCases) {
                // The light's own values come from c and the rest from entry 0, matching how
                // pointSetOf() builds its passes.
                LightCase own = kPointCases[0];
                own.position = c.position, own.color = c.color, own.attenuation = c.attenuation, own.start = c.start;
                const std::array<double, 4> a = pointAdds(own, litPoint(m, x, y), specular);
                // Alpha starts at the input's and takes the maximum light by light, as a chain of
                // VxNbRGBAdditionNode would do.
                sum[0] += a[0], sum[1] += a[1], sum[2] += a[2], sum[3] = std::max(sum[3], a[3]);
            }
            return sum;
        });
        EXPECT_LT(worst, 2e-4) << (specular ? "specular" : "diffuse");

        // Against the passes and additions it stands for, on the processor.
        NBRef<NBNode> chain = sourceOf(in);
        // Each step wraps the sum so far, beginning with the image, in the order in which the set
        // received its lights.
        for (const NBRef<NBNode>& pass : passes)
            chain = NBMakeRef<VxNbRGBAdditionNode>(chain, pass);
        // Both sides come from the tile paths here, so the bound can be far tighter than the one
        // against the double precision formula.
        EXPECT_LE(maxDifference(out, renderPixelsCPU(chain.get(), kArea)), 1e-6f) << (specular ? "specular" : "diffuse");
    }
    Pixels in = randomPixels(kArea, 42);
    NBRef<VxNbLightPointSet> none = NBMakeRef<VxNbLightPointSet>(sourceOf(in));
    EXPECT_EQ(maxDifference(renderPixelsCPU(none.get(), kArea), in), 0.0f) << "no lights: the sum as it was";
    EXPECT_EQ(none->IntermediateFormat(kNBFormatRGBA8), kNBFormatRGBAHalf);
    EXPECT_EQ(none->IntermediateFormat(kNBFormatRGBAFloat), kNBFormatRGBAFloat);
    expectProgramText(*none);
}

TEST(VxNbLightPointSet, TakesOnlyPointLightsOfTheSameSurface)
{
    const Matrix m = screenToLocal();
    const LightCase& c = kPointCases[0];
    // The other matrix differs in one entry only, 0.005 in place of 0.004, and that must be enough
    // for a refusal.
    Matrix other = m;
    other[3][0] = 0.005;
    // Each copy differs from c in a single property, so a refusal can be put down to that
    // property.
    LightCase turned = c, shinier = c, elsewhere = c, tinted = c;
    turned.normal = V3(0, 1, 0);
    shinier.shininess = 30;
    elsewhere.eye = KWVector4<double>(0, 0, 1, 0);
    tinted.specular = Color(1, 0, 0, 1);
    struct Case {
        // `specularSet` is the kind of the first light in the set, and `taken` tells whether
        // `pass` may join it.
        NBRef<NBNode> pass;
        bool specularSet;
        bool taken;
        const char* what;
    };
    const Case cases[] = {
        {pointPass(kPointCases[1], c, true, m), true, true, "another light on the same surface"},
        {pointPass(kPointCases[1], c, false, m), false, true, "another diffuse light"},
        {pointPass(c, c, false, m), true, false, "a diffuse light among specular ones"},
        {pointPass(c, c, true, m), false, false, "a specular light among diffuse ones"},
        {pointPass(c, turned, true, m), true, false, "another normal"},
        {pointPass(c, turned, false, m), false, false, "another normal, diffuse"},
        {pointPass(c, c, true, other), true, false, "another screen-to-local matrix"},
        {pointPass(c, shinier, true, m), true, false, "another shininess"},
        {pointPass(c, elsewhere, true, m), true, false, "another eye"},
        {pointPass(c, elsewhere, false, m), false, true, "another eye does not matter without specular"},
        {pointPass(c, tinted, true, m), true, false, "another specular colour"},
        {NBMakeRef<VxNbLightPointSurface>(NBMakeRef<VxNbLightInitPass>(Color(0.5f, 0, 0, 0)), c.position, c.color,
                                          c.specular, float(c.shininess), c.normal, c.eye, c.attenuation, 0.0f, m),
         true, false, "a pass that starts from a colour"},
        {NBMakeRef<VxNbLightPointSurface>(solid(0, 0, 0, 0), c.position, c.color, c.specular, float(c.shininess),
                                          c.normal, c.eye, c.attenuation, 0.0f, m),
         true, false, "a pass over some other image"},
        {NBMakeRef<VxNbLightSpotSurface>(NBMakeRef<VxNbLightInitPass>(Color(0, 0, 0, 0)), V3(2, -3, 40), V3(0, 0, -1),
                                         c.color, c.specular, float(c.shininess), c.normal, c.eye, c.attenuation,
                                         0.0f, 0.3f, 0.5f, 2.0f, m),
         true, false, "a spot light"},
    };
    for (const Case& k : cases) {
        NBRef<VxNbLightPointSet> set = NBMakeRef<VxNbLightPointSet>(solid(0, 0, 0, 0));
        // A new set has no kind or surface yet: its first light fixes both, and the pass under
        // test is measured against that one.
        ASSERT_TRUE(set->add(*pointPass(c, c, k.specularSet, m))) << k.what;
        float before[4];
        set->GetParameter(3, before);
        EXPECT_EQ(set->add(*k.pass), k.taken) << k.what;
        EXPECT_EQ(set->count(), k.taken ? 2 : 1) << k.what;
        float after[4];
        set->GetParameter(3, after);
        // The second value of parameter 3 holds the number of lights, so it must move together
        // with count().
        EXPECT_EQ(after[1], float(set->count())) << k.what;
        if (!k.taken) {
            // A refused pass must not write even part of its values, so the four floats are
            // compared byte by byte.
            EXPECT_EQ(std::memcmp(before, after, sizeof before), 0) << k.what << ": unchanged";
        }
    }
    NBRef<VxNbLightPointSet> full = NBMakeRef<VxNbLightPointSet>(solid(0, 0, 0, 0));
    // Filling goes round the five cases, so the lights differ while the surface stays the same.
    // The ninth light matches the surface too, so it can only be refused for lack of room.
    for (int i = 0; i < VxNbLightPointSet::kMaxLights; ++i)
        ASSERT_TRUE(full->add(*pointPass(kPointCases[i % 5], c, true, m)));
    EXPECT_FALSE(full->add(*pointPass(c, c, true, m))) << "eight lights at most";
    EXPECT_EQ(full->count(), 8);
}

// The base class supplies the GL context, so only the test that draws with GL uses this fixture.
class VxNbLightPassesGL : public plexa::test::GLContextTest {};

TEST_F(VxNbLightPassesGL, ProgramsMatchTheTilePaths)
{
    const Matrix m = screenToLocal();
    Pixels a = randomPixels(kArea, 61);
    Pixels b = randomPixels(kArea, 62);
    const LightCase& c = kPointCases[0];
    // The lights vary what the programs have to handle: an eye that is a direction, a start
    // distance of 3, a cone with an exponent. The second final pass raises its light by 1, towards
    // the branch for light above 1. The point sets leave out the light that is 100000 times as
    // bright, whose values would not suit the fixed bound of 1e-3.
    std::vector<NBRef<NBNode>> nodes = {
        NBMakeRef<VxNbLightInitPass>(Color(0.2f, 0.3f, 0.4f, 1)),
        NBMakeRef<VxNbLightAmbient>(sourceOf(a), Color(0.1f, 0.2f, 0.3f, 1)),
        NBMakeRef<VxNbLightPointSurface>(sourceOf(a), c.position, c.color, c.specular, float(c.shininess), c.normal,
                                         c.eye, c.attenuation, 0.0f, m),
        NBMakeRef<VxNbLightPointSurface>(sourceOf(a), kPointCases[1].position, c.color, c.specular, 5.0f, c.normal,
                                         kPointCases[1].eye, c.attenuation, 0.0f, m),
        NBMakeRef<VxNbLightPointSurfaceDiffuse>(sourceOf(a), c.position, c.color, c.normal, c.eye, c.attenuation, 3.0f,
                                                m),
        NBMakeRef<VxNbLightSpotSurface>(sourceOf(a), V3(2, -3, 40), V3(0, 0, -1), c.color, c.specular, 12.0f, c.normal,
                                        c.eye, c.attenuation, 0.0f, 0.3f, 0.5f, 2.0f, m),
        NBMakeRef<VxNbLightSpotSurfaceDiffuse>(sourceOf(a), V3(2, -3, 40), V3(0, 0, -1), c.color, c.normal, c.eye,
                                               c.attenuation, 0.0f, 0.3f, 0.5f, 2.0f, m),
        NBMakeRef<VxNbLightSurfaceFinalPass>(sourceOf(a), sourceOf(b)),
        NBMakeRef<VxNbLightSurfaceFinalPass>(sourceOf(a), NBMakeRef<VxNbLightAmbient>(sourceOf(b), Color(1, 1, 1, 1))),
        NBMakeRef<VxNbRGBAdditionNode>(sourceOf(a), sourceOf(b)),
        pointSetOf(b, true, m, nullptr, false),
        pointSetOf(b, false, m, nullptr, false),
    };
    for (const NBRef<NBNode>& node : nodes) {
        // A renderer of its own for each node means that the statistics read below belong to this
        // node alone.
        NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
        const Pixels cpu = renderPixelsCPU(node.get(), kArea);
        const Pixels gpu = renderPixels(gl.get(), node.get(), kArea);
        EXPECT_LE(maxDifference(gpu, cpu), 1e-3f) << node->GetClassName();
        // Matching pixels are not enough: at least one page must have been drawn by a program.
        EXPECT_GE(gl->GetLastStats().programPages, 1) << node->GetClassName();
    }
}

} // namespace vxnblightpasses_test
