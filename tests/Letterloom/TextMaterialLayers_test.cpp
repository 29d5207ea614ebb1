// The simple material layers on 3D text (samples/materials/layers.plxn):
// "Aa" four times, extruded 20 deep without bevels and seen head on, each
// with a material of one kind (top left flat, top right diffuse, bottom left
// a diffuse layer under an emissive one, bottom right Fresnel), lit by one
// directional light of intensity 0.5 shining along -z, the styles'
// environment off. Made here through the model so that it can be made again
// (PLEXA_UPDATE_SAMPLES=1 writes it into samples/materials).
//
// Before the golden is looked at, the front faces (the colour most of each
// glyph's pixels show) are held to references worked out here without the
// renderer: the flat face is its colour, converted to sRGB; the diffuse face
// is colour × brightness × light intensity × N·L (1 head on) in linear light;
// the emissive face is the diffuse face with the emission added in linear
// light. Then frame 0 by `plexa render` on GL and on the processor against
// each other and against the golden (tests/data/Letterloom/materials-layers-0.png,
// PLEXA_UPDATE_GOLDEN=1 writes it from the GL render): each channel within
// 3/255, at most 0.5 % of the pixels beyond 2/255.

#include "TextLayerFixture.h"
#include "TextReferenceSupport.h"
#include "support/GoldenUpdate.h"

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/Factories/QVMaterialDiffuseLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialEmissiveLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFlatLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFresnelLayer_Factory.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVMaterialDiffuseLayer.h>
#include <Talvex/CompositorObject/QVMaterialEmissiveLayer.h>
#include <Talvex/CompositorObject/QVMaterialFlatLayer.h>
#include <Talvex/CompositorObject/QVMaterialFresnelLayer.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace textmateriallayers_test {

using namespace textreference;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr float kGrey = 0.25f;
constexpr double kSize = 110.0;
constexpr double kLight = 0.5;
constexpr double kBrightness = 0.8;
constexpr std::array<double, 3> kFlat{0.9, 0.3, 0.1};
constexpr std::array<double, 3> kDiffuse{0.2, 0.6, 0.9};
constexpr std::array<double, 3> kEmission{0.3, 0.15, 0.0};
constexpr std::array<double, 3> kFresnel{1.0, 0.9, 0.3};

enum Kind { kFlatKind, kDiffuseKind, kEmissiveKind, kFresnelKind };
// Where each kind's text stands (its layer position) and the quarter of the
// frame it shows in.
constexpr double kX[] = {-260.0, 40.0, -260.0, 40.0};
constexpr double kY[] = {120.0, 120.0, -50.0, -50.0};

KWColor srgb(const std::array<double, 3>& c)
{
    return KWColor(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]), 1.0f,
                   KWColorSpaceCache::sRGB());
}

class TextMaterialLayersTest : public txtest::TextLayerFixture {
protected:
    static std::string samplePath() { return repoPath("samples/materials/layers.plxn"); }
    static std::string goldenPath() { return repoPath("tests/data/Letterloom/materials-layers-0.png"); }

    static void setMaterial(TXTextStyle& style, Kind kind)
    {
        auto* material = dynamic_cast<QVLayeredMaterial*>(style.getMaterials().front());
        ASSERT_NE(material, nullptr);
        while (material->getNumberOfLayers() > 0)
            material->deleteLayer(0);
        auto diffuse = [&] {
            auto* layer = new QVMaterialDiffuseLayer(QVMaterialDiffuseLayer_Factory::getInstance(),
                                                     KWString("Diffuse"), QVChannelBase::nextID());
            dynamic_cast<QVChannelColorNoAlpha&>(*layer->colorChannel()).setColor(kCMTimeZero, srgb(kDiffuse));
            auto& brightness = dynamic_cast<QVChannelFolder&>(*layer->brightnessChannel());
            dynamic_cast<QVChannel&>(*brightness.getChild(0)).setValue(kCMTimeZero, kBrightness);
            material->appendLayer(layer);
        };
        switch (kind) {
        case kFlatKind: {
            auto* layer = new QVMaterialFlatLayer(QVMaterialFlatLayer_Factory::getInstance(), KWString("Flat"),
                                                  QVChannelBase::nextID());
            dynamic_cast<QVChannelColorNoAlpha&>(*layer->colorChannel()).setColor(kCMTimeZero, srgb(kFlat));
            material->appendLayer(layer);
            break;
        }
        case kDiffuseKind:
            diffuse();
            break;
        case kEmissiveKind: {
            diffuse();
            auto* layer = new QVMaterialEmissiveLayer(QVMaterialEmissiveLayer_Factory::getInstance(), KWString(),
                                                      QVChannelBase::nextID());
            layer->colorChannel().setColor(kCMTimeZero, srgb(kEmission));
            material->pushLayer(layer);
            break;
        }
        case kFresnelKind: {
            auto* layer = new QVMaterialFresnelLayer(QVMaterialFresnelLayer_Factory::getInstance(), KWString("Rim"),
                                                     QVChannelBase::nextID());
            dynamic_cast<QVChannelColorNoAlpha&>(*layer->colorChannel()).setColor(kCMTimeZero, srgb(kFresnel));
            material->appendLayer(layer);
            break;
        }
        }
    }

    std::string make()
    {
        QVDocument& document = currentDocument();
        QVScene* scene = document.getScene();
        setFrame(*scene, kWidth, kHeight, kGrey, kGrey, kGrey);
        scene->getSettings().setFrameRate(24, false);
        const KWTimeRange span(kCMTimeZero, CMTimeMake(1, 1));
        scene->setTimeRange(span);
        scene->setPlayRange(span);
        // The last file imported is the first text layer: imported from the
        // Fresnel text back to the flat one, each text layer is named for the
        // material it is given below.
        importInto(document, {writeFile("fresnel.txt", "Aa"), writeFile("emissive.txt", "Aa"),
                              writeFile("diffuse.txt", "Aa"), writeFile("flat.txt", "Aa")});
        const std::vector<TXTextInput*> layers = textLayers(document);
        EXPECT_EQ(layers.size(), 4u);
        const char* const names[] = {"flat.txt", "diffuse.txt", "emissive.txt", "fresnel.txt"};
        for (std::size_t i = 0; i < layers.size() && i < 4; ++i)
            EXPECT_EQ(layers[i]->getName().toUTF8(), names[i]);
        for (std::size_t i = 0; i < layers.size() && i < 4; ++i) {
            TXTextInput& layer = *layers[i];
            if (auto* group = dynamic_cast<QVGroup*>(layer.getParent()))
                group->setDimensionType(QVGroup::kDimension3D, false);
            const std::shared_ptr<TXTextStyle> style = layer.getStyleList().front();
            style->setFont(KWString("NimbusSans-Bold"));
            style->setSize(kSize);
            layer.didToggleIs3D(true, true);
            QV3DExtrusionProperties& extrusion = style->getExtrusionProperties();
            extrusion.getDepthChannel().setInitialValue(20.0);
            extrusion.getFrontProfileChannel().setInitialValue(0);
            extrusion.getBackProfileChannel().setInitialValue(0);
            extrusion.getLightingStyleChannel().setInitialValue(0);
            extrusion.getEnvironmentFolder().enable(false, false);
            layer.getPositionChannel().getX().setInitialValue(kX[i]);
            layer.getPositionChannel().getY().setInitialValue(kY[i]);
            setMaterial(*style, static_cast<Kind>(i));
        }
        QVLight* light = QVLight::create(KWString("Key"), 0);
        EXPECT_NE(light, nullptr);
        if (!light)
            return std::string();
        scene->addRootNodeBefore(light, nullptr);
        light->setTimeExtent(span);
        light->getTypeChannel().setInitialValue(QVLight::kDirectional);
        light->getIntensityChannel().setInitialValue(kLight);
        light->getPositionChannel().getZ().setInitialValue(700.0);
        return save(read(save(document)));
    }

    Picture render(const std::string& sample, bool cpu, std::string* errors)
    {
        const std::string pattern = _folder + "/layers" + (cpu ? "-cpu" : "-gl") + ".%04d.png";
        const std::string command = std::string("'") + PLEXA_PROGRAM + "' render '" + sample +
                                    "' --frames 0-0 --overwrite --quality normal" + (cpu ? " --cpu" : " --gl") + " -o '" +
                                    pattern + "'";
        EXPECT_EQ(run(command, errors), 0) << command << "\n" << *errors;
        return readPicture(_folder + "/layers" + (cpu ? "-cpu" : "-gl") + ".0000.png");
    }
};

/// The colour most pixels of a kind's quarter show that are not the ground.
std::array<int, 3> faceColor(const Picture& p, Kind kind)
{
    const int x0 = kind == kFlatKind || kind == kEmissiveKind ? 0 : kWidth / 2;
    const int y0 = kind == kFlatKind || kind == kDiffuseKind ? 0 : kHeight / 2;
    const int ground = static_cast<int>(std::lround(kGrey * 255.0));
    std::map<std::array<int, 3>, int> counts;
    for (int y = y0; y < y0 + kHeight / 2; ++y)
        for (int x = x0; x < x0 + kWidth / 2; ++x) {
            const std::array<int, 3> c{p.at(x, y, 0), p.at(x, y, 1), p.at(x, y, 2)};
            if (std::abs(c[0] - ground) + std::abs(c[1] - ground) + std::abs(c[2] - ground) > 12)
                ++counts[c];
        }
    std::array<int, 3> best{-1, -1, -1};
    int most = 0;
    for (const auto& [c, n] : counts)
        if (n > most) {
            most = n;
            best = c;
        }
    return best;
}

std::array<int, 3> encoded(const std::array<double, 3>& linear)
{
    std::array<int, 3> out{};
    for (int c = 0; c < 3; ++c)
        out[static_cast<std::size_t>(c)] =
            static_cast<int>(std::lround(toSRGB(std::min(1.0, linear[static_cast<std::size_t>(c)])) * 255.0));
    return out;
}

::testing::AssertionResult within(const std::array<int, 3>& got, const std::array<int, 3>& want, int tolerance)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(got[static_cast<std::size_t>(c)] - want[static_cast<std::size_t>(c)]) > tolerance)
            return ::testing::AssertionFailure() << "(" << got[0] << ", " << got[1] << ", " << got[2] << ") is not ("
                                                 << want[0] << ", " << want[1] << ", " << want[2] << ")";
    return ::testing::AssertionSuccess();
}

TEST_F(TextMaterialLayersTest, TheCommittedSampleIsWhatTheModelMakes)
{
    const std::string made = make();
    ASSERT_FALSE(made.empty());
    checkCommittedSample(made, samplePath());
}

TEST_F(TextMaterialLayersTest, TheFrontFacesShowTheirLayersAndTheFrameMatchesItsGolden)
{
    std::string errors;
    const Picture gl = render(samplePath(), false, &errors);
    const Picture cpu = render(samplePath(), true, &errors);
    ASSERT_EQ(gl.width, kWidth);
    ASSERT_EQ(cpu.width, kWidth);

    std::array<double, 3> flat{}, diffuse{};
    for (int c = 0; c < 3; ++c) {
        flat[static_cast<std::size_t>(c)] = toLinear(kFlat[static_cast<std::size_t>(c)]);
        diffuse[static_cast<std::size_t>(c)] = toLinear(kDiffuse[static_cast<std::size_t>(c)]) * kBrightness * kLight;
    }
    for (const Picture* p : {&gl, &cpu}) {
        SCOPED_TRACE(p == &gl ? "GL" : "CPU");
        EXPECT_TRUE(within(faceColor(*p, kFlatKind), encoded(flat), 3)) << "flat";
        const std::array<int, 3> lit = faceColor(*p, kDiffuseKind);
        EXPECT_TRUE(within(lit, encoded(diffuse), 3)) << "diffuse";
        std::array<double, 3> glowing{};
        for (int c = 0; c < 3; ++c)
            glowing[static_cast<std::size_t>(c)] = toLinear(lit[static_cast<std::size_t>(c)] / 255.0) +
                                                   toLinear(kEmission[static_cast<std::size_t>(c)]);
        EXPECT_TRUE(within(faceColor(*p, kEmissiveKind), encoded(glowing), 3)) << "emissive";
        EXPECT_GE(faceColor(*p, kFresnelKind)[0], 0) << "the Fresnel text shows";
    }

    EXPECT_TRUE(agree(gl, cpu, 3, 0.005)) << "GL against CPU";
    if (plexa::test::updatingGoldenImages())
        std::filesystem::copy_file(_folder + "/layers-gl.0000.png", goldenPath(),
                                   std::filesystem::copy_options::overwrite_existing);
    const Picture committed = readPicture(goldenPath());
    ASSERT_FALSE(committed.rgb.empty()) << "make it with PLEXA_UPDATE_GOLDEN=1";
    EXPECT_TRUE(agree(gl, committed, 3, 0.005)) << "GL against the golden";
    EXPECT_TRUE(agree(cpu, committed, 3, 0.005)) << "CPU against the golden";
}

TEST_F(TextMaterialLayersTest, AFileWhoseMaterialHasAnEmptyStackStillRenders)
{
    // The flat text's material loses its only layer and the project is
    // written and read again: the stack stays empty, and both renderers draw
    // the frame alike, the text showing as it does with a new material's
    // default substance (the same file with that one layer given back).
    QVDocument& document = read(make());
    std::vector<TXTextInput*> layers = textLayers(document);
    ASSERT_EQ(layers.size(), 4u);
    auto* material = dynamic_cast<QVLayeredMaterial*>(layers[0]->getStyleList().front()->getMaterials().front());
    ASSERT_NE(material, nullptr);
    while (material->getNumberOfLayers() > 0)
        material->deleteLayer(0);
    QVDocument& again = read(save(document));
    layers = textLayers(again);
    ASSERT_EQ(layers.size(), 4u);
    material = dynamic_cast<QVLayeredMaterial*>(layers[0]->getStyleList().front()->getMaterials().front());
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->getNumberOfLayers(), 0u) << "read back with an empty stack";
    const std::string sample = writeFile("empty-stack.plxn", save(again));
    material->addDefaultLayer();
    ASSERT_EQ(material->getNumberOfLayers(), 1u);
    const std::string reference = writeFile("default-stack.plxn", save(again));

    std::string errors;
    const Picture gl = render(sample, false, &errors);
    const Picture cpu = render(sample, true, &errors);
    ASSERT_EQ(gl.width, kWidth);
    ASSERT_EQ(cpu.width, kWidth);
    EXPECT_TRUE(agree(gl, cpu, 3, 0.005)) << "GL against CPU";
    const Picture glDefault = render(reference, false, &errors);
    const Picture cpuDefault = render(reference, true, &errors);
    ASSERT_EQ(glDefault.width, kWidth);
    ASSERT_EQ(cpuDefault.width, kWidth);
    EXPECT_TRUE(agree(gl, glDefault, 3, 0.005)) << "GL: the empty stack against the default substance";
    EXPECT_TRUE(agree(cpu, cpuDefault, 3, 0.005)) << "CPU: the empty stack against the default substance";
    const Picture committed = readPicture(goldenPath());
    ASSERT_FALSE(committed.rgb.empty());
    for (const Picture* p : {&gl, &cpu}) {
        SCOPED_TRACE(p == &gl ? "GL" : "CPU");
        const std::array<int, 3> face = faceColor(*p, kFlatKind);
        EXPECT_GE(face[0], 0) << "the text of the empty material shows";
        EXPECT_TRUE(within(face, faceColor(p == &gl ? glDefault : cpuDefault, kFlatKind), 1)) << "as the default";
        EXPECT_TRUE(within(face, {face[1], face[1], face[1]}, 3)) << "a grey plastic";
        // The other three quarters are the sample's own.
        for (const Kind kind : {kDiffuseKind, kEmissiveKind, kFresnelKind})
            EXPECT_TRUE(within(faceColor(*p, kind), faceColor(committed, kind), 3)) << kind;
    }
}

} // namespace textmateriallayers_test
