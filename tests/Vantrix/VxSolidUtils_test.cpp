// The jitter texture: its texels (unit directions and numbers in [0, 1],
// alike on every run and spread over the sphere) and the one GL texture per
// virtual screen that holds them; the transparency tests of a scene and of
// a texture, the summed-area table, the layer composite, the copy and the
// separable blur, each against sums worked out here.

#include "support/GLTestContext.h"

#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxSolidRenderer.h>
#include <Vantrix/VxSolidUtils.h>

#include <kernwell/KWVector2.h>

#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace solidutilstest {

TEST(VxSolidUtils, JitterTexelsAreUnitDirectionsWithANumberInZeroToOne)
{
    const std::vector<float>& t = VxSolidUtils::jitterTexels();
    // A fatal check: the loop steps through four floats at a time and reads up to t[i + 3], so it
    // must not start on a vector of another size.
    ASSERT_EQ(t.size(), 256u * 256u * 4u);
    double mean[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < t.size(); i += 4) {
        // The casts make each product a double one, so the length carries only the rounding of the
        // stored floats, which 1e-6 leaves room for.
        const double len = std::sqrt(double(t[i]) * t[i] + double(t[i + 1]) * t[i + 1] + double(t[i + 2]) * t[i + 2]);
        ASSERT_NEAR(len, 1.0, 1e-6) << "texel " << i / 4;
        ASSERT_GE(t[i + 3], 0.0f);
        ASSERT_LE(t[i + 3], 1.0f);
        for (int k = 0; k < 4; ++k)
            mean[k] += t[i + static_cast<std::size_t>(k)];
    }
    // Directions spread evenly: means near 0; the numbers' mean near 1/2.
    const double n = 256.0 * 256.0;
    // One coordinate of an even unit direction has a standard deviation of about 0.577. Over
    // 65,536 independent texels the mean then varies by about 0.577 / 256 = 0.0023, so 0.01 is
    // more than four deviations. The fourth channel, even over [0, 1], varies by about 0.0011.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(mean[k] / n, 0.0, 0.01) << k;
    EXPECT_NEAR(mean[3] / n, 0.5, 0.01);
    EXPECT_NE(t[0], t[4]) << "neighbouring texels differ";
}

TEST(VxSolidUtils, IrisGatherBandsReadAboutTheSameWhateverTheSize)
{
    // 2^26 texel reads a band: (2 R2)^2 a pixel, R2 = min(2 R, 50).
    struct Case {
        int width, height;
        float maxRadius;
        int rows;
    };
    // The rows are 2^26 divided by the reads of one row, rounded down, then kept between 1 and the
    // height. For 2048 at radius 25, R2 is 50: 10,000 reads a pixel, 20,480,000 a row, 3.27 rows,
    // so 3. For 100 at radius 1 a band could hold over 41,000 rows, and the height of 50 limits
    // it. The lower limit of 1 wins even over a height of 0, so a loop that steps by this number
    // always advances.
    const Case cases[] = {
        {1020, 780, 128, 6},     // 40,000 reads a pixel, capped
        {2048, 8, 25, 3},        // just capped
        {100, 50, 1, 50},        // 16 reads a pixel: one band, the whole height
        {100000, 10, 50, 1},     // a row reads more than a band: one row
        {0, 0, 0, 1},            // nothing to draw: one row
    };
    for (const Case& c : cases)
        EXPECT_EQ(VxSolidUtils::irisGatherBandRows(c.width, c.height, c.maxRadius), c.rows)
            << c.width << " x " << c.height << " at " << c.maxRadius;
}

// The tests that need a GL context go under their own suite name, because GoogleTest does not let
// TEST and TEST_F share one suite.
class VxSolidUtilsGL : public plexa::test::GLContextTest {};

TEST_F(VxSolidUtilsGL, OneJitterTexturePerVirtualScreenHoldsTheTexels)
{
    namespace gle = Rasterine::GLenums;
    Rasterine::GL gl;
    // The first call may have to create the texture; the second, through the same GL object, must
    // return the same name and not a new texture.
    const unsigned name = VxSolidUtils::getJitterTexture(gl);
    ASSERT_NE(name, 0u);
    EXPECT_EQ(VxSolidUtils::getJitterTexture(gl), name);
    // No texel can be −9, as directions and numbers stay within [−1, 1], so a read that writes
    // nothing cannot pass for a match.
    std::vector<float> back(256u * 256u * 4u, -9.0f);
    gl.bindTexture(gle::kTexture2D, name);
    gl.getTexImage(gle::kTexture2D, 0, gle::kRGBA, gle::kFloat, back.data());
    gl.bindTexture(gle::kTexture2D, 0);
    EXPECT_EQ(gl.getError(), 0u);
    // Exact equality holds only if the texture stores full 32-bit floats; a half-float format
    // would round the directions.
    EXPECT_EQ(back, VxSolidUtils::jitterTexels());
}

TEST(VxSolidUtils, SceneTransparencyComesFromMaterialAlphaAndGroupOpacity)
{
    struct Case {
        const char* what;
        VxMaterialAlpha alpha;
        bool groupOverride;
        float opacity;
        int expected;
    };
    // The two tolerances differ. A material's alpha product may miss 1 by up to 1e-7, while a
    // group opacity that misses it by 1e-6 still counts as opaque and one that misses it by 1e-4
    // does not. A transparent scene is reported as 2, not as 1, so callers that compare with true
    // would go wrong.
    const Case cases[] = {
        {"opaque material", {1, 1, 1}, false, 1.0f, 0},
        {"alpha 1, 1, 0.99999999 is within 1e-7 of 1", {1, 1, 0.99999999}, false, 1.0f, 0},
        {"alpha 0.5 × 1 × 1", {0.5, 1, 1}, false, 1.0f, 2},
        {"alpha 0.9 × 0.9 × 1", {0.9, 0.9, 1}, false, 1.0f, 2},
        {"group opacity 0.999999 is opaque", {1, 1, 1}, true, 0.999999f, 0},
        {"group opacity 0.9999 is transparent", {1, 1, 1}, true, 0.9999f, 2},
        {"opacity 0.5 without the override on", {1, 1, 1}, false, 0.5f, 0},
    };
    for (const Case& c : cases) {
        // Each case builds a fresh graph with the material two levels below the root, so the walk
        // has to descend through the inner group to find either kind of transparency.
        KWPtr<VxGroup> root(new VxGroup());
        KWPtr<VxGroup> inner(new VxGroup());
        KWPtr<VxLayeredMaterial> material(new VxLayeredMaterial());
        material->setAlpha(c.alpha);
        inner->addChild(material);
        // The flag switches the group's opacity on; without it the value is ignored, as the last
        // case shows with 0.5.
        inner->getAttributesPerRenderInstance().flag0 = c.groupOverride;
        inner->getAttributesPerRenderInstance().value = c.opacity;
        root->addChild(inner);
        EXPECT_EQ(VxSolidUtils::anyTransparencyInScene(root.get()), c.expected) << c.what;
    }
    EXPECT_EQ(VxSolidUtils::anyTransparencyInScene(nullptr), 0);
    // The temporary pointer lives until the end of the full expression, so the raw pointer from
    // get() stays valid during the call.
    EXPECT_EQ(VxSolidUtils::anyTransparencyInScene(KWPtr<VxGroup>(new VxGroup()).get()), 0) << "empty scene";
}

namespace gle = Rasterine::GLenums;

/// A W × H RGBA32F texture of the given texels (bottom row first).
Rasterine::TextureHandle floatTexture(Rasterine::GL& gl, int w, int h, const std::vector<float>& texels)
{
    Rasterine::TextureHandle t = Rasterine::TextureHandle::create(gl, {gle::kTexture2D, w, h, gle::kRGBA32F});
    t.texImage2D(gl, 0, gle::kRGBA, gle::kFloat, texels.data());
    gl.bindTexture(gle::kTexture2D, t.getName());
    // The texture has level 0 alone, and GL's default minifying filter wants mipmaps. Without
    // these settings the texture would be incomplete and could not be sampled. Nearest filtering
    // also hands the tested code the texels themselves and not blends of them.
    gl.texParameteri(gle::kTexture2D, gle::kTextureMinFilter, int(gle::kNearest));
    gl.texParameteri(gle::kTexture2D, gle::kTextureMagFilter, int(gle::kNearest));
    gl.texParameteri(gle::kTexture2D, gle::kTextureMaxLevel, 0);
    gl.bindTexture(gle::kTexture2D, 0);
    return t;
}

// Reads level 0 as four floats a texel, bottom row first, whatever the internal format. For a
// format without some channels GL fills in 0 for green and blue and 1 for alpha, so callers with
// such a texture look at red only. The −9 filler stands out if the read fails.
std::vector<float> readBack(Rasterine::GL& gl, const Rasterine::TextureHandle& t)
{
    std::vector<float> v(std::size_t(t.getWidth()) * std::size_t(t.getHeight()) * 4, -9.0f);
    gl.bindTexture(gle::kTexture2D, t.getName());
    gl.getTexImage(gle::kTexture2D, 0, gle::kRGBA, gle::kFloat, v.data());
    gl.bindTexture(gle::kTexture2D, 0);
    return v;
}

/// Calls of the measure that the GPU count is to replace, and the queries
/// it begins.
int gReadBacks = 0;
// The hooks below capture nothing, so they count in globals. These keep their values from test to
// test and must be set to 0 before each measurement.
int gSampleQueries = 0;

/// The context's own entry points, counting read-backs and sample queries.
Rasterine::GL::Dispatch countingDispatch()
{
    // Starting from the default table leaves every entry not replaced here working as usual.
    Rasterine::GL::Dispatch d = Rasterine::GL::defaultDispatch();
    // The hook forwards to the default table, not to the table it sits in, which would call the
    // hook again without end.
    d.readPixels = [](int x, int y, int w, int h, unsigned format, unsigned type, void* pixels) {
        ++gReadBacks;
        Rasterine::GL::defaultDispatch().readPixels(x, y, w, h, format, type, pixels);
    };
    d.getTexImage = [](unsigned target, int level, unsigned format, unsigned type, void* pixels) {
        ++gReadBacks;
        Rasterine::GL::defaultDispatch().getTexImage(target, level, format, type, pixels);
    };
    // Queries of other targets are passed on uncounted, so the count is that of the sample queries
    // alone.
    d.beginQuery = [](unsigned target, unsigned name) {
        if (target == Rasterine::GLenums::kSamplesPassed)
            ++gSampleQueries;
        Rasterine::GL::defaultDispatch().beginQuery(target, name);
    };
    return d;
}

TEST_F(VxSolidUtilsGL, TextureTransparencyStartsAtOnePercentOfTexels)
{
    // 50 × 40 = 2000 texels: 20 below alpha 1 is exactly 1 %.
    struct Case {
        int transparent;
        bool expected;
    };
    Rasterine::GL gl;
    for (const Case& c : {Case{0, false}, Case{19, false}, Case{20, true}, Case{2000, true}}) {
        std::vector<float> texels(2000u * 4u, 1.0f);
        // 97 shares no factor with 2000, so the index i * 97 % 2000 hits a different texel for
        // every i below 2000: 0, 97, 194 and so on, with i = 21 wrapping to 37. Exactly
        // c.transparent texels change. Their alphas alternate between 0.999 and 0, which shows
        // that a texel counts as one whether it is barely or fully transparent.
        for (int i = 0; i < c.transparent; ++i)
            texels[std::size_t(i * 97 % 2000) * 4 + 3] = i % 2 ? 0.0f : 0.999f;
        const Rasterine::TextureHandle t = floatTexture(gl, 50, 40, texels);
        // Despite its name the function returns a fraction from 0 to 1: 20 of 2000 gives 0.01.
        // That value is already enough for hasTransparency, while 19 of 2000, 0.0095, is not.
        EXPECT_DOUBLE_EQ(VxSolidUtils::getTransparencyPercent(gl, t), c.transparent / 2000.0) << c.transparent;
        EXPECT_EQ(VxSolidUtils::hasTransparency(gl, t), c.expected) << c.transparent;
    }
    EXPECT_EQ(gl.getError(), 0u);
    // The texels are counted by an occlusion query on the GPU: the texture
    // is not read back.
    std::vector<float> texels(2000u * 4u, 1.0f);
    // This is the alpha of the first texel, the only one below 1, hence the expected 1 / 2000.
    texels[3] = 0.5f;
    const Rasterine::TextureHandle t = floatTexture(gl, 50, 40, texels);
    gReadBacks = 0;
    gSampleQueries = 0;
    // The table is declared before the override that refers to it, so it is destroyed after it.
    const Rasterine::GL::Dispatch counting = countingDispatch();
    {
        // The override comes first and the GL object under test is made inside its scope. The
        // texture was made before, so its set-up adds nothing to the counts.
        const Rasterine::GL::DispatchOverride override(counting);
        Rasterine::GL counted;
        EXPECT_DOUBLE_EQ(VxSolidUtils::getTransparencyPercent(counted, t), 1 / 2000.0);
    }
    EXPECT_EQ(gReadBacks, 0);
    EXPECT_EQ(gSampleQueries, 1);
}

// The corner form of drawRect gives p0 the texture coordinate (du, dv), p1
// (1 − du, dv), p2 (1 − du, 1 − dv) and p3 (du, 1 − dv): a quad whose
// corners run from the bottom right shows the texture turned a quarter.
TEST_F(VxSolidUtilsGL, AQuadThroughFourCornersTakesTheTextureInCornerOrder)
{
    Rasterine::GL gl;
    // Texels (0, 0) red, (1, 0) green, (0, 1) blue, (1, 1) white.
    const Rasterine::TextureHandle source =
        floatTexture(gl, 2, 2, {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1});
    const Rasterine::TextureHandle target = VxSolidUtils::createColorTexture(gl, 16, 16, VxSolidUtils::preferredColorFormat());
    {
        // The inner scope ends the framebuffer's life before the target is read back as a texture.
        Rasterine::Framebuffer fb(gl);
        fb.attachTexture(gl, gle::kColorAttachment0, target);
        fb.bind(gl);
        gl.viewport(0, 0, 16, 16);
        // Depth test, blending and culling could drop or mix fragments of the quad. With no
        // program bound, the fixed pipeline does the texturing, using the matrices set next.
        gl.disable(gle::kDepthTest);
        gl.disable(gle::kBlend);
        gl.disable(gle::kCullFace);
        gl.useProgram(0);
        gl.matrixMode(gle::kProjection);
        gl.loadIdentity();
        // One unit is one pixel of the 16 × 16 target, so the corners below are plain pixel
        // positions.
        gl.ortho(0, 16, 0, 16, -1, 1);
        gl.matrixMode(gle::kModelview);
        gl.loadIdentity();
        gl.clearColor(0, 0, 0, 0);
        gl.clear(gle::kColorBufferBit);
        gl.activeTexture(gle::kTexture0);
        gl.enable(gle::kTexture2D);
        gl.bindTexture(gle::kTexture2D, source.getName());
        // The fixed pipeline by default multiplies the texture by the current colour; white leaves
        // the texels as they are.
        gl.color4f(1, 1, 1, 1);
        // The corners run bottom right, top right, top left, bottom left, so the texture's first
        // axis points up and its second one left. The pixel (14, 1) has its centre at (14.5, 1.5),
        // 1.5 / 16 of the way along both axes, and so shows texel (0, 0), red.
        VxSolidUtils::drawRect(gl, KWVector2<double>(16, 0), KWVector2<double>(16, 16), KWVector2<double>(0, 16),
                               KWVector2<double>(0, 0));
        gl.bindTexture(gle::kTexture2D, 0);
        gl.disable(gle::kTexture2D);
        Rasterine::Framebuffer::unbind(gl);
    }
    const std::vector<float> v = readBack(gl, target);
    // The pixels looked at lie one in from the corners, well inside their quarter of the picture,
    // so neither the quad's edges nor the texel borders decide the result. The colours are made of
    // 0 and 1, which any float format holds exactly.
    const auto at = [&v](int x, int y) {
        const std::size_t i = (std::size_t(y) * 16 + std::size_t(x)) * 4;
        return std::vector<float>{v[i], v[i + 1], v[i + 2], v[i + 3]};
    };
    EXPECT_EQ(at(14, 1), (std::vector<float>{1, 0, 0, 1})) << "p0, bottom right: (0, 0)";
    EXPECT_EQ(at(14, 14), (std::vector<float>{0, 1, 0, 1})) << "p1, top right: (1, 0)";
    EXPECT_EQ(at(1, 14), (std::vector<float>{1, 1, 1, 1})) << "p2, top left: (1, 1)";
    EXPECT_EQ(at(1, 1), (std::vector<float>{0, 0, 1, 1})) << "p3, bottom left: (0, 1)";
    EXPECT_EQ(gl.getError(), 0u);
}

/// The client texture units texture coordinates were given for, and the
/// quads drawn.
std::vector<unsigned> gCoordinateUnits;
// Holds the GL constant of the unit, not its index; the texCoordPointer hook subtracts kTexture0
// to get the index. It starts at 0, so a coordinate pointer given before any unit is selected
// would not yield a valid index.
unsigned gClientUnit = 0;
int gQuadsDrawn = 0;
// While true, the genBuffers hook hands out the name 0, which GL never gives to a buffer object,
// and so plays a driver that fails.
bool gNoBuffers = false;

// Like countingDispatch, a copy of the default table whose hooks note the call and pass it on.
Rasterine::GL::Dispatch quadRecorder()
{
    Rasterine::GL::Dispatch d = Rasterine::GL::defaultDispatch();
    d.clientActiveTexture = [](unsigned unit) {
        gClientUnit = unit;
        Rasterine::GL::defaultDispatch().clientActiveTexture(unit);
    };
    // The unit is taken at the moment the pointer is set, because GL applies a coordinate pointer
    // to the client unit active at that time.
    d.texCoordPointer = [](int size, unsigned type, int stride, const void* p) {
        gCoordinateUnits.push_back(gClientUnit - gle::kTexture0);
        Rasterine::GL::defaultDispatch().texCoordPointer(size, type, stride, p);
    };
    d.drawElements = [](unsigned mode, int count, unsigned type, const void* indices) {
        ++gQuadsDrawn;
        Rasterine::GL::defaultDispatch().drawElements(mode, count, type, indices);
    };
    // In the failing case the call is not passed on, so no real buffer is created that nobody
    // would delete.
    d.genBuffers = [](int n, unsigned* names) {
        if (gNoBuffers)
            std::fill(names, names + n, 0u);
        else
            Rasterine::GL::defaultDispatch().genBuffers(n, names);
    };
    return d;
}

// drawRectWithDepthTexture gives both units the quad's texture coordinates,
// drawRect only its own; without a buffer object each says where it failed
// and draws nothing.
TEST_F(VxSolidUtilsGL, TheDepthFormGivesBothUnitsTheCoordinatesAndEachFormSaysWhenItCannotDraw)
{
    const Rasterine::GL::Dispatch recorder = quadRecorder();
    const Rasterine::GL::DispatchOverride override(recorder);
    Rasterine::GL gl;
    // Something to draw into.
    const Rasterine::TextureHandle target = VxSolidUtils::createColorTexture(gl, 4, 4, VxSolidUtils::preferredColorFormat());
    Rasterine::Framebuffer fb(gl);
    fb.attachTexture(gl, gle::kColorAttachment0, target);
    fb.bind(gl);
    gl.viewport(0, 0, 4, 4);
    struct Case {
        const char* what;
        // The lambdas hold gl and the corners by reference; these are declared before the cases
        // and outlive them.
        std::function<void()> draw;
        std::vector<unsigned> units;
        const char* message;
    };
    const KWVector2<double> a(0, 0), b(1, 0), c(1, 1), d(0, 1);
    // The last numbers of each call are the texture units, one for drawRect and two for the depth
    // form. The units are expected in the order of the arguments, as the recorder keeps the order
    // of the calls.
    const Case cases[] = {
        {"rectangle", [&] { VxSolidUtils::drawRect(gl, 0, 0, 1, 1, 2); }, {2}, "VxSolidRendererUtils:528\n"},
        {"corners", [&] { VxSolidUtils::drawRect(gl, a, b, c, d, 3); }, {3}, "VxSolidRendererUtils:528\n"},
        {"rectangle with depth", [&] { VxSolidUtils::drawRectWithDepthTexture(gl, 0, 0, 1, 1, 0, 1); }, {0, 1},
         "VxSolidRendererUtils:607\n"},
        {"corners with depth", [&] { VxSolidUtils::drawRectWithDepthTexture(gl, a, b, c, d, 2, 5); }, {2, 5},
         "VxSolidRendererUtils:607\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        gCoordinateUnits.clear();
        gQuadsDrawn = 0;
        gNoBuffers = false;
        k.draw();
        // The whole vector is compared, so a form that also set coordinates for another unit, or
        // set one twice, would fail.
        EXPECT_EQ(gCoordinateUnits, k.units);
        EXPECT_EQ(gQuadsDrawn, 1);
        // A form that left another client unit active would make the next caller's coordinate
        // pointer go to the wrong unit.
        EXPECT_EQ(gClientUnit, gle::kTexture0) << "client unit 0 again";
        // The same call again, now without a buffer. The captured text is compared as a whole,
        // newline included, so any other output to stderr during the draw fails too.
        gNoBuffers = true;
        gQuadsDrawn = 0;
        testing::internal::CaptureStderr();
        k.draw();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("Unable to generate VBO in ") + k.message);
        EXPECT_EQ(gQuadsDrawn, 0);
    }
    // The switch is global: left on, it would make later users of this recorder draw nothing.
    gNoBuffers = false;
    Rasterine::Framebuffer::unbind(gl);
    EXPECT_EQ(gl.getError(), 0u);
}

TEST_F(VxSolidUtilsGL, TheMipmapMeasureReadsTheFirstLevelOfAtMostSixteenSquare)
{
    // Level 0 holds alpha 1 everywhere; the level read decides. A chain of
    // 64, 32, 16 and 8 reads level 2 (16 × 16 = 256 texels).
    struct Case {
        int size, levels;
        // The first `clear` of the transparent texels get alpha 0, the rest 0.5. The 99 % limit
        // looks at the clear ones: 0.99 × 256 = 253.44, so 253 pass and 254 make the result 0.
        int transparent, clear; // texels of the level read
        double expected;
        const char* what;
    };
    const Case cases[] = {
        {64, 4, 64, 0, 0.25, "a quarter below 1 on the 16 × 16 level"},
        {64, 4, 0, 0, 0.0, "all opaque"},
        {64, 4, 253, 253, 253 / 256.0, "99 % of 256 is 253: still counted"},
        {64, 4, 254, 254, 0.0, "more than 99 % clear: nothing"},
        {16, 1, 128, 0, 0.5, "level 0 is small enough"},
        {32, 1, 512, 0, 0.5, "no smaller level: the highest one there is"},
    };
    Rasterine::GL gl;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rasterine::TextureDescription description(gle::kTexture2D, c.size, c.size, gle::kRGBA32F);
        description.levels = c.levels;
        Rasterine::TextureHandle t = Rasterine::TextureHandle::create(gl, description);
        int target = -1;
        for (int level = 0; level < c.levels; ++level) {
            const int s = c.size >> level;
            std::vector<float> texels(std::size_t(s * s * 4), 1.0f);
            // Picks one level: the first of at most 16 × 16, or the last one if the chain never
            // gets that small. For 64 with four levels that is level 2, and level 3 stays opaque,
            // so a measure that read any other level would return 0. For 32 with one level it is
            // level 0, and 512 of 1024 gives 0.5.
            const bool read = (s <= 16 && target < 0) || (level == c.levels - 1 && target < 0);
            if (read) {
                target = level;
                for (int i = 0; i < c.transparent; ++i)
                    texels[std::size_t(i) * 4 + 3] = i < c.clear ? 0.0f : 0.5f;
            }
            t.texImage2D(gl, level, gle::kRGBA, gle::kFloat, texels.data());
        }
        gl.bindTexture(gle::kTexture2D, t.getName());
        // Without mipmaps the highest level stays GL's default 1000.
        gl.texParameteri(gle::kTexture2D, gle::kTextureMaxLevel, c.levels == 1 ? 1000 : c.levels - 1);
        gl.bindTexture(gle::kTexture2D, 0);
        EXPECT_DOUBLE_EQ(VxSolidUtils::getTransparencyPercent_MIPMAP(gl, t), c.expected);
    }
    EXPECT_EQ(gl.getError(), 0u);
}

TEST_F(VxSolidUtilsGL, TheRenderersTexturesAndBuffersHaveTheirFormatsAndFilters)
{
    struct Case {
        const char* what;
        Rasterine::TextureHandle texture;
        int format, filter;
    };
    Rasterine::GL gl;
    const float texel[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const Case cases[] = {
        {"colour", VxSolidUtils::createColorTexture(gl, 8, 4, VxSolidUtils::preferredColorFormat()), gle::kRGBA16F,
         int(gle::kLinear)},
        {"colour 32", VxSolidUtils::createColorTexture(gl, 8, 4, gle::kRGBA32F), gle::kRGBA32F, int(gle::kLinear)},
        {"colour with data", VxSolidUtils::createColorTextureWithData(gl, 1, 1, gle::kRGBA32F, gle::kRGBA, gle::kFloat, texel),
         gle::kRGBA32F, int(gle::kLinear)},
        {"red", VxSolidUtils::createRedTexture(gl, 8, 4), gle::kR32F, int(gle::kLinear)},
        {"depth", VxSolidUtils::createDepthTexture(gl, 8, 4), gle::kDepthComponent32, int(gle::kNearest)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gl.bindTexture(gle::kTexture2D, c.texture.getName());
        // The starting values differ from every expected one, so a query that writes nothing
        // fails. The highest level starts at −1 because 0 is the right answer there.
        int format = 0, min = 0, mag = 0, wrap = 0, maxLevel = -1;
        gl.getTexLevelParameteriv(gle::kTexture2D, 0, 0x1003, &format);
        gl.getTexParameteriv(gle::kTexture2D, gle::kTextureMinFilter, &min);
        gl.getTexParameteriv(gle::kTexture2D, gle::kTextureMagFilter, &mag);
        gl.getTexParameteriv(gle::kTexture2D, gle::kTextureWrapS, &wrap);
        gl.getTexParameteriv(gle::kTexture2D, gle::kTextureMaxLevel, &maxLevel);
        gl.bindTexture(gle::kTexture2D, 0);
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(min, c.filter);
        EXPECT_EQ(mag, c.filter);
        EXPECT_EQ(wrap, int(gle::kClampToEdge));
        EXPECT_EQ(maxLevel, 0);
    }
    // The third case is the 1 × 1 texture made from texel; its channel 2 is the blue 0.75.
    const std::vector<float> back = readBack(gl, cases[2].texture);
    EXPECT_EQ(back[2], 0.75f) << "the level is defined from the pixels";
    int bound = -1;
    gl.getIntegerv(0x8069, &bound); // GL_TEXTURE_BINDING_2D
    EXPECT_EQ(bound, 0);
    const Rasterine::RenderbufferHandle colour = VxSolidUtils::createMultisampleColorBuffer(gl, 4, 16, 8);
    const Rasterine::RenderbufferHandle depth = VxSolidUtils::createMultisampleDepthBuffer(gl, 4, 16, 8);
    EXPECT_EQ(colour.internalFormat(), gle::kRGBA16F);
    EXPECT_EQ(depth.internalFormat(), gle::kDepthComponent32);
    EXPECT_EQ(colour.width(), 16);
    EXPECT_EQ(depth.height(), 8);
    // Four samples are asked for, but any count from 1 up is accepted, so the test does not depend
    // on what the driver grants.
    EXPECT_GE(colour.samples(), 1);
    EXPECT_EQ(gl.getError(), 0u);
}

TEST_F(VxSolidUtilsGL, SummedAreaTableSumsEveryTexelBelowAndLeft)
{
    struct Case {
        int size;
        int passes;
    };
    Rasterine::GL gl;
    // The passes are twice the number of doublings needed to reach the size, once for each axis:
    // none for 1, one for 2, three for both 5 and 8, four for 9. The sizes 5 and 9 check that a
    // size which is no power of two rounds up.
    for (const Case& c : {Case{1, 0}, Case{2, 2}, Case{5, 6}, Case{8, 6}, Case{9, 8}}) {
        const int n = c.size;
        std::vector<float> texels(std::size_t(n * n * 4));
        for (int i = 0; i < n * n * 4; ++i)
            texels[std::size_t(i)] = float((i * 7) % 11); // small integers: float sums stay exact
        const Rasterine::TextureHandle t = floatTexture(gl, n, n, texels);
        // The table replaces the texels of the texture passed in, which is why the sums are
        // checked against the vector kept here.
        EXPECT_EQ(VxSolidUtils::summedAreaTable(gl, t.getName(), n), c.passes) << n;
        const std::vector<float> got = readBack(gl, t);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                for (int k = 0; k < 4; ++k) {
                    // The sum includes the texel's own row and column. The largest possible one,
                    // 81 texels of 10, is 810, far inside the whole numbers a float holds exactly,
                    // so the comparison can be exact.
                    double sum = 0;
                    for (int yy = 0; yy <= y; ++yy)
                        for (int xx = 0; xx <= x; ++xx)
                            sum += texels[std::size_t((yy * n + xx) * 4 + k)];
                    ASSERT_EQ(got[std::size_t((y * n + x) * 4 + k)], float(sum))
                        << "size " << n << " texel " << x << "," << y << " channel " << k;
                }
    }
    EXPECT_EQ(gl.getError(), 0u);
}

TEST_F(VxSolidUtilsGL, LayersCompositeBackToFrontAndCopiesKeepTexels)
{
    Rasterine::GL gl;
    // Premultiplied layers, front first: half-covering red over half-covering
    // green over opaque blue.
    const float layer[3][4] = {{0.5f, 0, 0, 0.5f}, {0, 0.25f, 0, 0.5f}, {0, 0, 1, 1}};
    // The handles must stay alive as long as the names are in use, since names holds plain numbers
    // that own nothing.
    std::vector<Rasterine::TextureHandle> textures;
    std::vector<unsigned> names;
    for (const auto& c : layer) {
        std::vector<float> texels;
        for (int i = 0; i < 16; ++i)
            texels.insert(texels.end(), c, c + 4);
        textures.push_back(floatTexture(gl, 4, 4, texels));
        names.push_back(textures.back().getName());
    }
    // The target starts at 0.7 in every channel, so a composite that blended with the old contents
    // and did not replace them would show.
    const Rasterine::TextureHandle target = floatTexture(gl, 4, 4, std::vector<float>(64, 0.7f));
    VxSolidUtils::compositeColorPasses(gl, 3, names.data(), 4, 4, target.getName());
    // over(a, b) = a + (1 − αa)·b, from the back: blue, then green, then red.
    float expect[4] = {0, 0, 1, 1};
    // Worked through: green over blue gives (0, 0.25, 0.5, 1), and red over that gives (0.5,
    // 0.125, 0.25, 1). Composited in the opposite order, the opaque blue would hide the other two.
    for (int l = 1; l >= 0; --l)
        for (int k = 0; k < 4; ++k)
            expect[k] = layer[l][k] + (1 - layer[l][3]) * expect[k];
    std::vector<float> got = readBack(gl, target);
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], expect[i % 4], 1e-6) << i;

    // The copy starts at 0, which differs from the composite, and both textures hold 32-bit
    // floats, so every value must arrive unchanged.
    const Rasterine::TextureHandle copy = floatTexture(gl, 4, 4, std::vector<float>(64, 0.0f));
    VxSolidUtils::copyTexture(gl, target.getName(), 4, 4, copy.getName());
    EXPECT_EQ(readBack(gl, copy), got);
    EXPECT_EQ(gl.getError(), 0u);
}

TEST_F(VxSolidUtilsGL, BlurSpreadsAPointAndPreservingEnergyKeepsTheSum)
{
    Rasterine::GL gl;
    // An odd size has a true middle texel, 16, with 16 texels on each side. The four-texel reach
    // of the blur stays clear of the border, so no energy can be lost there.
    constexpr int n = 33;
    struct Case {
        bool preserve;
    };
    for (const Case& c : {Case{true}, Case{false}}) {
        std::vector<float> texels(std::size_t(n * n * 4), 0.0f);
        for (int k = 0; k < 4; ++k)
            texels[std::size_t(((n / 2) * n + n / 2) * 4 + k)] = 1.0f;
        Rasterine::TextureHandle t = Rasterine::TextureHandle::create(gl, {gle::kTexture2D, n, n, gle::kRGBA16F});
        t.texImage2D(gl, 0, gle::kRGBA, gle::kFloat, texels.data());
        VxSolidUtils::blur(gl, t.getName(), n, n, 1, 1.0f, true, c.preserve);
        const std::vector<float> got = readBack(gl, t);
        double sum = 0;
        // Adds up the red channel only; the point was set to 1 in all four. The tolerance below
        // leaves room for the rounding of the half-float texture.
        for (std::size_t i = 0; i < got.size(); i += 4)
            sum += got[i];
        // One 9-tap step along each axis with weights summing to 1 keeps the
        // point's energy; without preserving it, the same (the kernel sums
        // to 1 already): either way the point spreads to its neighbours.
        EXPECT_NEAR(sum, 1.0, 2e-3) << c.preserve;
        const float centre = got[std::size_t(((n / 2) * n + n / 2) * 4)];
        EXPECT_LT(centre, 0.1f) << c.preserve;
        EXPECT_GT(got[std::size_t(((n / 2) * n + n / 2 + 1) * 4)], 0.0f) << c.preserve;
        // Six texels from the centre no tap has reached the point, so the value is exactly 0 and
        // not merely small.
        EXPECT_EQ(got[std::size_t(((n / 2) * n + n / 2 + 6) * 4)], 0.0f) << "beyond four taps";
    }
    EXPECT_EQ(gl.getError(), 0u);
}

TEST(VxSolidUtils, IrisSidesComeFromAShapedFilterOfThreeOrMore)
{
    struct Case {
        int filter, shape;
        float sides;
        int expected;
    };
    // Both filter and shape must be set, and the sides are limited to 9: 12 and 9.5 both give 9.
    // Fewer than three sides make no polygon and give 0, as do a negative number and a
    // switched-off filter or shape.
    const Case cases[] = {{1, 1, 12, 9}, {1, 1, 9.5f, 9}, {1, 1, 6, 6},  {1, 1, 3, 3}, {1, 1, 2, 0},
                          {1, 1, 1, 0},  {1, 1, 0, 0},    {1, 1, -4, 0}, {0, 1, 6, 0}, {1, 0, 6, 0}};
    for (const Case& c : cases) {
        VxSolidDofInfo dof;
        dof.filter = c.filter;
        dof.filterShape = c.shape;
        dof.filterSides = c.sides;
        EXPECT_EQ(VxSolidUtils::irisSides(dof), c.expected) << c.filter << " " << c.shape << " " << c.sides;
    }
}

TEST(VxSolidUtils, IrisEdgeLinesPassThroughThePolygonsCorners)
{
    const double pi = 3.14159265358979323846;
    for (int n : {3, 6, 9}) {
        const std::vector<float> lines = VxSolidUtils::irisEdgeLines(n);
        ASSERT_EQ(lines.size(), std::size_t(2 * n));
        for (int i = 0; i < n; ++i) {
            // Each edge is a pair (lx, ly) that stands for the line lx·x + ly·y + 1 = 0. At the
            // centre the left side is 1, so the inside of the polygon is where it is positive.
            const double lx = lines[std::size_t(2 * i)], ly = lines[std::size_t(2 * i + 1)];
            // Edge i joins corner i to corner i + 1 on the unit circle. The last edge asks for
            // corner n, whose angle is a full turn, so it meets corner 0 without a special case.
            for (int corner : {i, i + 1}) {
                const double a = 2 * pi * corner / n;
                EXPECT_NEAR(lx * std::cos(a) + ly * std::sin(a) + 1, 0, 1e-6) << n << " sides, edge " << i;
            }
            // The line's distance from the centre is 1 / |(lx, ly)|. For six sides that distance
            // is cos 30° = 0.866, so the length is 1.155; for three sides it is 2.
            EXPECT_NEAR(std::hypot(lx, ly), 1 / std::cos(pi / n), 1e-5) << "the incircle radius is cos(π/n)";
        }
    }
}

/// The tile of the depth-blur tests: N × N, a perspective of 40° from 1 to 100.
struct DofTile {
    static constexpr int N = 32;
    VxSolidDofInfo dof;
    KWMatrix44Tmpl<double> projection;
    // The matrix has to be set before it is copied into dof, since the expected radii come from
    // the one and the tested code gets the other. The radius cap keeps the default of
    // VxSolidDofInfo unless a test sets it.
    DofTile()
    {
        projection.rightPerspective(40, 1, 1, 100);
        dof.projection = projection;
        dof.aperture = 8;
        dof.focalDistanceNear = 10;
        dof.focalDistanceFar = 20;
        dof.farPlane = 100;
        dof.filter = 0;
        dof.filterShape = 0;
        dof.filterSides = 6;
    }
    /// The window depth of eye distance z.
    double windowDepth(double z) const
    {
        // The eye looks along −z, so distance z is the coordinate −z, and the perspective divide
        // is by z itself. The result is moved from [−1, 1] to [0, 1]: the near plane 1 lands on 0
        // and the far plane 100 on 1.
        const double clipZ = projection(2, 2) * -z + projection(2, 3);
        return (clipZ / z + 1) / 2;
    }
    // The reference for the tested circles: how far z lies outside the focus range, times aperture
    // over z, limited to the cap. At 5 that is 5 × 8 / 5 = 8, at 40 it is 20 × 8 / 40 = 4, and at
    // 1.2 it is 58.7 before the cap.
    double radius(double window) const
    {
        // Depths this close to 1, from an eye distance of about 99 on, count as background and get
        // no blur, although the formula below would give them a radius.
        if (window > 0.9999)
            return 0;
        const double ndc = 2 * window - 1;
        // z from the inverse of the depth rows.
        const double z = projection(2, 3) / (ndc + projection(2, 2));
        double diff = 0;
        if (z < dof.focalDistanceNear)
            diff = dof.focalDistanceNear - z;
        else if (z > dof.focalDistanceFar)
            diff = std::min(z - dof.focalDistanceFar, double(dof.farPlane - dof.focalDistanceFar));
        return std::min(diff * dof.aperture / z, double(dof.extent.maxRadius));
    }
};

Rasterine::TextureHandle depthTexture(Rasterine::GL& gl, int n, const std::vector<float>& depths)
{
    Rasterine::TextureHandle t = Rasterine::TextureHandle::create(gl, {gle::kTexture2D, n, n, gle::kDepthComponent32});
    t.texImage2D(gl, 0, gle::kDepthComponent, gle::kFloat, depths.data());
    gl.bindTexture(gle::kTexture2D, t.getName());
    // Nearest filtering keeps each depth as given; a blend of two window depths would stand for a
    // distance that neither texel has.
    gl.texParameteri(gle::kTexture2D, gle::kTextureMinFilter, int(gle::kNearest));
    gl.texParameteri(gle::kTexture2D, gle::kTextureMagFilter, int(gle::kNearest));
    gl.texParameteri(gle::kTexture2D, gle::kTextureMaxLevel, 0);
    gl.bindTexture(gle::kTexture2D, 0);
    return t;
}

TEST_F(VxSolidUtilsGL, CirclesOfConfusionFollowDepthOutsideTheFocusRange)
{
    Rasterine::GL gl;
    DofTile tile;
    constexpr int n = DofTile::N;
    struct Case {
        const char* what;
        double window;
    };
    const Case cases[] = {{"in focus at 15", tile.windowDepth(15)},
                          {"near at 5", tile.windowDepth(5)},
                          {"near at 1.2, radius capped", tile.windowDepth(1.2)},
                          {"far at 40", tile.windowDepth(40)},
                          {"far background", 1.0},
                          {"focus edge at 10", tile.windowDepth(10.001)}};
    // The cap is set before any radius is worked out, as both radius() and the tested call read it
    // from dof.
    tile.dof.extent.maxRadius = 20;
    std::vector<float> depths(std::size_t(n * n));
    // The cases repeat over the whole tile, so the first six texels of the bottom row hold one
    // each, and only those are checked below.
    for (int i = 0; i < n * n; ++i)
        depths[std::size_t(i)] = float(cases[std::size_t(i) % std::size(cases)].window);
    const Rasterine::TextureHandle depth = depthTexture(gl, n, depths);
    const Rasterine::TextureHandle circles = VxSolidUtils::circlesOfConfusion(gl, tile.dof, depth.getName(), n, n);
    const std::vector<float> got = readBack(gl, circles);
    EXPECT_NEAR(tile.radius(tile.windowDepth(1.2)), 20, 1e-9) << "the case meant to reach the cap does";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The expected radius starts from the depth already rounded to float, the value the
        // texture was given, since far depths crowd near 1 and react strongly to rounding.
        const double expected = tile.radius(double(depths[i]));
        // The radius is in the red channel. The tolerance is 1e-3 pixels for radii up to 1 and a
        // thousandth of the radius above that.
        EXPECT_NEAR(got[i * 4], expected, 1e-3 * std::max(1.0, expected)) << cases[i].what;
        EXPECT_LE(got[i * 4], 20.0f) << cases[i].what;
    }
    EXPECT_EQ(gl.getError(), 0u);
}

TEST_F(VxSolidUtilsGL, DepthBlurKeepsFocusAndFlatColourAndSpreadsAPointOutOfFocus)
{
    Rasterine::GL gl;
    constexpr int n = DofTile::N;
    struct Case {
        const char* what;
        int filter, shape;
        float sides;
    };
    // The third case asks for an iris of two sides, for which irisSides gives 0, so the blur has
    // to fall back to the separable filter.
    const Case cases[] = {{"separable", 0, 0, 6}, {"six-sided iris", 1, 1, 6}, {"two sides: separable", 1, 1, 2}};
    for (const Case& c : cases) {
        DofTile tile;
        tile.dof.filter = c.filter;
        tile.dof.filterShape = c.shape;
        tile.dof.filterSides = c.sides;
        // Blurs a fresh tile at one depth throughout and returns the texels before and after. The
        // picture is either a single white point in the middle or a flat 0.5, values that the
        // half-float texture holds exactly.
        const auto run = [&](double z, bool point) {
            std::vector<float> texels(std::size_t(n * n * 4), point ? 0.0f : 0.5f);
            if (point)
                for (int k = 0; k < 4; ++k)
                    texels[std::size_t(((n / 2) * n + n / 2) * 4 + k)] = 1.0f;
            Rasterine::TextureHandle colour = Rasterine::TextureHandle::create(gl, {gle::kTexture2D, n, n, gle::kRGBA16F});
            colour.texImage2D(gl, 0, gle::kRGBA, gle::kFloat, texels.data());
            const Rasterine::TextureHandle depth =
                depthTexture(gl, n, std::vector<float>(std::size_t(n * n), float(tile.windowDepth(z))));
            VxSolidUtils::depthBlur(gl, tile.dof, colour.getName(), depth.getName(), n, n);
            return std::pair(texels, readBack(gl, colour));
        };
        {
            // 15 lies within the focus range of 10 to 20, so every radius is 0 and even a single
            // bright point must stay sharp.
            const auto [before, after] = run(15, true);
            for (std::size_t i = 0; i < after.size(); ++i)
                ASSERT_NEAR(after[i], before[i], 1e-3) << c.what << ": in focus, texel " << i / 4;
        }
        {
            // At distance 3 the formula gives 7 × 8 / 3 = 18.7 pixels before the cap. The texels
            // at the border are checked too, so reads that fall outside the picture must not
            // darken it.
            const auto [before, after] = run(3, false);
            for (std::size_t i = 0; i < after.size(); ++i)
                ASSERT_NEAR(after[i], 0.5f, 2e-3) << c.what << ": a flat colour stays flat, texel " << i / 4;
        }
        {
            const auto [before, after] = run(3, true);
            // Four floats a texel: adding 8 moves two pixels to the right, adding 8 × n moves two
            // rows up. Looking both ways shows that the blur works along both axes.
            const std::size_t centre = std::size_t(((n / 2) * n + n / 2) * 4);
            EXPECT_LT(after[centre], 0.5f) << c.what;
            EXPECT_GT(after[centre + 4 * 2], 0.0f) << c.what << ": two pixels to the right";
            EXPECT_GT(after[centre + std::size_t(4 * n * 2)], 0.0f) << c.what << ": two pixels up";
        }
    }
    EXPECT_EQ(gl.getError(), 0u);
}

TEST_F(VxSolidUtilsGL, TheIrisGatherDrawnInBandsIsTheOneDrawAndStopsWhenAsked)
{
    // 2048 x 6 at the largest gather: two bands of three rows. Drawn in bands
    // (a stop test that never stops) the blur is the one draw's, texel for
    // texel; a stop test that answers true at the second band stops it
    // there, answers false and leaves the colour as it was.
    Rasterine::GL gl;
    constexpr int w = 2048, h = 6;
    DofTile tile;
    tile.dof.filter = 1;
    tile.dof.filterShape = 1;
    tile.dof.filterSides = 6;
    tile.dof.extent.maxRadius = 25;
    // The rest of the test relies on there being exactly two bands. If the band size changes, this
    // stops the test here and not at a puzzling count further down.
    ASSERT_EQ(VxSolidUtils::irisGatherBandRows(w, h, tile.dof.extent.maxRadius), 3);
    // The values are sixteenths from 0 to 1, which half floats hold exactly, and they vary with
    // column, row and channel, so a shifted or skipped band would show.
    std::vector<float> texels(std::size_t(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 4; ++k)
                texels[std::size_t(((y * w) + x) * 4 + k)] = float((x * 7 + y * 13 + k * 5) % 17) / 16.0f;
    const auto run = [&](const std::function<bool()>& stop, bool* whole) {
        // Every run makes its own colour and depth textures, because the blur writes its result
        // into the colour texture.
        Rasterine::TextureHandle colour = Rasterine::TextureHandle::create(gl, {gle::kTexture2D, w, h, gle::kRGBA16F});
        colour.texImage2D(gl, 0, gle::kRGBA, gle::kFloat, texels.data());
        Rasterine::TextureHandle depth = Rasterine::TextureHandle::create(
            gl, {gle::kTexture2D, w, h, gle::kDepthComponent32});
        // Distance 1.2 calls for a radius of 58.7, so each pixel gathers at the cap of 25.
        const std::vector<float> depths(std::size_t(w * h), float(tile.windowDepth(1.2)));
        depth.texImage2D(gl, 0, gle::kDepthComponent, gle::kFloat, depths.data());
        gl.bindTexture(gle::kTexture2D, depth.getName());
        gl.texParameteri(gle::kTexture2D, gle::kTextureMinFilter, int(gle::kNearest));
        gl.texParameteri(gle::kTexture2D, gle::kTextureMagFilter, int(gle::kNearest));
        gl.texParameteri(gle::kTexture2D, gle::kTextureMaxLevel, 0);
        gl.bindTexture(gle::kTexture2D, 0);
        *whole = VxSolidUtils::depthBlur(gl, tile.dof, colour.getName(), depth.getName(), w, h, stop);
        return readBack(gl, colour);
    };
    bool whole = false;
    // An empty function means no stop test at all; this run gives the picture that the others are
    // compared with.
    const std::vector<float> once = run({}, &whole);
    EXPECT_TRUE(whole);
    int asked = 0;
    const std::vector<float> banded = run([&] { return ++asked > 99; }, &whole);
    EXPECT_TRUE(whole);
    EXPECT_EQ(asked, 2) << "once a band";
    // Exact equality: splitting the draw must not change a single texel, not even by rounding or
    // along the seam between the bands.
    EXPECT_EQ(banded, once);
    EXPECT_NE(once, texels) << "the blur changes the picture";
    asked = 0;
    // The first question gets false and the second true, so one band has been drawn when the blur
    // stops. The colour must still be the original, which means that finished bands may not reach
    // it before the last one is done.
    const std::vector<float> stopped = run([&] { return ++asked >= 2; }, &whole);
    EXPECT_FALSE(whole);
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(stopped.size(), texels.size());
    for (std::size_t i = 0; i < texels.size(); ++i)
        ASSERT_NEAR(stopped[i], texels[i], 1e-3) << "texel " << i / 4;
    EXPECT_EQ(gl.getError(), 0u);
}

} // namespace solidutilstest
