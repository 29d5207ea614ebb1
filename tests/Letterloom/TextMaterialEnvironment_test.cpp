// The environment of 3D text materials (samples/materials/environment.plxn):
// "Aa" three times, extruded 20 deep with a round front edge, each with a
// chrome-like material (a black diffuse layer under a specular layer of full
// environment brightness and shininess 0.9), its style's environment the
// image set "Woods" (top left), "Light_Box" (top right) or a gradient from
// blue above to orange below (bottom), the environment turning about x by 90
// degrees over frames 0 to 30, one spot light. "Light_Box" is drawn in
// 8-bit images, so its normalisation of 0.02 leaves its reflections dark. Made here through the model
// so that it can be made again (PLEXA_UPDATE_SAMPLES=1 writes it into
// samples/materials).
//
// Frames 0 and 30 by `plexa render` on GL and on the processor against each
// other and against the goldens (tests/data/Letterloom/materials-environment-N.png,
// PLEXA_UPDATE_GOLDEN=1 writes them from the GL render): each channel within
// 3/255, at most 0.5 % of the pixels beyond 2/255. Before that, the turning
// environment must show: the Woods and the gradient texts' pixels differ
// between the two frames, and the gradient text's reflections hold both of
// the gradient's hues.

#include "TextLayerFixture.h"
#include "TextReferenceSupport.h"
#include "support/GoldenUpdate.h"

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/Factories/QVMaterialDiffuseLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialSpecularLayer_Factory.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVMaterialDiffuseLayer.h>
#include <Talvex/CompositorObject/QVMaterialSpecularLayer.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelGradient.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelRotation3D.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace textmaterialenvironment_test {

using namespace textreference;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr float kGrey = 0.25f;
constexpr double kSize = 110.0;
// Environment selections: "Woods", "Light_Box", the gradient.
constexpr int kSelection[] = {10, 4, 0};
constexpr double kX[] = {-260.0, 40.0, -110.0};
constexpr double kY[] = {120.0, 120.0, -50.0};

class TextMaterialEnvironmentTest : public txtest::TextLayerFixture {
protected:
    static std::string samplePath() { return repoPath("samples/materials/environment.plxn"); }
    static std::string goldenPath(int frame)
    {
        return repoPath("tests/data/Letterloom/materials-environment-" + std::to_string(frame) + ".png");
    }

    static void setChrome(TXTextStyle& style)
    {
        auto* material = dynamic_cast<QVLayeredMaterial*>(style.getMaterials().front());
        ASSERT_NE(material, nullptr);
        while (material->getNumberOfLayers() > 0)
            material->deleteLayer(0);
        auto* diffuse = new QVMaterialDiffuseLayer(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("Base"),
                                                   QVChannelBase::nextID());
        dynamic_cast<QVChannelColorNoAlpha&>(*diffuse->colorChannel())
            .setColor(kCMTimeZero, KWColor(0.05f, 0.05f, 0.05f, 1.0f, KWColorSpaceCache::sRGB()));
        material->appendLayer(diffuse);
        auto* specular = new QVMaterialSpecularLayer(QVMaterialSpecularLayer_Factory::getInstance(),
                                                     KWString("Chrome"), QVChannelBase::nextID());
        auto& shininess = dynamic_cast<QVChannelFolder&>(*specular->shininessChannel());
        dynamic_cast<QVChannel&>(*shininess.getChild(0)).setValue(kCMTimeZero, 0.9);
        dynamic_cast<QVChannel&>(*shininess.getChild(1)).setValue(kCMTimeZero, 0.9);
        specular->anisotropicChannel()->enable(false, false);
        material->pushLayer(specular);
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
        importInto(document, {writeFile("woods.txt", "Aa"), writeFile("lightbox.txt", "Aa"),
                              writeFile("gradient.txt", "Aa")});
        const std::vector<TXTextInput*> layers = textLayers(document);
        EXPECT_EQ(layers.size(), 3u);
        for (std::size_t i = 0; i < layers.size() && i < 3; ++i) {
            TXTextInput& layer = *layers[i];
            if (auto* group = dynamic_cast<QVGroup*>(layer.getParent()))
                group->setDimensionType(QVGroup::kDimension3D, false);
            const std::shared_ptr<TXTextStyle> style = layer.getStyleList().front();
            style->setFont(KWString("NimbusSans-Bold"));
            style->setSize(kSize);
            layer.didToggleIs3D(true, true);
            QV3DExtrusionProperties& extrusion = style->getExtrusionProperties();
            extrusion.getDepthChannel().setInitialValue(20.0);
            extrusion.getFrontProfileChannel().setInitialValue(2);
            extrusion.getFrontSizeChannel().getX().setInitialValue(4.0);
            extrusion.getFrontSizeChannel().getY().setInitialValue(4.0);
            extrusion.getLightingStyleChannel().setInitialValue(0);
            QVChannelFolder& environment = extrusion.getEnvironmentFolder();
            environment.enable(true, false);
            extrusion.getEnvironmentMapSelectionChannel().setValue(kCMTimeZero, kSelection[i]);
            if (auto* gradient = dynamic_cast<QVChannelGradient*>(
                    environment.getChildWithID(QV3DExtrusionProperties::kEnvironmentGradientID)))
                gradient->setColorStops({{0.0, 0.1f, 0.3f, 1.0f}, {1.0, 1.0f, 0.5f, 0.1f}});
            if (auto* turn = dynamic_cast<QVChannelRotation3D*>(
                    environment.getChildWithID(QV3DExtrusionProperties::kEnvironmentRotationID))) {
                QVChannel& x = dynamic_cast<QVChannel&>(*turn->getChild(0));
                x.addKeypointAt(kCMTimeZero);
                x.addKeypointAt(CMTimeMake(30, 30));
                x.setValue(kCMTimeZero, 0.0);
                x.setValue(CMTimeMake(30, 30), M_PI / 2);
            }
            layer.getPositionChannel().getX().setInitialValue(kX[i]);
            layer.getPositionChannel().getY().setInitialValue(kY[i]);
            setChrome(*style);
        }
        QVLight* light = QVLight::create(KWString("Spot"), 0);
        EXPECT_NE(light, nullptr);
        if (!light)
            return std::string();
        scene->addRootNodeBefore(light, nullptr);
        light->setTimeExtent(span);
        light->getTypeChannel().setInitialValue(QVLight::kSpot);
        light->getIntensityChannel().setInitialValue(0.6);
        light->getSpotAngleChannel().setInitialValue(60.0 * M_PI / 180.0);
        light->getPositionChannel().getX().setInitialValue(-200.0);
        light->getPositionChannel().getY().setInitialValue(200.0);
        light->getPositionChannel().getZ().setInitialValue(700.0);
        return save(read(save(document)));
    }

    std::map<int, Picture> render(const std::string& sample, bool cpu, std::string* errors)
    {
        const std::string pattern = _folder + "/environment" + (cpu ? "-cpu" : "-gl") + ".%04d.png";
        const std::string command = std::string("'") + PLEXA_PROGRAM + "' render '" + sample +
                                    "' --frames 0-30:30 --overwrite --quality normal" + (cpu ? " --cpu" : " --gl") +
                                    " -o '" + pattern + "'";
        EXPECT_EQ(run(command, errors), 0) << command << "\n" << *errors;
        std::map<int, Picture> out;
        for (int f : {0, 30}) {
            char name[32];
            std::snprintf(name, sizeof name, ".%04d.png", f);
            out[f] = readPicture(_folder + "/environment" + (cpu ? "-cpu" : "-gl") + name);
        }
        return out;
    }
};

/// How many pixels of a rectangle differ by more than 8/255 between two
/// pictures.
int changed(const Picture& a, const Picture& b, int x0, int y0, int w, int h)
{
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            int d = 0;
            for (int c = 0; c < 3; ++c)
                d = std::max(d, std::abs(a.at(x, y, c) - b.at(x, y, c)));
            n += d > 8;
        }
    return n;
}

TEST_F(TextMaterialEnvironmentTest, TheCommittedSampleIsWhatTheModelMakes)
{
    const std::string made = make();
    ASSERT_FALSE(made.empty());
    checkCommittedSample(made, samplePath());
}

TEST_F(TextMaterialEnvironmentTest, TheTurningEnvironmentsShowAndTheFramesMatchTheirGoldens)
{
    std::string errors;
    const std::map<int, Picture> gl = render(samplePath(), false, &errors);
    const std::map<int, Picture> cpu = render(samplePath(), true, &errors);
    for (int f : {0, 30}) {
        ASSERT_EQ(gl.at(f).width, kWidth);
        ASSERT_EQ(cpu.at(f).width, kWidth);
    }
    // Each text's quarter (the gradient text's lower half) changes as its
    // environment turns.
    for (const Picture* p : {&gl.at(0), &cpu.at(0)}) {
        const Picture& later = p == &gl.at(0) ? gl.at(30) : cpu.at(30);
        SCOPED_TRACE(p == &gl.at(0) ? "GL" : "CPU");
        EXPECT_GT(changed(*p, later, 0, 0, kWidth / 2, kHeight / 2), 200) << "Woods";
        EXPECT_GT(changed(*p, later, 0, kHeight / 2, kWidth, kHeight / 2), 200) << "the gradient";
        // The gradient's two hues: bluish and orange pixels on its text.
        int blue = 0, orange = 0;
        for (int y = kHeight / 2; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int r = p->at(x, y, 0), g = p->at(x, y, 1), b = p->at(x, y, 2);
                blue += b > r + 30 && b > g;
                orange += r > b + 30 && r > g;
            }
        EXPECT_GT(blue, 50);
        EXPECT_GT(orange, 50);
    }
    for (int f : {0, 30}) {
        SCOPED_TRACE("frame " + std::to_string(f));
        EXPECT_TRUE(agree(gl.at(f), cpu.at(f), 3, 0.005)) << "GL against CPU";
        char name[32];
        std::snprintf(name, sizeof name, ".%04d.png", f);
        if (plexa::test::updatingGoldenImages())
            std::filesystem::copy_file(_folder + "/environment-gl" + name, goldenPath(f),
                                       std::filesystem::copy_options::overwrite_existing);
        const Picture committed = readPicture(goldenPath(f));
        ASSERT_FALSE(committed.rgb.empty()) << "make it with PLEXA_UPDATE_GOLDEN=1";
        EXPECT_TRUE(agree(gl.at(f), committed, 3, 0.005)) << "GL against the golden";
        EXPECT_TRUE(agree(cpu.at(f), committed, 3, 0.005)) << "CPU against the golden";
    }
}

} // namespace textmaterialenvironment_test
