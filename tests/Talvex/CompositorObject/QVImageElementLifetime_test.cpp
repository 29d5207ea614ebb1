// What a drop zone takes from the scene it joins, what a new element hides,
// and what assigning one element to another takes.

#include "Talvex/CompositorObject/QVSceneNodeTestKit.h"

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <footloom/FLTestClip.h>
#include <kernwell/KWURL.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelButton.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelUint32.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qvimageelementlifetimetest {

using qvnodetest::NodeTestScene;

const std::string kMedia = std::string(PLEXA_TEST_DATA_DIR "/../../samples/media/");

TEST(QVImageElementLifetime, ADropZoneJoiningASceneTakesItsFrame)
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

TEST(QVImageElementLifetime, ANewElementHidesItsDropZoneChannels)
{
    QVImageElement element(nullptr, "element", 7502);
    EXPECT_TRUE(element.getDropZoneChannel().testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(element.getDropTypeChannel().testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(element.getDropPanChannel().testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(element.getDropClearChannel().testFlag(kQVChannelFlagHidden));
}

TEST(QVImageElementLifetime, AssigningTakesTheMediaAndZoneButKeepsTheSelectorsAndTheButton)
{
    NodeTestScene scene(nullptr, CMTimeMake(1, 30));
    auto* footage = new QVFootage(nullptr, "media", 7601);
    scene.addRootNodeBefore(footage, nullptr);
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString::fromUTF8(kMedia + "frame.png")));
    clip->setVideo(64, 36, 1, CMTimeMake(1, 30));
    footage->setClip(clip);
    auto* source = new QVImageElement(nullptr, "source", 7602);
    auto* target = new QVImageElement(nullptr, "target", 7603);
    scene.addRootNodeBefore(source, nullptr);
    scene.addRootNodeBefore(target, nullptr);
    source->setFootage(footage, false, 0);
    source->setIsDropZone(1);
    source->setDropZoneReplaced(true);
    source->getDropWidthChannel().setValue(kCMTimeZero, 300.0);
    QVChannelEnum* selector = target->getDropTypeSelectorChannel(QVImageElement::kDropTypeCompositionID);
    QVChannelEnum* sourceSelector = source->getDropTypeSelectorChannel(QVImageElement::kDropTypeCompositionID);
    selector->setValue(kCMTimeZero, 0.0);
    sourceSelector->setValue(kCMTimeZero, 1.0);

    static_cast<QVSceneNode&>(*target) = *source;
    EXPECT_EQ(target->getFootage(), footage);
    EXPECT_TRUE(target->isDropZone());
    EXPECT_TRUE(target->isDropZoneReplaced());
    EXPECT_EQ(target->getDropWidthChannel().getValueAsUint(kCMTimeZero), 300u);
    EXPECT_EQ(selector->getValueAsInt(kCMTimeZero), 0) << "the selectors stay the element's own";
    QVChannelButton& button = target->getDropClearChannel();
    ASSERT_NE(button.getCallback(), nullptr);
    EXPECT_EQ(button.getContext(), target) << "the button clears this element";
    EXPECT_FALSE(target->hasBeenRetimedFromLastHash());
}

} // namespace qvimageelementlifetimetest
