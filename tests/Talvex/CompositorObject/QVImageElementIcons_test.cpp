// An image element's layer-list icon by the media it shows, and what a drop
// zone takes from the scene it joins.

#include "Talvex/CompositorObject/QVSceneNodeTestKit.h"

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <footloom/FLTestClip.h>
#include <kernwell/KWURL.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelUint32.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qvimageelementiconstest {

using qvnodetest::NodeTestScene;

const std::string kMedia = std::string(PLEXA_TEST_DATA_DIR "/../../samples/media/");

TEST(QVImageElementIcons, TheIconNamesWhatTheElementShows)
{
    struct Row {
        const char* what;
        std::string url; // empty: no footage
        bool clip;
        std::uint64_t frames;
        const char* colour;
        const char* grey;
        std::uint32_t id;
    };
    const Row rows[] = {
        {"no footage", "", false, 0, "M_LayersList_ObjectIconColor-MissingObject",
         "M_LayersList_ObjectIconGrey-MissingObject", 18},
        {"a missing file", "/no/such/shot.mov", false, 0, "M_LayersList_ObjectIconColor-MissingObject",
         "M_LayersList_ObjectIconGrey-MissingObject", 18},
        {"a sequence", kMedia + "count_[0001-0008].png", true, 8, "M_LayersList_ObjectIconColor-ImageSequence",
         "M_LayersList_ObjectIconGrey-ImageSequence", 5},
        {"a movie", kMedia + "count24.mov", true, 24, "M_LayersList_ObjectIconColor-Movie",
         "M_LayersList_ObjectIconGrey-Movie", 4},
        {"a still", kMedia + "frame.png", true, 1, "M_LayersList_ObjectIconColor-Image",
         "M_LayersList_ObjectIconGrey-Image", 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        NodeTestScene scene(nullptr, CMTimeMake(1, 30));
        auto* element = new QVImageElement(nullptr, "element", 7302);
        scene.addRootNodeBefore(element, nullptr);
        if (!row.url.empty()) {
            auto* footage = new QVFootage(nullptr, "media", 7301);
            scene.addRootNodeBefore(footage, nullptr);
            if (row.clip) {
                auto clip = std::make_shared<FLTestClip>(KWURL(KWString::fromUTF8(row.url)));
                clip->setVideo(64, 36, row.frames, CMTimeMake(1, 30));
                footage->setClip(clip);
            } else {
                footage->setURL(KWURL(KWString::fromUTF8(row.url)));
            }
            element->setFootage(footage, false, 0);
        }
        EXPECT_EQ(element->getIconName().toUTF8(), row.colour);
        EXPECT_EQ(element->getIconNameBW().toUTF8(), row.grey);
        EXPECT_EQ(element->getIconID(), row.id);
    }
}

TEST(QVImageElementIcons, ADropZoneJoiningASceneTakesItsFrame)
{
    struct Row {
        bool inScene;
        int width, height;
        double par;
        std::uint32_t zoneWidth, zoneHeight; // before joining
        std::uint32_t wantWidth, wantHeight;
        double wantFitX;
    };
    const Row rows[] = {
        {true, 1920, 1080, 1.0, 1, 1, 1920, 1080, 1.0},
        {true, 720, 480, 0.9, 1, 300, 648, 480, 1.0 / 0.9},
        {true, 1920, 1080, 1.0, 400, 300, 400, 300, 1.0}, // sized already: kept
        {false, 0, 0, 1.0, 1, 1, 720, 486, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.width << " x " << row.height << " par " << row.par << " zone "
                                          << row.zoneWidth << " x " << row.zoneHeight);
        NodeTestScene scene(nullptr, CMTimeMake(1, 30));
        scene.getSettings().width = row.width;
        scene.getSettings().height = row.height;
        scene.getSettings().pixelAspectRatio = row.par;
        scene.getSettings().duration = 90;
        QVImageElement element(nullptr, "zone", 7402);
        element.setIsDropZone(1);
        element.getDropWidthChannel().setValue(kCMTimeZero, row.zoneWidth);
        element.getDropHeightChannel().setValue(kCMTimeZero, row.zoneHeight);
        element.didAddToScene(row.inScene ? &scene : nullptr);
        EXPECT_EQ(element.getDropWidthChannel().getValueAsUint(kCMTimeZero), row.wantWidth);
        EXPECT_EQ(element.getDropHeightChannel().getValueAsUint(kCMTimeZero), row.wantHeight);
        double fx = 0, fy = 0;
        element.getDropFitFactorChannel().getValue(kCMTimeZero, fx, fy);
        EXPECT_DOUBLE_EQ(fx, row.wantFitX);
        EXPECT_DOUBLE_EQ(fy, 1.0);
        EXPECT_TRUE(element.getDropZoneChannel().testFlag(kQVChannelFlagHidden));
    }
}

TEST(QVImageElementIcons, ANewElementHidesItsDropZoneChannels)
{
    QVImageElement element(nullptr, "element", 7502);
    EXPECT_TRUE(element.getDropZoneChannel().testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(element.getDropTypeChannel().testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(element.getDropPanChannel().testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(element.getDropClearChannel().testFlag(kQVChannelFlagHidden));
}

} // namespace qvimageelementiconstest
