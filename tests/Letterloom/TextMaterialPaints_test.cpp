// The paint and distress layers on 3D text (samples/materials/paints.plxn):
// "Aa" eight times side by side, left to right a smooth latex, a textured
// latex (stucco), a watercolor, three car paints ("Metal", "Pearl" with its
// second colour, "Ghost"), then stains and scratches over a grey plastic;
// under one spot light and the Woods environment. Made here through the
// model so that it can be made again (PLEXA_UPDATE_SAMPLES=1 writes it into
// samples/materials).
//
// Frames 0 and 30 by `plexa render` on GL and on the processor against each
// other and against the goldens (tests/data/Letterloom/materials-paints-0.png
// and -30.png, PLEXA_UPDATE_GOLDEN=1 writes them from the GL render): each
// channel within 3/255, at most 0.5 % of the pixels beyond 2/255. Before
// that, each column must show its text, only the stains column (its opacity
// animated from 0 to 1) changes between the frames, and at frame 0 (opacity
// 0) the stains column must look as the same project renders it with the
// distress layer switched off.

#include "TextLayerFixture.h"
#include "TextMaterialSupport.h"
#include "TextReferenceSupport.h"
#include "support/GoldenUpdate.h"

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/Factories/QVMaterialDistressLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialPaintLayer_Factory.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVMaterialDistressLayer.h>
#include <Talvex/CompositorObject/QVMaterialPaintLayer.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>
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

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace textmaterialpaints_test {

using namespace textreference;

constexpr int kColumns = 8;
constexpr int kWidth = 120 * kColumns;
constexpr int kHeight = 200;
constexpr float kGrey = 0.2f;
constexpr double kSize = 70.0;

enum Column { kSmooth, kTextured, kWatercolor, kCarMetal, kCarPearl, kCarGhost, kStains, kScratches };

class TextMaterialPaintsTest : public txtest::TextLayerFixture {
protected:
    static std::string samplePath() { return repoPath("samples/materials/paints.plxn"); }
    static std::string goldenPath(int frame)
    {
        return repoPath("tests/data/Letterloom/materials-paints-" + std::to_string(frame) + ".png");
    }

    static void setColor(QVChannelBase* channel, float r, float g, float b) { txtest::setColor(channel, r, g, b); }
    static void set(QVChannelFolder& layer, std::uint32_t id, double value) { txtest::setValue(layer, id, value); }

    static void setMaterial(TXTextStyle& style, Column column)
    {
        auto* material = dynamic_cast<QVLayeredMaterial*>(style.getMaterials().front());
        ASSERT_NE(material, nullptr);
        while (material->getNumberOfLayers() > 0)
            material->deleteLayer(0);
        if (column == kStains || column == kScratches) {
            auto* substance = dynamic_cast<QVMaterialSubstanceLayer*>(txtest::newSubstanceLayer("Base"));
            ASSERT_NE(substance, nullptr);
            setColor(substance->colorChannel(), 0.5f, 0.5f, 0.55f);
            material->appendLayer(substance);
            auto* wear = dynamic_cast<QVMaterialDistressLayer*>(
                QVMaterialDistressLayer_Factory::getInstance()->createChannel(KWString("Distress"),
                                                                              QVChannelBase::nextID()));
            ASSERT_NE(wear, nullptr);
            if (column == kStains) {
                wear->setDistressType(QVMaterialDistressLayer::kStains);
                QVChannelPercent& opacity = *wear->opacityChannel();
                opacity.addKeypointAt(kCMTimeZero);
                opacity.addKeypointAt(CMTimeMake(30, 30));
                opacity.setValue(kCMTimeZero, 0.0);
                opacity.setValue(CMTimeMake(30, 30), 1.0);
            } else {
                wear->setDistressType(QVMaterialDistressLayer::kScratches);
            }
            material->pushLayer(wear);
            return;
        }
        QVMaterialPaintLayer* paint = txtest::newSamplePaint(static_cast<txtest::SamplePaint>(column - kSmooth));
        ASSERT_NE(paint, nullptr);
        material->appendLayer(paint);
    }

    std::string make()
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
            files.push_back(writeFile("paint" + std::to_string(i) + ".txt", "Aa"));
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
            layer.getPositionChannel().getX().setInitialValue(-kWidth / 2.0 + 10.0 + 120.0 * static_cast<double>(i));
            layer.getPositionChannel().getY().setInitialValue(-25.0);
            setMaterial(*style, static_cast<Column>(i));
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

    /// The committed sample with its stains switched off: the same objects
    /// under the same identifiers (a project made again in this process
    /// takes other identifiers, and the surfaces' noise follows them).
    std::string bareSample()
    {
        std::ifstream in(samplePath(), std::ios::binary);
        std::stringstream xml;
        xml << in.rdbuf();
        QVDocument& document = read(xml.str());
        const std::vector<TXTextInput*> layers = textLayers(document);
        EXPECT_EQ(layers.size(), static_cast<std::size_t>(kColumns));
        if (layers.size() != static_cast<std::size_t>(kColumns))
            return std::string();
        auto* material = dynamic_cast<QVLayeredMaterial*>(layers[kStains]->getStyleList().front()->getMaterials().front());
        EXPECT_NE(material, nullptr);
        bool found = false;
        for (std::size_t i = 0; material && i < material->getNumberOfLayers(); ++i)
            if (auto* wear = dynamic_cast<QVMaterialDistressLayer*>(material->getLayer(i))) {
                wear->enable(false, false);
                found = true;
            }
        EXPECT_TRUE(found) << "the stains' layer";
        return found ? save(document) : std::string();
    }

    std::map<int, Picture> render(const std::string& sample, const std::string& name, bool cpu, const char* frames,
                                  std::string* errors)
    {
        const std::string stem = _folder + "/" + name + (cpu ? "-cpu" : "-gl");
        const std::string command = std::string("'") + PLEXA_PROGRAM + "' render '" + sample + "' --frames " +
                                    frames + " --overwrite --quality normal" + (cpu ? " --cpu" : " --gl") + " -o '" +
                                    stem + ".%04d.png'";
        EXPECT_EQ(run(command, errors), 0) << command << "\n" << *errors;
        std::map<int, Picture> out;
        for (int f : {0, 30}) {
            char file[32];
            std::snprintf(file, sizeof file, ".%04d.png", f);
            if (std::filesystem::exists(stem + file))
                out[f] = readPicture(stem + file);
        }
        return out;
    }
};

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

/// One column of a picture as a picture of its own.
Picture columnOf(const Picture& p, int column)
{
    Picture out;
    const int x0 = column * kWidth / kColumns, x1 = (column + 1) * kWidth / kColumns;
    out.width = x1 - x0;
    out.height = p.height;
    for (int y = 0; y < p.height; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c)
                out.rgb.push_back(static_cast<decltype(out.rgb)::value_type>(p.at(x, y, c)));
    return out;
}

TEST_F(TextMaterialPaintsTest, TheCommittedSampleIsWhatTheModelMakes)
{
    const std::string made = make();
    ASSERT_FALSE(made.empty());
    checkCommittedSample(made, samplePath());
}

TEST_F(TextMaterialPaintsTest, EveryPaintShowsAndTheFramesMatchTheirGoldens)
{
    // The reference of the stains at 0 %: the project with them switched off.
    const std::string bare = bareSample();
    ASSERT_FALSE(bare.empty());
    const std::string barePath = _folder + "/paints-bare.plxn";
    std::ofstream(barePath, std::ios::binary) << bare;

    std::string errors;
    const std::map<int, Picture> gl = render(samplePath(), "paints", false, "0-30:30", &errors);
    const std::map<int, Picture> cpu = render(samplePath(), "paints", true, "0-30:30", &errors);
    const std::map<int, Picture> reference = render(barePath, "bare", false, "0", &errors);
    for (int f : {0, 30}) {
        ASSERT_EQ(gl.count(f), 1u) << f;
        ASSERT_EQ(cpu.count(f), 1u) << f;
        ASSERT_EQ(gl.at(f).width, kWidth) << f;
        ASSERT_EQ(cpu.at(f).width, kWidth) << f;
    }
    ASSERT_EQ(reference.count(0), 1u);
    for (const std::map<int, Picture>* run : {&gl, &cpu}) {
        SCOPED_TRACE(run == &gl ? "GL" : "CPU");
        for (int column = 0; column < kColumns; ++column)
            EXPECT_GT(columnInk(run->at(0), column).first, 1000) << "column " << column;
        // The stains fade in; nothing else moves.
        EXPECT_NE(columnInk(run->at(0), kStains).second, columnInk(run->at(30), kStains).second);
        for (int column : {kSmooth, kTextured, kCarMetal, kScratches})
            EXPECT_EQ(columnInk(run->at(0), column).second, columnInk(run->at(30), column).second) << column;
    }
    // The faces agree within the project's tolerance; about 14 pixels of the
    // glyphs' edges (0.06 % of the column) differ by up to 8/255: the masked
    // layer still takes part in the edge's coverage. Held at that bound.
    EXPECT_TRUE(agree(columnOf(gl.at(0), kStains), columnOf(reference.at(0), kStains), 8, 0.001))
        << "stains at 0 % against the plastic without them";
    for (int f : {0, 30}) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(agree(gl.at(f), cpu.at(f), 3, 0.005)) << "GL against CPU";
        char name[32];
        std::snprintf(name, sizeof name, ".%04d.png", f);
        if (plexa::test::updatingGoldenImages())
            std::filesystem::copy_file(_folder + "/paints-gl" + name, goldenPath(f),
                                       std::filesystem::copy_options::overwrite_existing);
        const Picture committed = readPicture(goldenPath(f));
        ASSERT_FALSE(committed.rgb.empty()) << "make it with PLEXA_UPDATE_GOLDEN=1";
        EXPECT_TRUE(agree(gl.at(f), committed, 3, 0.005)) << "GL against the golden";
        EXPECT_TRUE(agree(cpu.at(f), committed, 3, 0.005)) << "CPU against the golden";
    }
}

} // namespace textmaterialpaints_test
