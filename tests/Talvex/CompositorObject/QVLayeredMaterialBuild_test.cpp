// The layered material's renderer material: which layers append and in what
// order, the layer count they are handed, the placement jitter, and the
// environment the owning style's extrusion properties choose.

#include "../Document/ProjectFileFixture.h"

#include <Talvex/Application/Factories/QVLayeredMaterial_Factory.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialConstructionInfo.h>
#include <Talvex/CompositorObject/QVMaterialLayerBase.h>
#include <Talvex/CompositorObject/QVMaterialStatistics.h>
#include <Talvex/CompositorObject/QVStyle.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/CubeTextureImpl.h>
#include <Vantrix/Shading/DiffuseMaterialLayer.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/VxGradientEnvCache.h>
#include <Vantrix/VxMaterialSamplerInfo.h>

#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelGradient.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qvlayeredmaterialbuild_test {

/// A layer that notes each append (its name and the layer count it was
/// given) and gives the renderer one diffuse layer.
class NotingLayer : public QVMaterialLayerBase {
public:
    // The log is borrowed: it must stay alive for as long as a build may append this layer.
    NotingLayer(const char* name, bool blocks, std::string* log)
        : QVMaterialLayerBase(nullptr, KWString(name), 0), _blocks(blocks), _log(log)
    {
    }
    void appendLayersToLayeredMaterial(LayeredMaterialInfo& info) const override
    {
        *_log += getName().toUTF8() + std::to_string(info.layerCount) + " ";
        info.layeredMaterial->appendLayer(KWPtr<VxMaterialLayer>(new DiffuseMaterialLayer(1)));
    }
    bool blocksMaterialsBelow() const override { return _blocks; }

private:
    bool _blocks;
    std::string* _log;
};

/// A style with extrusion properties, as text styles have.
class SolidStyle : public QVStyle {
public:
    // Both the extrusion properties and their environment folder are switched on, so a material
    // added to this style has an environment unless a test turns something off.
    SolidStyle() : QVStyle(nullptr, KWString("s"), 0)
    {
        _extrusion = new QV3DExtrusionProperties(KWString("3D"), getRootChannel(), 89, 0, 0);
        _extrusion->enable(true, false);
        _extrusion->getEnvironmentFolder().enable(true, false);
    }
    ~SolidStyle() override
    {
        // The materials leave while this is still a SolidStyle. Once the base destructor runs, a
        // virtual call to getQV3DExtrusionProperties no longer reaches the override below.
        while (getNumberOfMaterials() > 0)
            removeMaterialAtIndex(0);
    }
    QV3DExtrusionProperties* getQV3DExtrusionProperties() override { return _extrusion; }
    QVChannel& environment(std::uint32_t id)
    {
        return dynamic_cast<QVChannel&>(*_extrusion->getEnvironmentFolder().getChildWithID(id));
    }

private:
    QV3DExtrusionProperties* _extrusion = nullptr;
};

/// The application bundle's resources folder. Built with append: GCC 12
/// misreads the move of a temporary made from the long literal.
std::string bundleResources()
{
    std::string folder;
    folder.append(PLEXA_TALVEX_BUNDLE_DIR).append("/Resources");
    return folder;
}

// Shared set-up for the builds: the bundle's images, a linear working space and render quality 1.
// GoogleTest creates a new fixture for each test, so changes to params and state end with the
// test, but the resources folder is static state and is therefore set again in the destructor.
class QVLayeredMaterialBuildTest : public doctest::ProjectFileFixture {
protected:
    QVLayeredMaterialBuildTest() : ProjectFileFixture("qvlayeredbuild")
    {
        CubeTextureImpl::setResourcesFolder(bundleResources());
        params.setWorkingColorSpace(KWColorSpaceCache::cgRec709Linear());
        params.setRenderQuality(1);
    }
    ~QVLayeredMaterialBuildTest() override { CubeTextureImpl::setResourcesFolder(""); }

    /// A material whose stack the test fills (without the default layer).
    static QVLayeredMaterial* make()
    {
        // The caller gets a bare pointer and must hand it to exactly one holder: a unique_ptr, or
        // a style through addMaterial. The result is null if the factory makes another type.
        auto* m = dynamic_cast<QVLayeredMaterial*>(QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("m"), 0));
        if (m)
            m->deleteDefaultLayers();
        return m;
    }
    KWPtr<VxLayeredMaterial> build(const QVLayeredMaterial& material)
    {
        // Construction info and statistics are new for each build, while params and state come
        // from the fixture, so a test steers the next build by changing those. The result is null
        // if the material made is not a VxLayeredMaterial.
        QVMaterialConstructionInfo info;
        QVMaterialStatistics statistics;
        KWPtr<VxMaterial> made = material.makeVxMaterial(params, state, info, statistics);
        return KWPtr<VxLayeredMaterial>(dynamic_cast<VxLayeredMaterial*>(made.get()));
    }
    static double value(const VxLayeredMaterial& m, const Tintwork::Uniform& u)
    {
        // Only the first slot is read. A uniform the material lacks gives -1, which none of the
        // expected values equals, so a missing value can't pass for a real one.
        double v[16] = {-1.0};
        return m.get(u, v) ? v[0] : -1.0;
    }
    static bool used(const VxLayeredMaterial& m, const Tintwork::Sampler& s)
    {
        // A sampler without info and one marked unused both answer false; where the difference
        // matters, expectEnvironmentSamplers checks the info and its attributes first.
        const VxMaterialSamplerInfo* info = m.getSamplerInfo(s.get());
        return info && info->attributes.used;
    }
    /// Whether each of the six environment samplers has its attributes set
    /// and is in use: cube maps (four) and gradients (two).
    static void expectEnvironmentSamplers(const VxLayeredMaterial& m, bool cubes, bool gradients)
    {
        const Tintwork::Sampler* cube[] = {&VxLayeredMaterial::textureSpecEnvCubeMap(),
                                           &VxLayeredMaterial::textureSpecEnvCubeMapBlurLow(),
                                           &VxLayeredMaterial::textureSpecEnvCubeMapBlurHigh(),
                                           &VxLayeredMaterial::textureDiffEnvCubeMap()};
        for (const Tintwork::Sampler* s : cube) {
            const VxMaterialSamplerInfo* info = m.getSamplerInfo(s->get());
            // A failed ASSERT leaves only this helper, not the test that called it, so the
            // caller's later lines still run.
            ASSERT_TRUE(info);
            EXPECT_TRUE(info->hasAttributes);
            EXPECT_EQ(info->attributes.used, cubes);
        }
        // The casts give both elements one pointer type; without a common type the loop could not
        // deduce the braced list.
        for (const Tintwork::Sampler* s :
             {static_cast<const Tintwork::Sampler*>(&VxLayeredMaterial::textureSpecEnvGradient()),
              static_cast<const Tintwork::Sampler*>(&VxLayeredMaterial::textureDiffEnvGradient())}) {
            const VxMaterialSamplerInfo* info = m.getSamplerInfo(s->get());
            ASSERT_TRUE(info);
            EXPECT_TRUE(info->hasAttributes);
            EXPECT_EQ(info->attributes.used, gradients);
        }
    }

    QVRenderParams params;
    QVRenderGraphState state;
};

TEST_F(QVLayeredMaterialBuildTest, LayersAppendBottomFirstAboveTheTopmostBlockingLayer)
{
    // Stacks written top first: a name, "b" for a blocking layer, "-" for a
    // disabled one. The log lists the appends (bottom first) with the layer
    // count each was handed.
    struct Case {
        // In {"T", "Mb", "B"} M blocks: it is still drawn itself, first and with count 0, then T
        // with 1, and B is left out. A disabled layer neither counts nor blocks, so {"T", "M-",
        // "B"} gives T the count 1, and "Tb-" lets M and B through.
        std::vector<std::string> stack;
        std::string appends;
    } cases[] = {
        {{"T", "M", "B"}, "B0 M1 T2 "},
        {{"Tb", "M", "B"}, "T0 "},
        {{"Tb-", "M", "B"}, "B0 M1 "},
        {{"T", "Mb", "B"}, "M0 T1 "},
        {{"T", "M-", "B"}, "B0 T1 "},
        {{"T-", "M-", "B-"}, ""},
        {{"T", "Mb", "Bb"}, "M0 T1 "},
    };
    for (const Case& c : cases) {
        std::string log;
        std::unique_ptr<QVLayeredMaterial> material(make());
        for (const std::string& spec : c.stack) {
            // The search is case-sensitive: the name "B" does not make a layer blocking, only a
            // small b does.
            auto* layer = new NotingLayer(spec.substr(0, 1).c_str(), spec.find('b') != std::string::npos, &log);
            // Each appendLayer puts the new layer beneath those already there, which is why the
            // stacks are written top first.
            material->appendLayer(layer);
            if (spec.find('-') != std::string::npos)
                layer->enable(false, false);
        }
        KWPtr<VxLayeredMaterial> made = build(*material);
        EXPECT_EQ(log, c.appends) << c.stack.front() << c.stack.back();
        // Only what the drawn layers append: nothing when none is drawn.
        EXPECT_EQ(made->getLayers().empty(), c.appends.empty()) << c.stack.front() << c.stack.back();
        EXPECT_EQ(made->parts(), 0);
    }
}

TEST_F(QVLayeredMaterialBuildTest, AMaterialWithoutLayersShadesAsANewMaterialDoes)
{
    // A stack emptied (as a file may hold it) gives the renderer what a new
    // material's default substance gives: the same program and values, not
    // a material without layers, which shades transparent.
    std::unique_ptr<QVMaterialBase> fresh(
        QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("new"), 0));
    auto* reference = dynamic_cast<QVLayeredMaterial*>(fresh.get());
    ASSERT_NE(reference, nullptr);
    // The comparison rests on this difference: the new material has its one default layer, while
    // make() below has removed it.
    ASSERT_EQ(reference->getNumberOfLayers(), 1u);
    std::unique_ptr<QVLayeredMaterial> empty(make());
    ASSERT_EQ(empty->getNumberOfLayers(), 0u);

    const KWPtr<VxLayeredMaterial> want = build(*reference);
    const KWPtr<VxLayeredMaterial> got = build(*empty);
    // Without this check, two materials that both came out empty would agree and the test would
    // prove nothing.
    ASSERT_FALSE(want->getLayers().empty());
    EXPECT_EQ(got->getLayers().size(), want->getLayers().size());
    EXPECT_EQ(got->getHash(), want->getHash()) << "the same program";
    // The sizes must match before the loop, which uses one index for both lists; the order of the
    // values is thereby compared too.
    ASSERT_EQ(got->getUniformValues().size(), want->getUniformValues().size());
    for (std::size_t i = 0; i < want->getUniformValues().size(); ++i) {
        const auto& a = got->getUniformValues()[i];
        const auto& b = want->getUniformValues()[i];
        EXPECT_EQ(a.uniform, b.uniform) << i;
        EXPECT_EQ(a.value.repr(), b.value.repr()) << i;
    }
}

TEST_F(QVLayeredMaterialBuildTest, RandomizeSelectionSetsThePlacementJitter)
{
    struct Case {
        // Selection 1 jitters x and y, 2 only z, and 3 all three. It is a choice, not a set of
        // bits: 7 contains the bits of 3 but, like 4, jitters nothing.
        int selection;
        bool x, y, z;
    } cases[] = {{0, false, false, false}, {1, true, true, false}, {2, false, false, true},
                 {3, true, true, true},    {4, false, false, false}, {7, false, false, false}};
    for (const Case& c : cases) {
        std::unique_ptr<QVLayeredMaterial> material(make());
        auto* placement = dynamic_cast<QVChannelFolder*>(
            material->getRootChannel()->getChildWithID(QVLayeredMaterial::kGlobalPlacementFolderID));
        ASSERT_TRUE(placement);
        auto& channel =
            dynamic_cast<QVChannelEnum&>(*placement->getChildWithID(QVLayeredMaterial::kRandomizeSelectionID));
        channel.setValue(kCMTimeZero, static_cast<double>(c.selection));
        KWPtr<VxLayeredMaterial> made = build(*material);
        EXPECT_EQ(made->jitterAxes.x, c.x) << c.selection;
        EXPECT_EQ(made->jitterAxes.y, c.y) << c.selection;
        EXPECT_EQ(made->jitterAxes.z, c.z) << c.selection;
    }
}

TEST_F(QVLayeredMaterialBuildTest, SpecularFaceSizeFollowsTextureScaleAndQuality)
{
    struct Case {
        // The sizes fit a base of 512 for qualities 1 and 3, 256 for 2 and 128 for 0, times the
        // scale, with 128 as the floor: scale 0.5 at quality 2 is 256 * 0.5 = 128, while at
        // quality 0 it would be 64 and stays 128.
        float scale;
        int quality;
        int size;
    } cases[] = {{1.0f, 1, 512}, {1.0f, 3, 512}, {1.0f, 2, 256}, {1.0f, 0, 128}, {0.5f, 1, 256},
                 {0.5f, 2, 128}, {0.25f, 1, 128}, {0.25f, 0, 128}, {0.5f, 0, 128}};
    for (const Case& c : cases)
        EXPECT_EQ(QVLayeredMaterial::specularEnvironmentFaceSize(c.scale, c.quality), c.size)
            << c.scale << " " << c.quality;
}

TEST_F(QVLayeredMaterialBuildTest, ImageEnvironmentsBindTheirSetWithItsNormalization)
{
    struct Case {
        // Sets 4 and 10 carry a normalization of their own, 0.02 and 0.2; the other sets tried
        // here use 1.0.
        int index;
        double normalization;
    } cases[] = {{2, 1.0}, {3, 1.0}, {4, 0.02}, {7, 1.0}, {10, 0.2}};
    for (const Case& c : cases) {
        SolidStyle style;
        QVLayeredMaterial* material = make();
        // The material finds its environment through the style it belongs to, so it must be added
        // before the build.
        style.addMaterial(material);
        style.getQV3DExtrusionProperties()->getEnvironmentMapSelectionChannel().setValue(kCMTimeZero, c.index);
        KWPtr<VxLayeredMaterial> made = build(*material);
        EXPECT_TRUE(made->useEnvironmentMap) << c.index;
        EXPECT_DOUBLE_EQ(value(*made, VxLayeredMaterial::environmentNormalization()), c.normalization) << c.index;
        // Quality is 1.0 because the fixture renders at quality 1; gamma is the contrast divided
        // by 100, and the contrast is left as the style created it.
        EXPECT_DOUBLE_EQ(value(*made, VxLayeredMaterial::environmentQuality()), 1.0);
        EXPECT_DOUBLE_EQ(value(*made, VxLayeredMaterial::environmentGamma()), 1.0);
        expectEnvironmentSamplers(*made, true, false);
        // A second build reuses the material's tokens.
        KWPtr<VxLayeredMaterial> again = build(*material);
        const auto* first = made->getSamplerInfo(VxLayeredMaterial::textureSpecEnvCubeMap().get());
        const auto* second = again->getSamplerInfo(VxLayeredMaterial::textureSpecEnvCubeMap().get());
        EXPECT_TRUE(first->getTextureToken().sameAs(second->getTextureToken()));
    }
}

TEST_F(QVLayeredMaterialBuildTest, RenderQualitySetsTheEnvironmentQuality)
{
    struct Case {
        // Render quality is not a rising scale: 0 gives the lowest environment quality, 0.01, 2
        // gives 0.1, and 1 and 3 both give 1.0.
        int quality;
        double environment;
    } cases[] = {{0, 0.01}, {1, 1.0}, {2, 0.1}, {3, 1.0}};
    for (const Case& c : cases) {
        SolidStyle style;
        QVLayeredMaterial* material = make();
        style.addMaterial(material);
        params.setRenderQuality(c.quality);
        KWPtr<VxLayeredMaterial> made = build(*material);
        EXPECT_DOUBLE_EQ(value(*made, VxLayeredMaterial::environmentQuality()), c.environment) << c.quality;
    }
}

TEST_F(QVLayeredMaterialBuildTest, SaturationAwayFromAHundredSwitchesColorCorrectionOn)
{
    struct Case {
        // Saturation alone decides the correction, and without a tolerance: 100.000001 already
        // switches it on, while a contrast of 50 does not.
        double saturation;
        double contrast;
        bool correction;
    } cases[] = {{100.0, 100.0, false}, {100.0, 50.0, false}, {99.0, 100.0, true}, {100.000001, 100.0, true}};
    for (const Case& c : cases) {
        SolidStyle style;
        QVLayeredMaterial* material = make();
        style.addMaterial(material);
        style.environment(QV3DExtrusionProperties::kEnvironmentSaturationID).setValue(kCMTimeZero, c.saturation);
        style.environment(QV3DExtrusionProperties::kEnvironmentContrastID).setValue(kCMTimeZero, c.contrast);
        KWPtr<VxLayeredMaterial> made = build(*material);
        EXPECT_EQ(made->environmentColorCorrection, c.correction) << c.saturation;
        // Percentages reach the renderer as fractions, and both uniforms are set even when the
        // correction is off: contrast 50 gives a gamma of 0.5, saturation 100 gives 1.0.
        EXPECT_DOUBLE_EQ(value(*made, VxLayeredMaterial::environmentSaturation()), c.saturation / 100.0);
        EXPECT_DOUBLE_EQ(value(*made, VxLayeredMaterial::environmentGamma()), c.contrast / 100.0);
    }
}

TEST_F(QVLayeredMaterialBuildTest, WithoutAnEnvironmentTheSixSamplersAreNotInUse)
{
    // The set "-" is looked for like any other set and has no images.
    enum How { kLightingOff, kFolderOff, kNoStyle, kNoImagesSet, kMissingImages };
    for (How how : {kLightingOff, kFolderOff, kNoStyle, kNoImagesSet, kMissingImages}) {
        SolidStyle style;
        QVLayeredMaterial* material = make();
        // Holds the material only in the kNoStyle case; in the others it goes to the style.
        std::unique_ptr<QVLayeredMaterial> alone;
        if (how == kNoStyle)
            alone.reset(material);
        else
            style.addMaterial(material);
        // Set on each pass, so that lighting switched off for the first case is on again for the
        // rest.
        params.setShowLighting(how != kLightingOff);
        if (how == kFolderOff)
            style.getQV3DExtrusionProperties()->getEnvironmentFolder().enable(false, false);
        QVChannelEnum& selection = style.getQV3DExtrusionProperties()->getEnvironmentMapSelectionChannel();
        if (how == kNoImagesSet)
            selection.setValue(kCMTimeZero, 1.0);
        if (how == kMissingImages)
            CubeTextureImpl::setResourcesFolder(PLEXA_TEST_DATA_DIR "/no-such-folder");
        KWPtr<VxLayeredMaterial> made = build(*material);
        EXPECT_FALSE(made->useEnvironmentMap) << how;
        expectEnvironmentSamplers(*made, false, false);
        EXPECT_FALSE(made->containsUniform(VxLayeredMaterial::environmentIntensity())) << how;
        // The folder outlives the pass, so it is put back here; a later build would otherwise look
        // for its images in the missing folder.
        CubeTextureImpl::setResourcesFolder(bundleResources());
    }
}

TEST_F(QVLayeredMaterialBuildTest, AnIndexOutsideTheSetsLeavesTheEnvironmentOnWithoutTexturesOrValues)
{
    // Both indexes lie past the sets. The result differs from that of a set without images:
    // useEnvironmentMap stays true, yet no sampler is in use and none of the environment values
    // checked below is set.
    for (double index : {11.0, 40.0}) {
        SolidStyle style;
        QVLayeredMaterial* material = make();
        style.addMaterial(material);
        QVChannelEnum& selection = style.getQV3DExtrusionProperties()->getEnvironmentMapSelectionChannel();
        selection.setValue(kCMTimeZero, index);
        // Checked before the build: a channel that limited the index to a valid set would make the
        // rest of the test look at an ordinary environment.
        ASSERT_EQ(selection.getValueAsInt(kCMTimeZero), static_cast<int>(index)) << "the index is kept";
        ASSERT_EQ(style.getQV3DExtrusionProperties()->environmentType(), 2) << index;
        KWPtr<VxLayeredMaterial> made = build(*material);
        EXPECT_TRUE(made->useEnvironmentMap) << index;
        for (const Tintwork::Sampler* s : std::initializer_list<const Tintwork::Sampler*>{
                 &VxLayeredMaterial::textureSpecEnvCubeMap(), &VxLayeredMaterial::textureSpecEnvCubeMapBlurLow(),
                 &VxLayeredMaterial::textureSpecEnvCubeMapBlurHigh(), &VxLayeredMaterial::textureDiffEnvCubeMap(),
                 &VxLayeredMaterial::textureSpecEnvGradient(), &VxLayeredMaterial::textureDiffEnvGradient()})
            EXPECT_FALSE(used(*made, *s)) << index;
        for (const Tintwork::Uniform* u :
             {&VxLayeredMaterial::environmentIntensity(), &VxLayeredMaterial::environmentNormalization(),
              &VxLayeredMaterial::environmentQuality(), &VxLayeredMaterial::environmentGamma()})
            EXPECT_FALSE(made->containsUniform(*u)) << index;
    }
}

TEST_F(QVLayeredMaterialBuildTest, AGradientEnvironmentIsKeyedByItsSamples)
{
    SolidStyle style;
    QVLayeredMaterial* material = make();
    style.addMaterial(material);
    // Selection 0 picks the gradient, so the build uses the colour stops set below instead of an
    // image set.
    style.getQV3DExtrusionProperties()->getEnvironmentMapSelectionChannel().setValue(kCMTimeZero, 0.0);
    auto& gradient = dynamic_cast<QVChannelGradient&>(*style.getQV3DExtrusionProperties()->getEnvironmentFolder().getChildWithID(
        QV3DExtrusionProperties::kEnvironmentGradientID));
    gradient.setColorStops({{0.0, 1.0f, 0.0f, 0.0f}, {1.0, 0.0f, 0.0f, 1.0f}});
    auto token = [](const VxLayeredMaterial& m) {
        return m.getSamplerInfo(VxLayeredMaterial::textureSpecEnvGradient().get())->getTextureToken();
    };
    KWPtr<VxLayeredMaterial> first = build(*material);
    EXPECT_TRUE(first->useEnvironmentMap);
    expectEnvironmentSamplers(*first, false, true);
    // The blurred gradients are not among the six samplers the helper covers, so they are checked
    // on their own.
    EXPECT_TRUE(used(*first, VxLayeredMaterial::textureSpecEnvGradientBlurLow()));
    EXPECT_TRUE(used(*first, VxLayeredMaterial::textureSpecEnvGradientBlurHigh()));
    EXPECT_DOUBLE_EQ(value(*first, VxLayeredMaterial::environmentNormalization()), 1.0);
    // The blurred gradients keep the clamped wrap of their binding; the two
    // kept samplers get their attributes from before the set-up back.
    const auto* low = first->getSamplerInfo(VxLayeredMaterial::textureSpecEnvGradientBlurLow().get());
    EXPECT_EQ(low->attributes.wrapMode, Tintwork::WrapClamp);
    EXPECT_FALSE(low->attributes.triplanar);
    EXPECT_TRUE(low->hasAttributes);

    KWPtr<VxLayeredMaterial> same = build(*material);
    EXPECT_TRUE(token(*first).sameAs(token(*same))) << "one gradient, one set of textures";

    // Only the first stop changes, from red to green; that alone must give a different token.
    gradient.setColorStops({{0.0, 0.0f, 1.0f, 0.0f}, {1.0, 0.0f, 0.0f, 1.0f}});
    KWPtr<VxLayeredMaterial> changed = build(*material);
    EXPECT_FALSE(token(*first).sameAs(token(*changed))) << "other colours, other textures";
}

TEST_F(QVLayeredMaterialBuildTest, BuildsOnFourThreadsWhileTheMainThreadEdits)
{
    SolidStyle style;
    QVLayeredMaterial* material = make();
    style.addMaterial(material);
    std::string log;
    material->appendLayer(new NotingLayer("A", false, &log));
    QVChannel& intensity = style.environment(QV3DExtrusionProperties::kEnvironmentIntensityID);
    std::vector<std::thread> threads;
    // Sized for all four threads beforehand: each writes only its own slot, so the vector never
    // reallocates under them.
    std::vector<KWPtr<VxLayeredMaterial>> made(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Each thread sets its time, t / 30 seconds, on a copy of params, as the four builds
            // would otherwise share one time.
            QVRenderParams own(params);
            own.setTime(CMTimeMake(t, 30));
            QVMaterialConstructionInfo info;
            QVMaterialStatistics statistics;
            KWPtr<VxMaterial> m = material->makeVxMaterial(own, state, info, statistics);
            made[static_cast<std::size_t>(t)] = KWPtr<VxLayeredMaterial>(dynamic_cast<VxLayeredMaterial*>(m.get()));
        });
    // Twenty edits, from 0.50 to 0.69, made while builds may still be running. The test expects
    // each build to come out with its environment on, whichever intensity it saw.
    for (int i = 0; i < 20; ++i)
        intensity.setValue(kCMTimeZero, 0.5 + i * 0.01);
    // All threads are joined before made and log are read; destroying a std::thread that is still
    // joinable would end the program.
    for (std::thread& t : threads)
        t.join();
    for (const KWPtr<VxLayeredMaterial>& m : made) {
        ASSERT_TRUE(m);
        EXPECT_TRUE(m->useEnvironmentMap);
    }
    // One entry per build, each with count 0 because A is the material's sole layer. The entries
    // are alike, so the order in which the threads ran does not show.
    EXPECT_EQ(log, "A0 A0 A0 A0 ");
}

} // namespace qvlayeredmaterialbuild_test
