// The finishes on 3D text (samples/materials/finishes.plxn): "Aa" six times
// side by side, left to right a polish (glossiness animated from 0.6 to 0.9),
// an enamel (a blue highlight), a circular and a linear brushing, a textured
// finish, each over a grey plastic, and a chrome metal substance with
// scratches (distressed metal); under one
// spot light and the Woods environment. Made here through the model so that
// it can be made again (PLEXA_UPDATE_SAMPLES=1 writes it into
// samples/materials).
//
// Frames 0 and 30 by `plexa render` on GL and on the processor against each
// other and against the goldens (tests/data/Letterloom/materials-finishes-0.png
// and -30.png, PLEXA_UPDATE_GOLDEN=1 writes them from the GL render): each
// channel within 3/255, at most 0.5 % of the pixels beyond 2/255. Before
// that, each column must show its text, and only the polish column (its
// glossiness animated; the light and the text still) changes from frame 0 to
// frame 30.

#include "TextLayerFixture.h"
#include "TextMaterialSupport.h"
#include "TextReferenceSupport.h"
#include "support/GoldenUpdate.h"

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/Factories/QVMaterialDistressLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFinishLayer_Factory.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVMaterialDistressLayer.h>
#include <Talvex/CompositorObject/QVMaterialFinishLayer.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace textmaterialfinishes_test {

using namespace textreference;

constexpr int kWidth = 720;
constexpr int kHeight = 200;
constexpr float kGrey = 0.2f;
constexpr double kSize = 70.0;
constexpr int kColumns = 6;

enum Finish { kPolish, kEnamel, kCircular, kLinear, kTextured, kMetal };

class TextMaterialFinishesTest : public txtest::TextLayerFixture {
protected:
    static std::string samplePath() { return repoPath("samples/materials/finishes.plxn"); }
    static std::string goldenPath(int frame)
    {
        return repoPath("tests/data/Letterloom/materials-finishes-" + std::to_string(frame) + ".png");
    }

    static void setMaterial(TXTextStyle& style, Finish finish, double glossFrom)
    {
        auto* material = dynamic_cast<QVLayeredMaterial*>(style.getMaterials().front());
        ASSERT_NE(material, nullptr);
        while (material->getNumberOfLayers() > 0)
            material->deleteLayer(0);
        auto* substance = dynamic_cast<QVMaterialSubstanceLayer*>(txtest::newSubstanceLayer("Base"));
        ASSERT_NE(substance, nullptr);
        material->appendLayer(substance);
        if (finish == kMetal) {
            substance->setSubstanceType(QVMaterialSubstanceLayer::kMetal);
            substance->setSubstanceSubtype(2);
            // Distressed: the first scratches over the chrome.
            auto* wear = dynamic_cast<QVMaterialDistressLayer*>(
                QVMaterialDistressLayer_Factory::getInstance()->createChannel(KWString("Distress"),
                                                                              QVChannelBase::nextID()));
            ASSERT_NE(wear, nullptr);
            wear->setDistressType(QVMaterialDistressLayer::kScratches);
            material->pushLayer(wear);
            return;
        }
        dynamic_cast<QVChannelColorNoAlpha&>(*substance->colorChannel())
            .setColor(kCMTimeZero, KWColor(0.45f, 0.45f, 0.5f, 1.0f, KWColorSpaceCache::sRGB()));
        auto* layer = dynamic_cast<QVMaterialFinishLayer*>(
            QVMaterialFinishLayer_Factory::getInstance()->createChannel(KWString("Finish"), QVChannelBase::nextID()));
        ASSERT_NE(layer, nullptr);
        layer->makeFinishChannels();
        switch (finish) {
        case kPolish: {
            layer->setFinishType(QVMaterialFinishLayer::kPolish);
            auto& g = dynamic_cast<QVChannel&>(*layer->getChildWithID(QVMaterialFinishLayer::kGlossinessID));
            g.addKeypointAt(kCMTimeZero);
            g.addKeypointAt(CMTimeMake(30, 30));
            g.setValue(kCMTimeZero, glossFrom);
            g.setValue(CMTimeMake(30, 30), 0.9);
            break;
        }
        case kEnamel:
            layer->setFinishType(QVMaterialFinishLayer::kEnamel);
            dynamic_cast<QVChannelColorNoAlpha&>(*layer->getChildWithID(QVMaterialFinishLayer::kHighlightColorID))
                .setColor(kCMTimeZero, KWColor(0.4f, 0.6f, 1.0f, 1.0f, KWColorSpaceCache::sRGB()));
            break;
        case kCircular:
            layer->setFinishType(QVMaterialFinishLayer::kBrushed);
            layer->setFinishSubtype(1);
            break;
        case kLinear:
            layer->setFinishType(QVMaterialFinishLayer::kBrushed);
            layer->setFinishSubtype(0);
            break;
        default:
            layer->setFinishType(QVMaterialFinishLayer::kTextured);
            layer->setFinishSubtype(0);
            break;
        }
        material->pushLayer(layer);
    }

    /// The sample, its polish's glossiness animated from glossFrom (the
    /// sample's 0.6 unless given) to 0.9 over frames 0 to 30.
    std::string make(double glossFrom = 0.6)
    {
        QVDocument& document = currentDocument();
        QVScene* scene = document.getScene();
        setFrame(*scene, kWidth, kHeight, kGrey, kGrey, kGrey);
        scene->getSettings().setFrameRate(30, false);
        const KWTimeRange span(kCMTimeZero, CMTimeMake(2, 1));
        scene->setTimeRange(span);
        scene->setPlayRange(span);
        std::vector<std::string> files;
        for (int i = 0; i < kColumns; ++i)
            files.push_back(writeFile("finish" + std::to_string(i) + ".txt", "Aa"));
        importInto(document, files);
        const std::vector<TXTextInput*> layers = textLayers(document);
        EXPECT_EQ(layers.size(), static_cast<std::size_t>(kColumns));
        for (std::size_t i = 0; i < layers.size() && i < kColumns; ++i) {
            TXTextInput& layer = *layers[i];
            if (auto* group = dynamic_cast<QVGroup*>(layer.getParent()))
                group->setDimensionType(QVGroup::kDimension3D, false);
            const std::shared_ptr<TXTextStyle> style = layer.getStyleList().front();
            style->setFont(KWString("NimbusSans-Bold"));
            style->setSize(kSize);
            layer.didToggleIs3D(true, true);
            QV3DExtrusionProperties& extrusion = style->getExtrusionProperties();
            extrusion.getDepthChannel().setInitialValue(15.0);
            extrusion.getFrontProfileChannel().setInitialValue(2);
            extrusion.getFrontSizeChannel().getX().setInitialValue(3.0);
            extrusion.getFrontSizeChannel().getY().setInitialValue(3.0);
            extrusion.getLightingStyleChannel().setInitialValue(0);
            extrusion.getEnvironmentFolder().enable(true, false);
            extrusion.getEnvironmentMapSelectionChannel().setValue(kCMTimeZero, 10.0); // Woods
            layer.getPositionChannel().getX().setInitialValue(-350.0 + 120.0 * static_cast<double>(i));
            layer.getPositionChannel().getY().setInitialValue(-25.0);
            setMaterial(*style, static_cast<Finish>(i), glossFrom);
        }
        QVLight* light = QVLight::create(KWString("Spot"), 0);
        EXPECT_NE(light, nullptr);
        if (!light)
            return std::string();
        scene->addRootNodeBefore(light, nullptr);
        light->setTimeExtent(span);
        light->getTypeChannel().setInitialValue(QVLight::kSpot);
        light->getIntensityChannel().setInitialValue(0.8);
        light->getSpotAngleChannel().setInitialValue(80.0 * M_PI / 180.0);
        light->getPositionChannel().getX().setInitialValue(-100.0);
        light->getPositionChannel().getY().setInitialValue(150.0);
        light->getPositionChannel().getZ().setInitialValue(600.0);
        return save(read(save(document)));
    }

    std::map<int, Picture> render(const std::string& sample, bool cpu, std::string* errors)
    {
        const std::string stem = _folder + "/finishes" + (cpu ? "-cpu" : "-gl");
        const std::string command = std::string("'") + PLEXA_PROGRAM + "' render '" + sample +
                                    "' --frames 0-30:30 --overwrite --quality normal" + (cpu ? " --cpu" : " --gl") +
                                    " -o '" + stem + ".%04d.png'";
        EXPECT_EQ(run(command, errors), 0) << command << "\n" << *errors;
        std::map<int, Picture> out;
        for (int f : {0, 30}) {
            char name[32];
            std::snprintf(name, sizeof name, ".%04d.png", f);
            out[f] = readPicture(stem + name);
        }
        return out;
    }
};

/// The shading programs a GL render of the frames builds (its statistics'
/// "programsBuilt"), small and in draft quality; -1 when it fails.
long long programsBuilt(const std::string& sample, const std::string& frames, const std::string& folder)
{
    const std::string command = std::string("'") + PLEXA_PROGRAM + "' render '" + sample + "' --frames " + frames +
                                " --overwrite --quality draft --scale 0.25 --stats --json --quiet --gl -o '" + folder +
                                "/programs.%04d.png'";
    const std::string report = folder + "/programs.json";
    std::string errors;
    if (run(command + " >'" + report + "'", &errors) != 0) {
        ADD_FAILURE() << command << "\n" << errors;
        return -1;
    }
    std::smatch m;
    const std::string text = readText(report);
    if (!std::regex_search(text, m, std::regex("\"programsBuilt\": ([0-9]+)"))) {
        ADD_FAILURE() << text;
        return -1;
    }
    return std::stoll(m[1].str());
}

/// Pixels of a column that are not the ground, and the sum of their
/// brightness.
std::pair<int, double> columnInk(const Picture& p, int column)
{
    const int x0 = column * kWidth / kColumns, x1 = (column + 1) * kWidth / kColumns;
    const int ground = static_cast<int>(std::lround(kGrey * 255.0));
    int count = 0;
    double sum = 0.0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = x0; x < x1; ++x) {
            const int r = p.at(x, y, 0), g = p.at(x, y, 1), b = p.at(x, y, 2);
            if (std::abs(r - ground) + std::abs(g - ground) + std::abs(b - ground) > 12) {
                ++count;
                sum += r + g + b;
            }
        }
    return {count, sum};
}

TEST_F(TextMaterialFinishesTest, TheCommittedSampleIsWhatTheModelMakes)
{
    const std::string made = make();
    ASSERT_FALSE(made.empty());
    checkCommittedSample(made, samplePath());
}

TEST_F(TextMaterialFinishesTest, AnimatedGlossinessKeepsItsProgramUntilItCrossesOneHalf)
{
    // A program is keyed by what the material builds, not by its uniform
    // values: over frames 0 to 30 (every fifth, small and in draft quality)
    // the sample's six materials, its polish animated from 0.6 to 0.9,
    // build one program each; from 0.3 the polish turns from lowering to
    // raising the glossiness at 0.5, which takes one program more.
    EXPECT_EQ(programsBuilt(samplePath(), "0-30:5", _folder), kColumns);
    const std::string made = make(0.3);
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(programsBuilt(writeFile("crossing.plxn", made), "0-30:5", _folder), kColumns + 1);
}

TEST_F(TextMaterialFinishesTest, EveryFinishShowsAndTheFramesMatchTheirGoldens)
{
    std::string errors;
    const std::map<int, Picture> gl = render(samplePath(), false, &errors);
    const std::map<int, Picture> cpu = render(samplePath(), true, &errors);
    for (int f : {0, 30}) {
        ASSERT_EQ(gl.at(f).width, kWidth) << f;
        ASSERT_EQ(cpu.at(f).width, kWidth) << f;
    }
    for (const std::map<int, Picture>* run : {&gl, &cpu}) {
        SCOPED_TRACE(run == &gl ? "GL" : "CPU");
        for (int column = 0; column < kColumns; ++column)
            EXPECT_GT(columnInk(run->at(0), column).first, 1000) << "column " << column;
        // Glossier at frame 30; nothing else moves.
        EXPECT_NE(columnInk(run->at(0), kPolish).second, columnInk(run->at(30), kPolish).second);
        EXPECT_EQ(columnInk(run->at(0), kEnamel).second, columnInk(run->at(30), kEnamel).second);
    }
    for (int f : {0, 30}) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(agree(gl.at(f), cpu.at(f), 3, 0.005)) << "GL against CPU";
        char name[32];
        std::snprintf(name, sizeof name, ".%04d.png", f);
        if (plexa::test::updatingGoldenImages())
            std::filesystem::copy_file(_folder + "/finishes-gl" + name, goldenPath(f),
                                       std::filesystem::copy_options::overwrite_existing);
        const Picture committed = readPicture(goldenPath(f));
        ASSERT_FALSE(committed.rgb.empty()) << "make it with PLEXA_UPDATE_GOLDEN=1";
        EXPECT_TRUE(agree(gl.at(f), committed, 3, 0.005)) << "GL against the golden";
        EXPECT_TRUE(agree(cpu.at(f), committed, 3, 0.005)) << "CPU against the golden";
    }
}

} // namespace textmaterialfinishes_test
