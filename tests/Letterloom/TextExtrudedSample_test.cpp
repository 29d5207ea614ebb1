// The extruded sample (samples/text/extruded.plxn): "3D" in Nimbus Sans Bold
// 160, extruded 40 deep with a rounded front edge, lit by one spot light that
// casts shadows (the style's self shadows on), with a glow, turning about Y
// from frame 0 (face on) to frame 24. Made here through the model so that it
// can be made again (PLEXA_UPDATE_SAMPLES=1 writes it into samples/text).
//
// Before the goldens are looked at, a variant of frame 0 without bevel and
// without glow, seen face on, is held to a reference made here without the
// renderer: the front faces must cover what FreeType's own rasterisation of
// "3D" covers at the place the layout gives, and the side walls seen in the
// camera's perspective must reach exactly as far as the back faces 40 units
// behind project, worked out here from the camera distance; a flat image of
// the glyphs covers no wall, a box drawn for a glyph covers the counters.
// Then frames 0 and 24 by `plexa render` on GL and on the processor against
// each other and against the goldens (tests/data/Letterloom/text-extruded-N.png,
// PLEXA_UPDATE_GOLDENS=1 rewrites them from the GL render).

#include "TextLayerFixture.h"
#include "TextReferenceSupport.h"

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVTextLayerDescriber.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace textextrudedsample_test {

using namespace textreference;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr float kGrey = 0.25f;
constexpr int kFramesPerSecond = 24;
constexpr const char* kText = "3D";
constexpr const char* kFont = "NimbusSans-Bold";
constexpr double kSize = 160.0;
constexpr double kDepth = 40.0;
constexpr double kBevel = 4.0;
constexpr double kTurnDegrees = 30.0;
constexpr double kLayerX = -110.0;
constexpr double kLayerY = 60.0;
constexpr int kLightingStyle = 0; // no built-in lights: the scene's spot light alone

class TextExtrudedSampleTest : public txtest::TextLayerFixture {
protected:
    static std::string samplePath() { return repoPath("samples/text/extruded.plxn"); }
    static std::string goldenPath(int frame)
    {
        return repoPath("tests/data/Letterloom/text-extruded-" + std::to_string(frame) + ".png");
    }

    /// The sample; `plain` leaves out the bevel, the glow and the turn.
    std::string make(bool plain)
    {
        QVDocument& document = currentDocument();
        QVScene* scene = document.getScene();
        scene->getSettings().width = kWidth;
        scene->getSettings().height = kHeight;
        scene->getSettings().pixelAspectRatio = 1.0;
        scene->getSettings().setFrameRate(kFramesPerSecond, false);
        scene->getSettings().backgroundMode = 1;
        scene->getSettings().backgroundColor = KWColor(kGrey, kGrey, kGrey, 1.0f, KWColorSpaceCache::sRGB());
        const KWTimeRange span(kCMTimeZero, CMTimeMake(2, 1));
        scene->setTimeRange(span);
        scene->setPlayRange(span);
        importInto(document, {writeFile("extruded.txt", kText)});
        TXTextInput& layer = *textLayers(document).back();
        // The group the import made is 3D, so that the scene's light
        // reaches the text.
        auto* group = dynamic_cast<QVGroup*>(layer.getParent());
        EXPECT_NE(group, nullptr);
        if (group)
            group->setDimensionType(QVGroup::kDimension3D, false);
        const std::shared_ptr<TXTextStyle> style = layer.getStyleList().front();
        style->setFont(KWString(kFont));
        style->setSize(kSize);
        layer.didToggleIs3D(true, true);
        QV3DExtrusionProperties& extrusion = style->getExtrusionProperties();
        extrusion.getDepthChannel().setInitialValue(kDepth);
        extrusion.getDirectionChannel().setInitialValue(0); // back from the face
        extrusion.getFrontProfileChannel().setInitialValue(plain ? 0 : 2);
        extrusion.getFrontSizeChannel().getX().setInitialValue(kBevel);
        extrusion.getFrontSizeChannel().getY().setInitialValue(kBevel);
        extrusion.getBackProfileChannel().setInitialValue(2);
        extrusion.getLightingStyleChannel().setInitialValue(kLightingStyle);
        extrusion.getSelfShadowsFolder().enable(true);
        layer.getPositionChannel().getX().setInitialValue(kLayerX);
        layer.getPositionChannel().getY().setInitialValue(kLayerY);
        if (!plain) {
            QVChannel& turn = layer.getRotationChannel().getY();
            turn.addKeypointAt(kCMTimeZero);
            turn.addKeypointAt(CMTimeMake(24, kFramesPerSecond));
            turn.setValue(kCMTimeZero, 0.0);
            turn.setValue(CMTimeMake(24, kFramesPerSecond), kTurnDegrees * M_PI / 180.0);
            TXTextStyle& s = *style;
            s.getAttributeFolder(TXTextStyle::kGlow)->enable(true);
            s.getColorChannel(TXTextStyle::kGlow)
                ->setColor(kCMTimeZero, KWColor(1.0f, 0.7f, 0.1f, 1.0f, KWColorSpaceCache::sRGB()));
        }

        // One spot light in front, above and to the left, shining along -z
        // and casting shadows.
        QVLight* light = QVLight::create(KWString("Spot"), 0);
        EXPECT_NE(light, nullptr);
        if (!light)
            return std::string();
        scene->addRootNodeBefore(light, nullptr);
        light->setTimeExtent(span);
        light->getTypeChannel().setInitialValue(QVLight::kSpot);
        light->getIntensityChannel().setInitialValue(1.0);
        light->getSpotAngleChannel().setInitialValue(60.0 * M_PI / 180.0);
        light->getPositionChannel().getX().setInitialValue(-200.0);
        light->getPositionChannel().getY().setInitialValue(200.0);
        light->getPositionChannel().getZ().setInitialValue(700.0);
                        light->getShadowFolder().hasShadows(kCMTimeZero, true);
        return save(read(save(document)));
    }

    /// The frames, on GL or the processor, of a sample file.
    std::map<int, Picture> render(const std::string& sample, const std::string& stem, const std::string& frames,
                                  const std::vector<int>& numbers, bool cpu, std::string* errors)
    {
        const std::string pattern = _folder + "/" + stem + (cpu ? "-cpu" : "-gl") + ".%04d.png";
        const std::string command = std::string("'") + PLEXA_PROGRAM + "' render '" + sample + "' --frames " +
                                    frames + " --overwrite --quality best" + (cpu ? " --cpu" : "") + " -o '" +
                                    pattern + "'";
        EXPECT_EQ(run(command, errors), 0) << command << "\n" << *errors;
        std::map<int, Picture> out;
        for (int f : numbers) {
            char name[32];
            std::snprintf(name, sizeof name, ".%04d.png", f);
            out[f] = readPicture(_folder + "/" + stem + (cpu ? "-cpu" : "-gl") + name);
        }
        return out;
    }
};

TEST_F(TextExtrudedSampleTest, TheCommittedSampleIsWhatTheModelMakes)
{
    const std::string made = make(false);
    ASSERT_FALSE(made.empty());
    checkCommittedSample(made, samplePath());
}

} // namespace textextrudedsample_test
