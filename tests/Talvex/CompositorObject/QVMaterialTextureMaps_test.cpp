// Texture maps of material layers: the placement matrices and their
// inverse, the gradient and noise textures with their sampler settings, the
// insertion below the bump-affected layers and the texture accounting.

#include "../Document/ProjectFileFixture.h"
#include "support/ChannelElementXML.h"

#include <Talvex/Application/Factories/QVLayeredMaterial_Factory.h>
#include <Talvex/Application/Factories/QVMaterialBumpMapLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialDiffuseLayer_Factory.h>
#include <Talvex/Channels/QVChannelGradientWithTransform.h>
#include <Talvex/Channels/QVChannelImageWithTransform.h>
#include <Talvex/CompositorObject/MaterialTextureTransformer.h>
#include <Talvex/Application/Factories/QVChannelMaterialLayerMap_Factory.h>
#include <Talvex/CompositorObject/QVChannelMaterialLayerMap.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapScale.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialBumpMapLayer.h>
#include <Talvex/CompositorObject/QVMaterialConstructionInfo.h>
#include <Talvex/CompositorObject/QVMaterialDiffuseLayer.h>
#include <Talvex/CompositorObject/QVMaterialStatistics.h>
#include <Talvex/CompositorObject/QVMaterialTextureMaps.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/Shading/BumpMaterialLayer.h>
#include <Vantrix/Shading/DiffuseMaterialLayer.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/VxMaterialSamplerInfo.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale.h>
#include <paramlink/QVChannelScope.h>

#include <kernwell/KWSerializer.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>

#include <sstream>

#include <rasterine/Context.h>
#include <rasterine/GL.h>

#include <gtest/gtest.h>

#include <string>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>

namespace qvmaterialtexturemaps_test {

namespace T = MaterialTextureTransformer;

// Only x and y of the four-component result matter to the tests. The matrices under test run from
// layer to texture, so the argument is a point on the layer and the result is the texture
// coordinate found there.
KWVector4<double> apply(const KWMatrix44Tmpl<double>& m, double x, double y)
{
    return m.transform(KWVector2<double>(x, y));
}

/// A placement folder and the channels the texture code reads.
struct Placement {
    // The raw pointers are taken from the folder in the initializer list. This works because
    // members are initialised in declaration order and folder is declared first; moving it below
    // the pointers would read it before it exists.
    Placement()
        : folder(std::make_unique<QVChannelMaterialMapTransform>(nullptr, KWString("t"), 7, 0)),
          source(&folder->getTransformSource()), mode(&folder->getTransformMode()),
          placement(&folder->getPlacement()), offset(&folder->getOffset()), scale(&folder->getScale()),
          rotation(&folder->getRotation()), follow(&folder->getScale().getScaleWithFontSize()),
          basisFont(&folder->getScale().getBasisFontSize()), basisScale(&folder->getScale().getBasisScale())
    {
        // A new folder follows the font size by default, which would bring the font and basis
        // sizes into each matrix. Switching that off lets a test begin with the plain placement
        // and turn following on when it wants it.
        follow->setValue(kCMTimeZero, 0.0);
    }
    // Owns the whole channel tree. The pointers below lead into it, so they are valid just as long
    // as this member holds the same folder.
    std::unique_ptr<QVChannelMaterialMapTransform> folder;
    QVChannelEnum* source;
    QVChannelEnum* mode;
    QVChannelEnum* placement;
    QVChannelPosition* offset;
    QVChannelMaterialMapScale* scale;
    QVChannelRotation3D* rotation;
    QVChannelBool* follow;
    QVChannelDouble* basisFont;
    QVChannelScale* basisScale;

    // Builds the matrix at time zero from the folder's current values, so a test sets channels and
    // calls this again. basis goes in and out: it is overwritten or left alone depending on the
    // folder's mode, and the caller's value shows which happened.
    KWMatrix44Tmpl<double> compose(double fontSize, Tintwork::TextureTransformBasis& basis,
                                   QVLayeredMaterial* material = nullptr)
    {
        // Starts as the identity, so a call that places nothing returns the identity.
        KWMatrix44Tmpl<double> m;
        T::composeTextureTransform(kCMTimeZero, *folder, material, false, nullptr, nullptr, nullptr, -1, fontSize,
                                   false, 1.0f, m, basis);
        return m;
    }
};

TEST(MaterialTextureTransformer, ComposesTheInversePlacementAndFlips)
{
    // A default-made matrix is the identity, which is why it serves as the expected value for a
    // placement that moves, turns and scales nothing.
    const KWMatrix44Tmpl<double> identity = T::composeTextureTransform({0.0, 0.0}, 0.0, {1.0, 1.0});
    EXPECT_TRUE(identity == KWMatrix44Tmpl<double>());

    // The matrix is the inverse of the placement: a texture drawn twice as wide must be read at
    // half the speed, so scales 2 and 4 appear as 0.5 and 0.25 on the diagonal.
    const KWMatrix44Tmpl<double> scaled = T::composeTextureTransform({0.0, 0.0}, 0.0, {2.0, 4.0});
    EXPECT_DOUBLE_EQ(scaled(0, 0), 0.5);
    EXPECT_DOUBLE_EQ(scaled(1, 1), 0.25);

    // The texture placed at (10, 5), a quarter turn, twice as large: that
    // point is the texture's origin and its x axis runs along y.
    const KWMatrix44Tmpl<double> m = T::composeTextureTransform({10.0, 5.0}, std::numbers::pi / 2, {2.0, 2.0});
    EXPECT_NEAR(apply(m, 10.0, 5.0).x, 0.0, 1e-12);
    EXPECT_NEAR(apply(m, 10.0, 5.0).y, 0.0, 1e-12);
    // Traced: (10, 7) minus the offset is (0, 2); undoing the quarter turn gives (2, 0); dividing
    // by the scale 2 gives (1, 0).
    EXPECT_NEAR(apply(m, 10.0, 7.0).x, 1.0, 1e-12);
    EXPECT_NEAR(apply(m, 10.0, 7.0).y, 0.0, 1e-12);

    // Negating the first two columns negates x and y before the matrix is applied. The translation
    // column is untouched, so the flip turns the input around the layer's origin and does not move
    // the offset.
    const KWMatrix44Tmpl<double> flipped = T::composeTextureMatrix(m, kFlipImage);
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(flipped(r, 0), -m(r, 0));
        EXPECT_EQ(flipped(r, 1), -m(r, 1));
        EXPECT_EQ(flipped(r, 2), m(r, 2));
        EXPECT_EQ(flipped(r, 3), m(r, 3));
    }
    // A flip value other than kFlipImage, here 2, hands the matrix back unchanged.
    EXPECT_TRUE(T::composeTextureMatrix(m, static_cast<FlipImage>(2)) == m);
}

TEST(MaterialTextureTransformer, DecomposingReturnsWhatWasComposed)
{
    // A fixed seed gives the same sequence on each run with the same library, so the index printed
    // on failure leads back to the same placement.
    std::mt19937 random(107);
    std::uniform_real_distribution<double> offset(-500.0, 500.0);
    // The range stops short of pi on both sides. At a half turn, pi and -pi describe the same
    // rotation, and the angle that comes back could carry the other sign.
    std::uniform_real_distribution<double> angle(-3.1, 3.1);
    // Scales stay well above zero because composing inverts the placement, and a zero scale has no
    // inverse to take apart again.
    std::uniform_real_distribution<double> scale(0.01, 20.0);
    std::bernoulli_distribution mirror(0.25);
    for (int i = 0; i < 500; ++i) {
        const KWVector2<double> o{offset(random), offset(random)};
        const double a = angle(random);
        // Mirroring is limited to y. A negative x scale equals a half turn combined with a
        // negative y scale, so such a matrix has two valid decompositions and the input could not
        // be expected back.
        const KWVector2<double> s{scale(random), scale(random) * (mirror(random) ? -1.0 : 1.0)};
        KWVector2<double> o2, s2;
        double a2 = 0.0;
        T::decomposeTextureTransform(T::composeTextureTransform(o, a, s), o2, a2, s2);
        // The tolerance grows with the offset but keeps an absolute part, because an offset near
        // zero would otherwise leave almost no room for rounding.
        ASSERT_NEAR(o2.x, o.x, 1e-8 * (1.0 + std::fabs(o.x))) << i;
        ASSERT_NEAR(o2.y, o.y, 1e-8 * (1.0 + std::fabs(o.y))) << i;
        ASSERT_NEAR(a2, a, 1e-10) << i;
        ASSERT_NEAR(s2.x, s.x, 1e-10 * std::fabs(s.x)) << i;
        ASSERT_NEAR(s2.y, s.y, 1e-10 * std::fabs(s.y)) << i;
    }
}

TEST(MaterialTextureTransformer, MapScalesKeepAwayFromZero)
{
    // Magnitudes below 0.001 are raised to 0.001 and keep their sign, so a mirrored map stays
    // mirrored. NaN becomes the positive limit. The limit matters because the matrix divides by
    // the scale: 1 / 0.001 caps the factor at 1000.
    const struct {
        double in, out;
    } cases[] = {{0.0, 0.001},   {-0.0005, -0.001}, {0.0005, 0.001}, {std::numeric_limits<double>::quiet_NaN(), 0.001},
                 {0.001, 0.001}, {-0.001, -0.001},  {3.0, 3.0},      {-2.0, -2.0}};
    for (const auto& c : cases)
        EXPECT_EQ(T::clampMapScale(c.in), c.out) << c.in;
}

TEST(MaterialTextureTransformer, APlacementFolderGivesTheMapMatrix)
{
    Placement p;
    // 5 is a marker that differs from the basis the modes below write, so finding it afterwards
    // proves that the call left the basis alone.
    Tintwork::TextureTransformBasis basis = 5;

    // A shared source without a material: identity, basis as passed.
    p.source->setValue(kCMTimeZero, 1.0);
    // Set while the source is shared, to show that the folder's own offset is ignored then. The
    // same 30 appears as -30 in the matrix once the folder uses its own values.
    p.offset->getX().setValue(kCMTimeZero, 30.0);
    EXPECT_TRUE(p.compose(72.0, basis) == KWMatrix44Tmpl<double>());
    EXPECT_EQ(basis, 5);

    // Its own values; a mode of 2 leaves the basis, 1 takes it over.
    p.source->setValue(kCMTimeZero, 0.0);
    p.mode->setValue(kCMTimeZero, 2.0);
    KWMatrix44Tmpl<double> m = p.compose(72.0, basis);
    EXPECT_EQ(basis, 5);
    EXPECT_DOUBLE_EQ(m(0, 3), -30.0);
    p.mode->setValue(kCMTimeZero, 1.0);
    p.compose(72.0, basis);
    EXPECT_EQ(basis, 1);

    // A zero scale is placed as 0.001.
    p.scale->getX().setValue(kCMTimeZero, 0.0);
    // The clamped scale 0.001 enters the inverse as 1 / 0.001 = 1000.
    EXPECT_DOUBLE_EQ(p.compose(72.0, basis)(0, 0), 1000.0);
    // Back to a unit scale, so that the font-size case below starts from known values.
    p.scale->getX().setValue(kCMTimeZero, 1.0);

    // Following the font size: basis 72, font 144, offset (10, 0) and unit
    // scale place as offset (20, 0) and scale (2, 2).
    p.offset->getX().setValue(kCMTimeZero, 10.0);
    p.follow->setValue(kCMTimeZero, 1.0);
    // The font ratio is 144 / 72 = 2 and multiplies both offset and scale. In the inverse this
    // gives 0.5 on the diagonal and -20 / 2 = -10 as translation.
    m = p.compose(144.0, basis);
    const KWMatrix44Tmpl<double> expected = T::composeTextureTransform({20.0, 0.0}, 0.0, {2.0, 2.0});
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(m(r, c), expected(r, c), 1e-12) << r << c;

    // A basis font size below 1 (a file's 0 or 0.5) follows nothing instead
    // of dividing by zero.
    for (double basisFont : {0.0, 0.5}) {
        p.basisFont->setValue(kCMTimeZero, basisFont);
        m = p.compose(144.0, basis);
        // The diagonal is what tells the two situations apart: with a ratio of 2 it would be 0.5,
        // while the translation is -10 in both, since the offset and the scale grow together.
        EXPECT_DOUBLE_EQ(m(0, 0), 1.0) << basisFont;
        EXPECT_DOUBLE_EQ(m(0, 3), -10.0) << basisFont;
    }
}

TEST(QVMaterialTextureMaps, TheLinearGradientMatrixMapsStartAndEnd)
{
    // Starts as true so that the following check proves the function writes false for this
    // gradient type and does not merely leave the flag untouched.
    bool quarterTurn = true;
    // For type 0 the result runs along u from the start point to the end point. With a length of
    // 100, x = 100 lands on u = 1, and the extrusion depth of 10 plays no part in the result.
    KWMatrix44Tmpl<double> m = QVLinearGradientMatrix(0.0, 0.0, 100.0, 0.0, 0, 10.0, quarterTurn);
    EXPECT_FALSE(quarterTurn);
    EXPECT_NEAR(apply(m, 0.0, 0.0).x, 0.0, 1e-12);
    EXPECT_NEAR(apply(m, 100.0, 0.0).x, 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(m(0, 1), 0.0) << "no rotation";

    // A vertical gradient needs a rotation as well as a scale: (0, 50) must land on u = 1 with v
    // back at 0.
    m = QVLinearGradientMatrix(0.0, 0.0, 0.0, 50.0, 0, 10.0, quarterTurn);
    EXPECT_NEAR(apply(m, 0.0, 50.0).x, 1.0, 1e-12);
    EXPECT_NEAR(apply(m, 0.0, 50.0).y, 0.0, 1e-12);

    // Type 1 follows the extrusion depth instead of the two points, which are both zero here. It
    // maps x = -200 to 0 and x = 0 to 1, that is u = (x + 200) / 200, and reports through the flag
    // that the side texture has to be turned.
    m = QVLinearGradientMatrix(0.0, 0.0, 0.0, 0.0, 1, 200.0, quarterTurn);
    EXPECT_TRUE(quarterTurn);
    EXPECT_NEAR(apply(m, -200.0, 0.0).x, 0.0, 1e-12);
    EXPECT_NEAR(apply(m, 0.0, 0.0).x, 1.0, 1e-12);

    // Start on the end, and an extrusion of depth 0: finite placements.
    for (const KWMatrix44Tmpl<double>& finite : {QVLinearGradientMatrix(5.0, 5.0, 5.0, 5.0, 0, 0.0, quarterTurn),
                                                 QVLinearGradientMatrix(0.0, 0.0, 1.0, 0.0, 1, 0.0, quarterTurn)})
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_TRUE(std::isfinite(finite(r, c))) << r << c;

    // The radius is drawn at its true size up to 512 and capped there. The factor makes up for the
    // cap in the placement: a length of 1024 is drawn with radius 512 and scaled by 512 / 1024 =
    // 0.5.
    EXPECT_DOUBLE_EQ(QVRadialGradientRadius(300.0), 300.0);
    EXPECT_DOUBLE_EQ(QVRadialGradientFactor(300.0), 1.0);
    EXPECT_DOUBLE_EQ(QVRadialGradientRadius(1024.0), 512.0);
    EXPECT_DOUBLE_EQ(QVRadialGradientFactor(1024.0), 0.5);
}

TEST(QVMaterialTextureMaps, TheNoiseTableHoldsItsValues)
{
    // The table is a flat array of 16 rows with 2048 columns of four floats, stored row by row.
    const std::vector<float> table = QVMakeNoiseTable(0.5f);
    ASSERT_EQ(table.size(), 2048u * 16u * 4u);
    // Turns row, column and component into the flat index. For example, row 7, column 3, component
    // 0 is (7 * 2048 + 3) * 4 = 57356.
    auto at = [&](int row, int column, int component) { return table[(row * 2048u + column) * 4u + component]; };
    // The first, a middle and the last row stand for the rest. Components change at different
    // rates along a row: component 0 holds for columns 0 to 2 and differs at column 3, while
    // component 1 has the same value at columns 0 and 63.
    for (int row : {0, 7, 15}) {
        EXPECT_EQ(at(row, 0, 0), at(row, 1, 0));
        EXPECT_EQ(at(row, 0, 0), at(row, 2, 0));
        EXPECT_EQ(at(row, 0, 2), at(row, 2, 2));
        EXPECT_NE(at(row, 0, 0), at(row, 3, 0));
        EXPECT_EQ(at(row, 0, 1), at(row, 63, 1));
        // The last column matches the first in component 1, so the value does not jump where the
        // repeating texture starts over.
        EXPECT_EQ(at(row, 2047, 1), at(row, 0, 1));
        // ASSERT is used inside the long loop so that a wrong table stops at the first bad column
        // and does not print thousands of failures.
        for (int column = 0; column < 2048; ++column) {
            ASSERT_EQ(at(row, column, 3), 0.0f);
            ASSERT_GE(at(row, column, 0), 0.0f);
            ASSERT_LE(at(row, column, 0), 2048.0f);
        }
    }
    // With an amount of 0, component 1 is exactly 1. It is read at column 0 and, through index 4 *
    // 1000 + 1, at column 1000 of the first row. The floats are copied into the vector before the
    // temporary tables are destroyed.
    for (float green : std::vector<float>{QVMakeNoiseTable(0.0f)[1], QVMakeNoiseTable(0.0f)[4 * 1000 + 1]})
        EXPECT_EQ(green, 1.0f);
    // Equal amounts must give equal tables, because the noise texture is shared by all maps that
    // use the same amount.
    EXPECT_EQ(QVMakeNoiseTable(0.5f), table) << "the same in every run";
}

TEST(QVMaterialTextureMaps, ANewLayerGoesBelowTheTopBumpGroup)
{
    // Makes a layer from the two properties that the insertion goes by: the source, which groups
    // layers, and whether the bump affects it.
    auto layer = [](std::intptr_t source, bool affected) {
        KWPtr<VxMaterialLayer> l(new DiffuseMaterialLayer(source));
        l->affectedByBump = affected;
        return l;
    };
    // The group is the topmost run of affected layers with one source, and the new layer goes
    // directly below it. In {1, 2, 3 unaffected}, layer 3 is skipped and the run of source 2
    // starts at index 1. In {2, 1 unaffected, 2}, the lower 2 does not belong to the run, so the
    // index is 2. Without an affected layer the new one goes to the bottom.
    const struct {
        std::vector<std::pair<std::intptr_t, bool>> stack; // bottom first
        std::size_t expected;
    } cases[] = {
        {{}, 0},
        {{{1, false}, {2, false}}, 0},
        {{{1, false}, {2, true}, {2, true}}, 1},
        {{{2, true}, {2, true}}, 0},
        {{{1, true}, {2, true}, {3, false}}, 1},
        {{{2, true}, {1, false}, {2, true}}, 2},
    };
    for (const auto& c : cases) {
        VxLayeredMaterial material;
        for (const auto& [source, affected] : c.stack)
            material.appendLayer(layer(source, affected));
        // Source 99 occurs in none of the stacks, so the new layer cannot be mistaken for a member
        // of a group. It is recognised afterwards by its address.
        KWPtr<VxMaterialLayer> added = layer(99, true);
        QVInsertLayerBelowGroupAffectedByBump(material, added);
        // Must hold before the next line indexes the layers; ASSERT leaves the test if the
        // insertion did not add exactly one.
        ASSERT_EQ(material.getLayers().size(), c.stack.size() + 1);
        EXPECT_EQ(material.getLayers()[c.expected].get(), added.get()) << c.expected;
    }
}

TEST(QVMaterialStatistics, TheDriversFigureIsAskedOfTheCurrentContextAndMesaGivesNone)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context (EGL surfaceless, Mesa): " << why;
    // The context must be current on this thread before anything asks the driver, since OpenGL
    // queries are answered by the current context.
    const Rasterine::ContextPtr context = Rasterine::makeContext();
    ASSERT_TRUE(context && context->makeCurrent()) << "no OpenGL context could be made current";
    Rasterine::GL gl;
    // These are the two extensions through which a driver can state its video memory. Whether one
    // is present decides which result is right, so the test holds on a real graphics card and on a
    // software renderer alike.
    const bool reports = gl.hasExtension("GL_NVX_gpu_memory_info") || gl.hasExtension("GL_ATI_meminfo");
    const int megs = QVMaterialStatistics::systemAvailableMegs();
    if (reports)
        EXPECT_GT(megs, 0);
    else
        EXPECT_EQ(megs, 0) << "llvmpipe reports no video memory";
    QVMaterialStatistics made;
    // A default-made object asks the driver itself and falls back to the configured budget when
    // the answer is 0.
    EXPECT_EQ(made.getAvailableMegs(), reports ? megs : QVMaterialStatistics::kConfiguredBudgetMegs);
    // Releases the context so that later tests start without one. The next test expects a
    // default-made object to take the fallback budget.
    Rasterine::Context::clearCurrent();
}

TEST(QVMaterialStatistics, CountsEachTextureOnceUpToTheBudget)
{
    QVMaterialStatistics fallback;
    EXPECT_EQ(fallback.getAvailableMegs(), QVMaterialStatistics::kConfiguredBudgetMegs)
        << "a driver without a figure takes the configured budget";
    EXPECT_EQ(fallback.getMaxMegs(), 1280);
    EXPECT_TRUE(fallback.isWatchOn());

    // The limit lies a quarter above the figure given: 8 MiB available allow up to 10.
    QVMaterialStatistics s(8); // limit 10 MiB
    s.registerTexture(1, 4u << 20);
    // The same ID again: the texture is counted once, so both the number and the size stay as they
    // were.
    s.registerTexture(1, 4u << 20);
    EXPECT_EQ(s.getNumTextures(), 1);
    EXPECT_EQ(s.getTextureMegs(), 4);
    // The sum is 9 MiB and 1000 bytes. The reported figure drops the fraction, while the next
    // registration is still refused, as it would bring the total to 10 MiB and 1000 bytes.
    s.registerTexture(2, (5u << 20) + 1000);
    EXPECT_EQ(s.getTextureMegs(), 9);
    EXPECT_THROW(s.registerTexture(3, 1u << 20), KWException) << "reaching the limit";

    QVMaterialStatistics maps(8);
    // A map is counted by its side length: 1024 * 1024 texels at 4 bytes are 4 MiB.
    maps.registerMap(1024, 1);
    EXPECT_EQ(maps.getTextureMegs(), 4);
    // 100 * 100 * 4 is 40000 bytes, less than a whole MiB. The size shown therefore stays at 4,
    // although the number of textures rises to 2.
    maps.registerMap(100, 1);
    EXPECT_EQ(maps.getTextureMegs(), 4);
    EXPECT_EQ(maps.getNumTextures(), 2);
    EXPECT_EQ(maps.getMapCount(1024), 1u);
    // Twenty more maps of 4 MiB add 80 to the 4 already there. That is far above the limit of 10,
    // yet nothing is thrown, unlike with registerTexture.
    maps.registerMap(1024, 20);
    EXPECT_EQ(maps.getTextureMegs(), 84) << "maps are not held to the limit";
}

// Builds renderable materials from the document's material objects, so a test can change a
// channel, build again and compare what the layers were given.
class QVMaterialGradientTest : public doctest::ProjectFileFixture {
protected:
    QVMaterialGradientTest() : ProjectFileFixture("qvtexturemaps")
    {
        // Colour space and lighting are fixed here so that they are the same for every build in
        // these tests.
        params.setWorkingColorSpace(KWColorSpaceCache::sRGB());
        params.setShowLighting(false);
    }
    // Renders the material's description for bounds of 200 by 100 and a depth of 20, figures that
    // the expected placements below are computed from. The result is null if another kind of
    // material was made.
    KWPtr<VxLayeredMaterial> build(const QVLayeredMaterial& m)
    {
        QVMaterialConstructionInfo info;
        info.bounds = KWRect<double>(0.0, 0.0, 200.0, 100.0);
        info.extrusionDepth = 20.0;
        // Fresh for each build, so the texture budget used up by one build does not count against
        // the next.
        QVMaterialStatistics statistics;
        KWPtr<VxMaterial> made = m.makeVxMaterial(params, state, info, statistics);
        return KWPtr<VxLayeredMaterial>(dynamic_cast<VxLayeredMaterial*>(made.get()));
    }
    // Shared by all builds of one test. A test that changes the time here has to put it back
    // before it builds anything else.
    QVRenderParams params;
    QVRenderGraphState state;
};

TEST_F(QVMaterialGradientTest, AGradientSelectionBindsItsTexture)
{
    std::unique_ptr<QVLayeredMaterial> m(dynamic_cast<QVLayeredMaterial*>(
        QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("m"), 0)));
    // Removes the layers a new material comes with, so that the one pushed below is the one under
    // test at the top.
    m->deleteDefaultLayers();
    auto* diffuse = new QVMaterialDiffuseLayer(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("D"), 12);
    // The layer is handed over as a raw pointer and not deleted by the test, which keeps using its
    // own pointer while the material m is alive.
    m->pushLayer(diffuse);
    auto& gradient = dynamic_cast<QVChannelGradientWithTransform&>(*diffuse->gradientChannel());
    // A horizontal gradient of length 100. The placement is its inverse, which is where the 0.01
    // checked further down comes from: 1 / 100.
    gradient.getStartChannel().getX().setValue(kCMTimeZero, 0.0);
    gradient.getStartChannel().getY().setValue(kCMTimeZero, 0.0);
    gradient.getEndChannel().getX().setValue(kCMTimeZero, 100.0);
    gradient.getEndChannel().getY().setValue(kCMTimeZero, 0.0);

    // Looks up the layer's uniforms in the material it belongs to and returns the sampler bound to
    // its texture map. The result may be null when nothing was bound, so callers check it first.
    auto textureOf = [&](VxLayeredMaterial& made, const KWPtr<VxMaterialLayer>& layer) {
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&made, layer);
        return made.getSamplerInfo(u.textureMap.get());
    };
    // Layers are kept bottom first, so the last one is the top.
    auto topLayer = [](VxLayeredMaterial& made) { return made.getLayers().back(); };

    // A colour binds nothing.
    KWPtr<VxLayeredMaterial> colour = build(*m);
    const VxMaterialSamplerInfo* none = textureOf(*colour, topLayer(*colour));
    // No sampler at all and a sampler marked as unused both count as nothing bound.
    EXPECT_TRUE(!none || !none->attributes.used);

    // The selection channel chooses what fills the layer: 0 is the colour, 1 the gradient and 2
    // the image.
    dynamic_cast<QVChannel&>(*diffuse->selectionChannel()).setValue(kCMTimeZero, 1.0);
    KWPtr<VxLayeredMaterial> linear = build(*m);
    const VxMaterialSamplerInfo* strip = textureOf(*linear, topLayer(*linear));
    ASSERT_TRUE(strip);
    EXPECT_TRUE(strip->attributes.used);
    EXPECT_FALSE(strip->attributes.triplanar);
    EXPECT_FALSE(strip->attributes.invert);
    EXPECT_FALSE(strip->attributes.rotateSideTexture);
    EXPECT_TRUE(strip->attributes.gradient);
    EXPECT_TRUE(strip->attributes.checkTransparency) << "a diffuse fill asks for the check";
    // Clamping holds the end colours beyond the start and end points; a repeating strip would
    // start the gradient over there.
    EXPECT_EQ(strip->attributes.wrapMode, Tintwork::WrapClamp);
    EXPECT_FALSE(strip->getTextureToken().empty());
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(linear.get(), topLayer(*linear));
    double placement[16] = {};
    ASSERT_TRUE(linear->get(u.textureMapMatrix, placement));
    EXPECT_NEAR(placement[0], 0.01, 1e-12) << "the end at u = 1";
    double rect[4] = {};
    ASSERT_TRUE(linear->get(u.textureMap.textureRect, rect));
    // The strip's rectangle has a width of 1, so u runs from 0 to 1 along it. The radial disc and
    // the noise use rectangles measured in pixels instead.
    EXPECT_EQ(rect[2], 1.0);

    // The same gradient shares its texture; another gradient has its own.
    KWPtr<VxLayeredMaterial> again = build(*m);
    // Tokens identify textures. A second build with unchanged channels must arrive at the same one
    // and not make a new texture.
    EXPECT_TRUE(textureOf(*again, topLayer(*again))->getTextureToken().sameAs(strip->getTextureToken()));

    // An image selection without an image places nothing.
    dynamic_cast<QVChannel&>(*diffuse->selectionChannel()).setValue(kCMTimeZero, 2.0);
    KWPtr<VxLayeredMaterial> image = build(*m);
    const VxMaterialSamplerInfo* unplaced = textureOf(*image, topLayer(*image));
    EXPECT_TRUE(!unplaced || !unplaced->attributes.used);
    dynamic_cast<QVChannel&>(*diffuse->selectionChannel()).setValue(kCMTimeZero, 1.0);

    // Radial: the drawn radius is part of the key.
    gradient.getTypeChannel().setValue(kCMTimeZero, 1.0);
    KWPtr<VxLayeredMaterial> radial = build(*m);
    const VxMaterialSamplerInfo* disc = textureOf(*radial, topLayer(*radial));
    ASSERT_TRUE(disc);
    EXPECT_TRUE(disc->attributes.used);
    EXPECT_FALSE(disc->attributes.gradient);
    EXPECT_TRUE(disc->attributes.mipmap);
    EXPECT_FALSE(disc->attributes.checkTransparency);
    // The disc is drawn in an image 1024 pixels wide, so its centre lies at 512.
    EXPECT_EQ(disc->getPixelTransform()(0, 3), 512.0);
    // Radii 100 and 300 are both below the cap of 512 and use the factor 1, so the placement is
    // the same for both. The drawn radius is what differs, and without it in the key the second
    // build would get the first one's disc.
    gradient.getEndChannel().getX().setValue(kCMTimeZero, 300.0);
    KWPtr<VxLayeredMaterial> wider = build(*m);
    EXPECT_FALSE(textureOf(*wider, topLayer(*wider))->getTextureToken().sameAs(disc->getTextureToken()));
}

// A radial gradient is drawn around the image's centre: the placement puts
// the start at the centre, half the bounds' height up, scaled by 512 / L
// beyond 512; the gradient's transform mode gives the basis.
TEST_F(QVMaterialGradientTest, ARadialGradientsPlacementAndItsSettings)
{
    std::unique_ptr<QVLayeredMaterial> m(dynamic_cast<QVLayeredMaterial*>(
        QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("m"), 0)));
    m->deleteDefaultLayers();
    auto* diffuse = new QVMaterialDiffuseLayer(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("D"), 12);
    m->pushLayer(diffuse);
    dynamic_cast<QVChannel&>(*diffuse->selectionChannel()).setValue(kCMTimeZero, 1.0);
    auto& gradient = dynamic_cast<QVChannelGradientWithTransform&>(*diffuse->gradientChannel());
    gradient.getTypeChannel().setValue(kCMTimeZero, 1.0);
    // The second case traced: the length is 1034 - 10 = 1024, so k = 512 / 1024 = 0.5. Then tx =
    // -10 * 0.5 = -5 and ty = (50 - 20) * 0.5 = 15, where 50 is half the bounds' height. In the
    // first case k is 1 and just the 50 remains.
    struct Case {
        double sx, sy, ex, ey;
        int transformMode;
        double k, tx, ty; // bounds 200 × 100
    } cases[] = {{0.0, 0.0, 100.0, 0.0, 0, 1.0, 0.0, 50.0}, {10.0, 20.0, 1034.0, 20.0, 1, 0.5, -5.0, 15.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ex);
        gradient.getStartChannel().getX().setValue(kCMTimeZero, c.sx);
        gradient.getStartChannel().getY().setValue(kCMTimeZero, c.sy);
        gradient.getEndChannel().getX().setValue(kCMTimeZero, c.ex);
        gradient.getEndChannel().getY().setValue(kCMTimeZero, c.ey);
        gradient.getMapTransformMode().setValue(kCMTimeZero, c.transformMode);
        KWPtr<VxLayeredMaterial> made = build(*m);
        ASSERT_TRUE(made);
        const KWPtr<VxMaterialLayer> top = made->getLayers().back();
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(made.get(), top);
        double placement[16] = {};
        ASSERT_TRUE(made->get(u.textureMapMatrix, placement));
        // Row by row, with the translation in elements 3 and 7.
        const double expected[16] = {c.k, 0, 0, c.tx, 0, c.k, 0, c.ty, 0, 0, 1, 0, 0, 0, 0, 1};
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(placement[i], expected[i], 1e-9) << i;
        double rect[4] = {};
        ASSERT_TRUE(made->get(u.textureMap.textureRect, rect));
        EXPECT_EQ(rect[0], 0.0);
        EXPECT_EQ(rect[1], 0.0);
        // The rectangle is in pixels and covers the whole image, whatever radius is drawn in it.
        EXPECT_EQ(rect[2], 1024.0);
        EXPECT_EQ(rect[3], 1024.0);
        const VxMaterialSamplerInfo* disc = made->getSamplerInfo(u.textureMap.get());
        ASSERT_TRUE(disc);
        EXPECT_EQ(disc->getPixelTransform()(1, 3), 512.0);
        EXPECT_EQ(disc->attributes.wrapMode, Tintwork::WrapClamp);
        EXPECT_FALSE(disc->attributes.triplanar);
        EXPECT_FALSE(disc->attributes.invert);
        EXPECT_FALSE(disc->attributes.rotateSideTexture);
        // The mode set on the gradient's channel arrives unchanged as the basis of the sampler.
        EXPECT_EQ(static_cast<int>(disc->attributes.placementBasis), c.transformMode);
    }
}

// The noise is one texture per amount, 2048 by 16, placed by the matrix it
// is given; its settings follow the placement of the map's own transform,
// or of the other one when the map takes its transform from elsewhere.
TEST(QVMaterialTextureMaps, TheNoiseIsBoundOncePerAmountWithTheSettingsOfItsPlacement)
{
    QVChannelMaterialMapTransform own(KWString("own"), nullptr, 1, 0, 0);
    QVChannelMaterialMapTransform other(KWString("other"), nullptr, 2, 0, 0);
    KWMatrix44Tmpl<double> placement;
    // A value that neither folder contains. Finding it in the uniform later shows that the matrix
    // passed in is used as it is and not composed again from the folders.
    placement(0, 3) = 7.0;
    // Placement 0 gives a triplanar texture with turned sides, 1 triplanar without the turn, and 2
    // neither. A source of 1 makes the other folder decide. The two folders hold different
    // placements in each case, so reading the wrong one fails the test.
    struct Case {
        int ownPlacement, otherPlacement, source;
        bool triplanar, quarterTurn;
    } cases[] = {{0, 2, 0, true, true}, {1, 2, 0, true, false}, {2, 0, 0, false, false},
                 {2, 0, 1, true, true},  {0, 2, 1, false, false}};
    // Kept outside the loop: the token of the first case is the one the later cases, each with a
    // new material, must find again.
    VxTextureStoreToken first;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ownPlacement) + " " + std::to_string(c.otherPlacement) + " " +
                     std::to_string(c.source));
        own.getPlacement().setValue(kCMTimeZero, c.ownPlacement);
        other.getPlacement().setValue(kCMTimeZero, c.otherPlacement);
        own.getTransformSource().setValue(kCMTimeZero, c.source);
        KWPtr<VxLayeredMaterial> material(new VxLayeredMaterial());
        KWPtr<VxMaterialLayer> layer(new DiffuseMaterialLayer(5));
        material->appendLayer(layer);
        // get() hands out the uniforms as const, while the call below is given them for writing,
        // hence the cast. The layer must already be in the material, as its uniforms are looked up
        // there.
        VxMaterialLayerUniform& u = const_cast<VxMaterialLayerUniform&>(*VxMaterialLayerUniform::get(material.get(), layer));
        Add1DNoiseToMaterial(material.get(), &own, &other, 0.25f, u.textureMap, u.textureMapMatrix, placement,
                             static_cast<Tintwork::TextureTransformBasis>(1));
        const VxMaterialSamplerInfo* noise = material->getSamplerInfo(u.textureMap.get());
        ASSERT_TRUE(noise);
        EXPECT_TRUE(noise->attributes.used);
        EXPECT_EQ(noise->attributes.triplanar, c.triplanar);
        EXPECT_EQ(noise->attributes.rotateSideTexture, c.quarterTurn);
        EXPECT_FALSE(noise->attributes.invert);
        // The noise repeats, unlike the gradients, which are clamped at their ends.
        EXPECT_EQ(noise->attributes.wrapMode, Tintwork::WrapRepeat);
        EXPECT_EQ(static_cast<int>(noise->attributes.placementBasis), 1);
        EXPECT_FALSE(noise->attributes.gradient);
        EXPECT_FALSE(noise->attributes.checkTransparency);
        double rect[4] = {};
        ASSERT_TRUE(material->get(u.textureMap.textureRect, rect));
        // One texel per table entry: 2048 columns by 16 rows.
        EXPECT_EQ(rect[2], 2048.0);
        EXPECT_EQ(rect[3], 16.0);
        double matrix[16] = {};
        ASSERT_TRUE(material->get(u.textureMapMatrix, matrix));
        EXPECT_EQ(matrix[3], 7.0) << "the placement given";
        double texture[16] = {};
        ASSERT_TRUE(material->get(u.textureMap.textureMatrix, texture));
        // The texture's own matrix keeps a unit scale and no shift. The placement goes into the
        // separate map matrix, so it is not applied twice.
        EXPECT_EQ(texture[0], 1.0);
        EXPECT_EQ(texture[3], 0.0);
        ASSERT_FALSE(noise->getTextureToken().empty());
        if (first.empty())
            first = noise->getTextureToken();
        EXPECT_TRUE(noise->getTextureToken().sameAs(first)) << "one texture for the amount";
    }
    KWPtr<VxLayeredMaterial> material(new VxLayeredMaterial());
    KWPtr<VxMaterialLayer> layer(new DiffuseMaterialLayer(5));
    material->appendLayer(layer);
    VxMaterialLayerUniform& u = const_cast<VxMaterialLayerUniform&>(*VxMaterialLayerUniform::get(material.get(), layer));
    // Everything but the basis and the amount stays as in the last case. The amount is what the
    // texture depends on, so 0.5 must not find the texture made for 0.25.
    Add1DNoiseToMaterial(material.get(), &own, &other, 0.5f, u.textureMap, u.textureMapMatrix, placement,
                         static_cast<Tintwork::TextureTransformBasis>(0));
    EXPECT_FALSE(material->getSamplerInfo(u.textureMap.get())->getTextureToken().sameAs(first))
        << "another amount, another texture";
}

TEST(QVChannelMaterialMapTransform, ANewFolderAndItsChannels)
{
    QVChannelMaterialMapTransform folder(nullptr, KWString("t"), 7, 0);
    // The IDs in the order in which the children are listed. The order does not follow the
    // numbers, so a child has to be found by its ID and not by its position.
    const std::uint32_t order[] = {3, 2, 4, 8, 5, 6, 7};
    ASSERT_EQ(folder.getNumberOfChildren(), std::size(order));
    for (std::size_t i = 0; i < std::size(order); ++i)
        EXPECT_EQ(folder.getChild(i)->getID(), order[i]) << i;
    EXPECT_TRUE(folder.testFoldFlag(4));
    // The older placement pop-up remains as a child so that older files can be read, but it is
    // neither shown nor written again.
    EXPECT_TRUE(folder.getPlacementDeprecated().testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(folder.getPlacementDeprecated().testFlag(kQVChannelFlagNotSaved));
    EXPECT_DOUBLE_EQ(folder.getScale().getX().getValueAsDouble(kCMTimeZero), 1.0);
    EXPECT_DOUBLE_EQ(folder.getScale().getX().getSliderMin(), 0.01);
    EXPECT_NE(folder.getScale().getScaleWithFontSize().getValueAsDouble(kCMTimeZero), 0.0) << "follows by default";
    EXPECT_DOUBLE_EQ(folder.getScale().getBasisFontSize().getValueAsDouble(kCMTimeZero), 72.0);
    EXPECT_TRUE(folder.getScale().getBasisFontSize().testFlag(kQVChannelFlagHidden));
    EXPECT_DOUBLE_EQ(folder.getFontScaleRatio(), 1.0);
    // Without a material there is nothing to share with, and the value asked for comes back
    // unchanged.
    EXPECT_EQ(folder.willSetSharedTransform(3.5, nullptr), 3.5);

    folder.getTransformSource().setValue(kCMTimeZero, 1.0);
    // Brings the hidden flags in line with the source just set. With a shared transform the
    // folder's own placement values have no effect, so they are hidden.
    folder.updateLocalTransformChannelsVisibility();
    int hidden = 0;
    for (QVChannelBase* child : folder.getChildren())
        hidden += child->testFlag(kQVChannelFlagHiddenForNow) ? 1 : 0;
    EXPECT_EQ(hidden, 5);
    // The source itself must stay visible, or there would be no control left for switching back to
    // the folder's own values.
    EXPECT_FALSE(folder.getTransformSource().testFlag(kQVChannelFlagHiddenForNow));
    folder.getTransformSource().setValue(kCMTimeZero, 0.0);
    folder.updateLocalTransformChannelsVisibility();
    for (QVChannelBase* child : folder.getChildren())
        EXPECT_FALSE(child->testFlag(kQVChannelFlagHiddenForNow));

    folder.setCurrentTransformValuesAsDefault();
    EXPECT_TRUE(folder.testFlag(kQVChannelFlagAlwaysSave));
    EXPECT_TRUE(folder.getScale().getBasisScale().getX().testFlag(kQVChannelFlagAlwaysSave)) << "at any depth";

    // A copy keeps the values and the ratio.
    folder.getOffset().getX().setValue(kCMTimeZero, 4.0);
    // The ratio is formed with the old basis, 144 / 72 = 2, before 144 replaces it as the new
    // basis. The order matters: with the new basis the ratio would be 1.
    folder.willSetScaleWithFontSize(kCMTimeZero, true, 144.0);
    QVChannelMaterialMapTransform copy(folder, nullptr);
    EXPECT_DOUBLE_EQ(copy.getOffset().getX().getValueAsDouble(kCMTimeZero), 4.0);
    EXPECT_DOUBLE_EQ(copy.getFontScaleRatio(), 2.0);
    EXPECT_DOUBLE_EQ(copy.getScale().getBasisFontSize().getValueAsDouble(kCMTimeZero), 144.0);
    EXPECT_EQ(copy.getNumberOfChildren(), folder.getNumberOfChildren());
}

// Taking the current placement as the defaults takes its values, down the
// tree: a reset afterwards keeps them.
TEST(QVChannelMaterialMapTransform, TheCurrentValuesBecomeTheDefaultsAndAlwaysSaved)
{
    QVChannelMaterialMapTransform folder(nullptr, KWString("t"), 7, 0);
    folder.getTransformMode().setValue(kCMTimeZero, 1.0);
    folder.getScale().getX().setValue(kCMTimeZero, 2.5);
    // Confirms that the values were taken before they become the defaults; otherwise the reset at
    // the end would prove nothing.
    ASSERT_EQ(folder.getTransformMode().getValueAsInt(kCMTimeZero), 1);
    folder.setCurrentTransformValuesAsDefault();
    EXPECT_TRUE(folder.testFlag(kQVChannelFlagAlwaysSave));
    EXPECT_TRUE(folder.getScale().getX().testFlag(kQVChannelFlagAlwaysSave)) << "at any depth";
    // Moves both channels away from the new defaults. A reset that still went back to the factory
    // values would give a scale of 1 and not 2.5.
    folder.getTransformMode().setValue(kCMTimeZero, 0.0);
    folder.getScale().getX().setValue(kCMTimeZero, 4.0);
    folder.resetToDefault();
    EXPECT_EQ(folder.getTransformMode().getValueAsInt(kCMTimeZero), 1);
    EXPECT_DOUBLE_EQ(folder.getScale().getX().getValueAsDouble(kCMTimeZero), 2.5) << "a channel inside a folder too";
}

TEST(QVChannelMaterialMapTransform, SwitchingFontFollowingKeepsTheVisibleSize)
{
    Placement p;
    p.scale->getX().setValue(kCMTimeZero, 2.0);
    p.scale->getY().setValue(kCMTimeZero, 3.0);
    p.offset->getX().setValue(kCMTimeZero, 10.0);

    // Called before the follow channel changes, as the conversion needs the values from before the
    // switch. Turning it on moves the scale (2, 3) into the basis scale, sets the scale itself to
    // 1 and notes the font size as the basis.
    p.folder->willSetScaleWithFontSize(kCMTimeZero, true, 72.0);
    p.follow->setValue(kCMTimeZero, 1.0);
    EXPECT_DOUBLE_EQ(p.basisScale->getX().getValueAsDouble(kCMTimeZero), 2.0);
    EXPECT_DOUBLE_EQ(p.basisScale->getY().getValueAsDouble(kCMTimeZero), 3.0);
    EXPECT_DOUBLE_EQ(p.scale->getX().getValueAsDouble(kCMTimeZero), 1.0);
    EXPECT_DOUBLE_EQ(p.scale->getY().getValueAsDouble(kCMTimeZero), 1.0);
    EXPECT_DOUBLE_EQ(p.basisFont->getValueAsDouble(kCMTimeZero), 72.0);
    // The preview is the product of scale and basis scale, 1 * 2, so the map looks as large as
    // before the switch.
    EXPECT_DOUBLE_EQ(p.folder->getPreviewScale(kCMTimeZero).x, 2.0);

    // Off again after the font doubled: scale × basis × 2, offset × 2.
    p.folder->willSetScaleWithFontSize(kCMTimeZero, false, 144.0);
    p.follow->setValue(kCMTimeZero, 0.0);
    EXPECT_DOUBLE_EQ(p.scale->getX().getValueAsDouble(kCMTimeZero), 4.0);
    EXPECT_DOUBLE_EQ(p.scale->getY().getValueAsDouble(kCMTimeZero), 6.0);
    EXPECT_DOUBLE_EQ(p.offset->getX().getValueAsDouble(kCMTimeZero), 20.0);

    // A basis with a fraction is truncated; one below 1 gives ratio 1.
    p.basisFont->setValue(kCMTimeZero, 72.9);
    p.folder->willSetScaleWithFontSize(kCMTimeZero, false, 144.0);
    EXPECT_DOUBLE_EQ(p.folder->getFontScaleRatio(), 2.0);
    p.basisFont->setValue(kCMTimeZero, 0.0);
    p.folder->willSetScaleWithFontSize(kCMTimeZero, false, 144.0);
    EXPECT_DOUBLE_EQ(p.folder->getFontScaleRatio(), 1.0);
}

TEST(QVChannelMaterialLayerMap, ANewMapAndItsOffsetBinding)
{
    QVChannelMaterialLayerMap map(QVChannelMaterialLayerMap_Factory::getInstance(), KWString("Map"), 108);
    EXPECT_EQ(map.getBumpType().getValueAsInt(kCMTimeZero), 0);
    EXPECT_TRUE(map.getBumpType().testFlag(kQVChannelFlagHidden));
    EXPECT_FALSE(map.getInvert().getValueAsDouble(kCMTimeZero) != 0.0);
    EXPECT_TRUE(map.getInvert().testFlag(kQVChannelFlagHidden));
    EXPECT_EQ(map.getWrapAround().getValueAsInt(kCMTimeZero), 0);
    EXPECT_DOUBLE_EQ(map.getWhiteLevel().getValueAsDouble(kCMTimeZero), 1.0);
    EXPECT_DOUBLE_EQ(map.getBlackLevel().getValueAsDouble(kCMTimeZero), 0.0);
    EXPECT_DOUBLE_EQ(map.getWhiteLevel().getSliderMax(), 1.0);
    EXPECT_DOUBLE_EQ(map.getFrameChannel().getSliderMax(), 100.0);
    EXPECT_FALSE(map.getFrameChannel().isKeyframable());
    // The qualified call reaches the offset of the base class. It is hidden because the image is
    // bound to the offset of the map's transform folder, as the next check shows.
    EXPECT_TRUE(map.QVChannelImageWithOptions::getOffset()->testFlag(kQVChannelFlagHidden));
    EXPECT_EQ(map.getImage().getOffsetChannel(), &map.getTransform().getOffset()) << "its own placement";
    for (std::uint32_t id : {12u, 7u, 8u, 9u, 10u, 11u})
        EXPECT_NE(map.getChildWithID(id), nullptr) << id;

    // The argument works the other way round from the bump type below: true hides both level
    // channels and false shows them, while setEnableBumpType(true) shows its channel.
    map.setEnableWhiteBlackLevels(true);
    EXPECT_TRUE(map.getWhiteLevel().testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(map.getBlackLevel().testFlag(kQVChannelFlagHidden));
    map.setEnableWhiteBlackLevels(false);
    EXPECT_FALSE(map.getBlackLevel().testFlag(kQVChannelFlagHidden));
    map.setEnableBumpType(true);
    EXPECT_FALSE(map.getBumpType().testFlag(kQVChannelFlagHidden));

    // Without a material the map always follows its own placement.
    map.willSetSharedTransform(1.0, nullptr);
    EXPECT_EQ(map.getImage().getOffsetChannel(), &map.getTransform().getOffset());

    // A copy keeps the values and binds to its own placement.
    map.getInvert().setValue(kCMTimeZero, 1.0);
    map.getTransform().getOffset().getX().setValue(kCMTimeZero, 9.0);
    std::unique_ptr<QVChannelBase> cloned(map.clone());
    auto& copy = dynamic_cast<QVChannelMaterialLayerMap&>(*cloned);
    EXPECT_NE(copy.getInvert().getValueAsDouble(kCMTimeZero), 0.0);
    EXPECT_DOUBLE_EQ(copy.getTransform().getOffset().getX().getValueAsDouble(kCMTimeZero), 9.0);
    // The image must point into the copy's own folder. If it still pointed into the original,
    // moving one map would move the other, and the pointer would outlive the original.
    EXPECT_EQ(copy.getImage().getOffsetChannel(), &copy.getTransform().getOffset());
    EXPECT_EQ(GetLayeredMaterial(&copy), nullptr);
}

TEST_F(QVMaterialGradientTest, ABumpMapLayerAppendsItsRelief)
{
    std::unique_ptr<QVLayeredMaterial> m(dynamic_cast<QVLayeredMaterial*>(
        QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("m"), 0)));
    m->deleteDefaultLayers();
    auto* bump = new QVMaterialBumpMapLayer(QVMaterialBumpMapLayer_Factory::getInstance(), KWString("Bump"), 13);
    m->pushLayer(bump);
    auto& gain = dynamic_cast<QVChannel&>(*bump->bumpMapDiffuseGainChannel());
    EXPECT_DOUBLE_EQ(gain.getValueAsDouble(kCMTimeZero), 1.0);
    EXPECT_DOUBLE_EQ(gain.getMax(), 1000000.0);
    EXPECT_EQ(dynamic_cast<QVChannel&>(*bump->bumpMapOperatorChannel()).getValueAsInt(kCMTimeZero), 0);
    QVChannelMaterialLayerMap* map = bump->bumpMapImageChannel();
    ASSERT_TRUE(map);
    EXPECT_EQ(map->getWrapMode().getValueAsInt(kCMTimeZero), 1);
    EXPECT_EQ(map->getParameterCtlrClassName(), "QVMaterialTextureTransformsController");
    EXPECT_EQ(map->getFoldFlags() & 0xFu, 0u);
    EXPECT_FALSE(map->getInvert().testFlag(kQVChannelFlagHidden)) << "the invert option shows";
    EXPECT_FALSE(map->getBumpType().testFlag(kQVChannelFlagHidden));
    // The layer hands out the map's own channel and no second one, so a change through either is
    // seen by both.
    EXPECT_EQ(bump->bumpMapTypePopupChannel(), &map->getBumpType());
    EXPECT_TRUE(bump->imageDeprecatedChannel()->testFlag(kQVChannelFlagHidden));
    std::vector<std::uint32_t> ids;
    bump->getImageNodeIDs(ids);
    EXPECT_EQ(ids.size(), 2u);

    // Pairs each operator value with a test for the class it must produce: 0 adds, 1 replaces and
    // 2 multiplies. The lambdas capture nothing, which lets them be stored as plain function
    // pointers.
    const struct {
        double op;
        bool (*is)(VxMaterialLayerOperator*);
    } operators[] = {
        {0.0, [](VxMaterialLayerOperator* o) { return dynamic_cast<BumpMaterialLayer::Add*>(o) != nullptr; }},
        {1.0, [](VxMaterialLayerOperator* o) { return dynamic_cast<BumpMaterialLayer::Replace*>(o) != nullptr; }},
        {2.0, [](VxMaterialLayerOperator* o) { return dynamic_cast<BumpMaterialLayer::Multiply*>(o) != nullptr; }},
    };
    // Differs from the default of 1, so the uniform read below proves that the channel's value
    // reached the material.
    gain.setValue(kCMTimeZero, 2.5);
    for (const auto& c : operators) {
        dynamic_cast<QVChannel&>(*bump->bumpMapOperatorChannel()).setValue(kCMTimeZero, c.op);
        KWPtr<VxLayeredMaterial> made = build(*m);
        auto* layer = dynamic_cast<BumpMaterialLayer*>(made->getLayers().back().get());
        ASSERT_TRUE(layer) << c.op;
        EXPECT_TRUE(c.is(layer->blendOperator.get())) << c.op;
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(made.get(), made->getLayers().back());
        double g = 0.0;
        ASSERT_TRUE(made->get(u.bumpMapGain, &g));
        EXPECT_DOUBLE_EQ(g, 2.5);
        const VxMaterialSamplerInfo* sampler = made->getSamplerInfo(u.bumpMap.get());
        ASSERT_TRUE(sampler);
        // The bump kind is set on the sampler even though there is no image, so the sampler exists
        // here but is marked as unused.
        EXPECT_EQ(sampler->attributes.bumpKind, 1);
        EXPECT_FALSE(sampler->attributes.used) << "no image: nothing placed";
    }

    // The operator is read at the render's time: a key of Multiply at 2 s
    // over Add at 0 gives Multiply for a render at 2 s, Add for one at 0.
    {
        // CMTimeMake(2, 1) is 2 / 1, two seconds. If the operator were read at time zero
        // regardless of the render's time, both builds would give Add and the first check would
        // fail.
        auto& op = dynamic_cast<QVChannel&>(*bump->bumpMapOperatorChannel());
        op.getCurve()->setKeyframe(kCMTimeZero, 0.0);
        op.getCurve()->setKeyframe(CMTimeMake(2, 1), 2.0);
        const CMTime kept = params.getTime();
        params.setTime(CMTimeMake(2, 1));
        KWPtr<VxLayeredMaterial> later = build(*m);
        params.setTime(kCMTimeZero);
        KWPtr<VxLayeredMaterial> first = build(*m);
        // The parameters belong to the fixture, so the earlier time is put back before anything
        // else is built with them.
        params.setTime(kept);
        ASSERT_TRUE(later && first);
        EXPECT_TRUE(dynamic_cast<BumpMaterialLayer::Multiply*>(
            dynamic_cast<BumpMaterialLayer&>(*later->getLayers().back()).blendOperator.get()))
            << "read at the render's time";
        EXPECT_TRUE(dynamic_cast<BumpMaterialLayer::Add*>(
            dynamic_cast<BumpMaterialLayer&>(*first->getLayers().back()).blendOperator.get()));
        // Removes the keys so that the channel is no longer animated for the rest of the test.
        op.getCurve()->deleteAllKeyframes();
    }

    std::unique_ptr<QVChannelBase> copied(bump->clone());
    auto& copy = dynamic_cast<QVMaterialBumpMapLayer&>(*copied);
    EXPECT_DOUBLE_EQ(dynamic_cast<QVChannel&>(*copy.bumpMapDiffuseGainChannel()).getValueAsDouble(kCMTimeZero), 2.5);
    // The clone has its own map, so changing the copy's image does not touch the original layer.
    EXPECT_NE(copy.bumpMapImageChannel(), map);

    QVMaterialLayerBase::LayeredMaterialInfo none;
    // An info that was not filled in is refused with an exception before anything is placed.
    EXPECT_THROW(AddBumpTextureToMaterial(none, bump, 0, KWMatrix44Tmpl<double>(), 0, kCheckTransNone, 1.0),
                 KWNullPointerException);
}

namespace {

// Gives the folder as the XML text a project file would hold, so that a test can read it into a
// fresh folder.
std::string writtenTransform(QVChannelMaterialMapTransform& folder)
{
    return plexa::test::writtenChannelElement(folder);
}

} // namespace

TEST(QVChannelMaterialMapTransform, AnOlderFilesVisiblePlacementMovesToTheCurrentOne)
{
    // Maps the older pop-up's value to the current placement: 0 and 1 change places, and 2 and 5
    // both become 2.
    struct Case {
        double old;
        double placement;
    } cases[] = {{0, 1}, {1, 0}, {5, 2}, {2, 2}};
    for (const Case& c : cases) {
        QVChannelMaterialMapTransform written(nullptr, KWString("t"), 7, 0);
        // As an older version wrote it: the ID 4 pop-up saved and shown.
        written.getPlacementDeprecated().resetFlag(kQVChannelFlagHidden | kQVChannelFlagNotSaved);
        written.getPlacementDeprecated().setValue(kCMTimeZero, c.old);
        // Written as 2 so that the results 1 and 0 for the first two cases can only have come from
        // the older pop-up and not from the stored placement.
        written.getPlacement().setValue(kCMTimeZero, 2.0);
        const std::string xml = writtenTransform(written);

        QVChannelMaterialMapTransform read(nullptr, KWString("t"), 7, 0);
        ASSERT_TRUE(plexa::test::readChannelElement(xml, read)) << c.old;
        EXPECT_DOUBLE_EQ(read.getPlacement().getValueAsDouble(kCMTimeZero), c.placement) << c.old;
        // Reading puts both flags back. The value has been moved by then, so the pop-up stays out
        // of the next save and cannot override the placement when that file is read.
        EXPECT_TRUE(read.getPlacementDeprecated().testFlag(kQVChannelFlagHidden)) << c.old;
        EXPECT_TRUE(read.getPlacementDeprecated().testFlag(kQVChannelFlagNotSaved)) << c.old;
    }
    // A current file keeps its placement and does not save the older pop-up.
    QVChannelMaterialMapTransform current(nullptr, KWString("t"), 7, 0);
    current.getPlacement().setValue(kCMTimeZero, 2.0);
    const std::string xml = writtenTransform(current);
    QVChannelMaterialMapTransform read(nullptr, KWString("t"), 7, 0);
    ASSERT_TRUE(plexa::test::readChannelElement(xml, read));
    EXPECT_DOUBLE_EQ(read.getPlacement().getValueAsDouble(kCMTimeZero), 2.0);
}

} // namespace qvmaterialtexturemaps_test
