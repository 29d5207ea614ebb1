// How an image element's media sits in its frame: fitting into a drop zone,
// the crop and anchor that follow, grid fit and the nominal frame.

#include "Talvex/CompositorObject/QVSceneNodeTestKit.h"

#include <Talvex/CompositorObject/QVCloneGenerator.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <footloom/FLTestClip.h>
#include <rasterine/RSInfo.h>
#include <kernwell/KWRect.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelAspectRatioFootage.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelCrop.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelUint32.h>

#include <support/GLTestContext.h>

#include <gtest/gtest.h>

#include <memory>

namespace qvimageelementfittingtest {

using qvnodetest::NodeTestScene;

/// A 1920 x 1080 scene with one element showing a w x h still.
struct Zone {
    NodeTestScene scene{nullptr, CMTimeMake(1, 30)};
    QVFootage* footage = nullptr;
    QVImageElement* element = nullptr;

    Zone(std::uint32_t width, std::uint32_t height)
    {
        scene.getSettings().width = 1920;
        scene.getSettings().height = 1080;
        footage = new QVFootage(nullptr, "media", 7201);
        scene.addRootNodeBefore(footage, nullptr);
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/fit.png")));
        if (width != 0)
            clip->setVideo(width, height);
        footage->setClip(clip);
        element = new QVImageElement(nullptr, "zone", 7202);
        scene.addRootNodeBefore(element, nullptr);
        element->setFootage(footage, false, 0);
    }
    /// Makes the element a background drop zone of the size and mode.
    void dropZone(double width, double height, int mode)
    {
        element->setIsDropZone(1);
        element->setDropZoneType(QVImageElement::kDropZonePlain);
        element->getDropWidthChannel().setValue(kCMTimeZero, width);
        element->getDropHeightChannel().setValue(kCMTimeZero, height);
        element->getDropFitModeChannel().setValue(kCMTimeZero, mode);
    }
    double crop(std::uint32_t id) const
    {
        auto* channel = dynamic_cast<const QVChannel*>(element->getCropChannel().getChildWithID(id));
        return channel ? channel->getValueAsDouble(kCMTimeZero) : -1.0;
    }
};

TEST(ImageElementFitting, FitModesFillCropAndStretch)
{
    struct Row {
        const char* name;
        std::uint32_t mediaWidth, mediaHeight;
        int mode;
        double dropWidth, dropHeight, factorX, factorY, cropX, cropY;
    };
    const Row rows[] = {
        // Fill: the square covers the zone's width, the rest is cropped.
        {"1000 x 1000, fill", 1000, 1000, 0, 1920, 1920, 1.92, 1.92, 0, 420},
        {"4000 x 1000, fill", 4000, 1000, 0, 4320, 1080, 1.08, 1.08, 1200, 0},
        // Stretch: the zone keeps its size, no crop.
        {"4000 x 1000, stretch", 4000, 1000, 2, 1920, 1080, 0.48, 1.08, 0, 0},
        // Fit: the zone's size, the factor the element's scale asks.
        {"1000 x 1000, fit", 1000, 1000, 1, 1920, 1080, 1, 1, 0, 0},
    };
    for (const Row& row : rows) {
        Zone zone(row.mediaWidth, row.mediaHeight);
        zone.dropZone(1920, 1080, row.mode);
        zone.element->resetFitMode(1.0, false);
        EXPECT_EQ(zone.element->getDropWidthChannel().getValueAsDouble(kCMTimeZero), row.dropWidth) << row.name;
        EXPECT_EQ(zone.element->getDropHeightChannel().getValueAsDouble(kCMTimeZero), row.dropHeight) << row.name;
        double fx = 0, fy = 0;
        zone.element->getDropFitFactorChannel().getValue(kCMTimeZero, fx, fy);
        EXPECT_NEAR(fx, row.factorX, 1e-12) << row.name;
        EXPECT_NEAR(fy, row.factorY, 1e-12) << row.name;
        const bool cropped = row.cropX != 0 || row.cropY != 0;
        EXPECT_EQ(zone.element->isCropped(), cropped) << row.name;
        if (cropped) {
            EXPECT_DOUBLE_EQ(zone.crop(QVChannelCrop::kLeftID), row.cropX) << row.name;
            EXPECT_DOUBLE_EQ(zone.crop(QVChannelCrop::kRightID), row.cropX) << row.name;
            EXPECT_DOUBLE_EQ(zone.crop(QVChannelCrop::kTopID), row.cropY) << row.name;
            EXPECT_DOUBLE_EQ(zone.crop(QVChannelCrop::kBottomID), row.cropY) << row.name;
        }
        // The nominal frame is the drop size, centred.
        KWRect<double> frame;
        zone.element->getOriginalBounds(frame, QVRenderState());
        EXPECT_EQ(frame.width, row.dropWidth) << row.name;
        EXPECT_EQ(frame.x, -row.dropWidth / 2) << row.name;
    }
}

TEST(ImageElementFitting, AnAnimatedCropIsOffsetAtThePlayhead)
{
    // Two fill zones already cropped: one with its top crop animated from 0
    // (frame 0) to 60 (frame 60), one holding 30, the animated one's value
    // at the playhead (frame 30). Fitted there, both come to the same crop at
    // the playhead, and the animated one keeps its keys where they were.
    const CMTime playhead = CMTimeMake(30, 30), last = CMTimeMake(60, 30);
    auto top = [](Zone& zone) {
        return dynamic_cast<QVChannel*>(zone.element->getCropChannel().getChildWithID(QVChannelCrop::kTopID));
    };
    Zone animated(1000, 1000), held(1000, 1000);
    for (Zone* zone : {&animated, &held}) {
        zone->dropZone(1920, 1080, 0);
        zone->element->setCrop(true);
        zone->scene.setCurrentTime(playhead);
    }
    QVChannel* moving = top(animated);
    ASSERT_NE(moving, nullptr);
    moving->setValue(kCMTimeZero, 0.0);
    moving->addKeypointAt(kCMTimeZero);
    moving->setValue(last, 60.0);
    moving->addKeypointAt(last);
    moving->setValue(last, 60.0);
    ASSERT_EQ(moving->getNumberOfKeyframes(), 2u);
    ASSERT_DOUBLE_EQ(moving->getValueAsDouble(playhead), 30.0);
    top(held)->setValue(kCMTimeZero, 30.0);
    // A clone of the animated zone, not cropped yet.
    auto* clone = new QVCloneGenerator(nullptr, "clone", 7299);
    animated.scene.addRootNodeBefore(clone, nullptr);
    clone->setSourceNode(animated.element);

    animated.element->resetFitMode(1.0, false);
    held.element->resetFitMode(1.0, false);
    const double fitted = top(held)->getValueAsDouble(kCMTimeZero);
    EXPECT_NE(fitted, 30.0) << "the fit changes the crop";
    EXPECT_DOUBLE_EQ(moving->getValueAsDouble(playhead), fitted);
    EXPECT_EQ(moving->getNumberOfKeyframes(), 2u);
    // The keys moved by the offset only, not in time.
    EXPECT_DOUBLE_EQ(moving->getValueAsDouble(kCMTimeZero), fitted - 30.0);
    EXPECT_DOUBLE_EQ(moving->getValueAsDouble(last), fitted + 30.0);
    // The zone is cropped: its clone takes the crop the fit added, set at
    // the playhead.
    EXPECT_TRUE(clone->isCropped());
    auto* cloneTop = dynamic_cast<QVChannel*>(clone->getCropChannel().getChildWithID(QVChannelCrop::kTopID));
    ASSERT_NE(cloneTop, nullptr);
    EXPECT_DOUBLE_EQ(cloneTop->getValueAsDouble(playhead), fitted - 30.0);
}

TEST(ImageElementFitting, PlainElementsTransitionSourcesAndSizesThatCannotBe)
{
    {
        Zone plain(640, 480);
        plain.element->resetFitMode(1.0, false);
        EXPECT_EQ(plain.element->getDropWidthChannel().getValueAsUint(kCMTimeZero), 640u);
        EXPECT_EQ(plain.element->getDropHeightChannel().getValueAsUint(kCMTimeZero), 480u);
        EXPECT_FALSE(plain.element->isCropped());
    }
    {
        // A transition source rescales its width by old ÷ new pixel aspect.
        Zone source(640, 480);
        source.dropZone(720, 480, 0);
        source.element->setDropZoneType(QVImageElement::kDropZoneTransitionA);
        source.footage->getPixelAspectRatioChannel().setValue(kCMTimeZero, 0.9);
        source.element->resetFitMode(1.0, false);
        EXPECT_EQ(source.element->getDropWidthChannel().getValueAsUint(kCMTimeZero), 800u);
        EXPECT_EQ(source.element->getDropHeightChannel().getValueAsUint(kCMTimeZero), 480u);
    }
    {
        // A crop wider than the zone used to give a negative size; the size
        // is held to at least 1.
        Zone cropped(1000, 1000);
        cropped.dropZone(100, 100, 2);
        cropped.element->setCrop(true);
        auto* left = dynamic_cast<QVChannel*>(cropped.element->getCropChannel().getChildWithID(QVChannelCrop::kLeftID));
        left->setValue(kCMTimeZero, 300.0);
        cropped.element->resetFitMode(1.0, false);
        EXPECT_EQ(cropped.element->getDropWidthChannel().getValueAsUint(kCMTimeZero), 1u);
        EXPECT_EQ(cropped.element->getDropHeightChannel().getValueAsUint(kCMTimeZero), 100u);
    }
    {
        // Media without a picture (no texture size) used to give infinite
        // factors; the zone stays as it was.
        Zone empty(0, 0);
        empty.dropZone(300, 200, 0);
        empty.element->getDropFitFactorChannel().setValue(kCMTimeZero, 2.0, 3.0);
        empty.element->resetFitMode(1.0, false);
        double fx = 0, fy = 0;
        empty.element->getDropFitFactorChannel().getValue(kCMTimeZero, fx, fy);
        EXPECT_EQ(fx, 2.0);
        EXPECT_EQ(fy, 3.0);
        EXPECT_EQ(empty.element->getDropWidthChannel().getValueAsUint(kCMTimeZero), 300u);
    }
}

TEST(ImageElementFitting, BindingMediaFitsItIntoTheZone)
{
    struct Row {
        const char* name;
        bool dropZone;
        int type;
        std::uint32_t mediaWidth, mediaHeight;
        double mediaAspect;
        double dropWidth, dropHeight, factorX, factorY, cropX, cropY;
    };
    const Row rows[] = {
        // A 1920 x 1080 background zone filled with new media.
        {"1000 x 1000 into a zone", true, QVImageElement::kDropZonePlain, 1000, 1000, 1.0, 1920, 1920, 1.92, 1.92, 0, 420},
        {"4000 x 1000 into a zone", true, QVImageElement::kDropZonePlain, 4000, 1000, 1.0, 4320, 1080, 1.08, 1.08, 1200, 0},
        // A plain element takes the size of its media.
        {"640 x 480 plain", false, QVImageElement::kDropZonePlain, 640, 480, 1.0, 640, 480, 1, 1, 0, 0},
        // A transition source rescales its width by the old media's pixel
        // aspect over the new one's: 1920 x 1 / 0.9.
        {"0.9 media into source A", true, QVImageElement::kDropZoneTransitionA, 720, 480, 0.9, 2133, 1080, 1, 1, 0, 0},
    };
    for (const Row& row : rows) {
        Zone zone(1920, 1080);
        if (row.dropZone) {
            zone.dropZone(1920, 1080, 0);
            zone.element->setDropZoneType(row.type);
        }
        auto* media = new QVFootage(nullptr, "new media", 7203);
        zone.scene.addRootNodeBefore(media, nullptr);
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/new.png")));
        clip->setVideo(row.mediaWidth, row.mediaHeight);
        media->setClip(clip);
        media->getPixelAspectRatioChannel().setValue(kCMTimeZero, row.mediaAspect);
        zone.element->setFootage(media, false, 0);
        EXPECT_EQ(zone.element->getDropWidthChannel().getValueAsUint(kCMTimeZero), row.dropWidth) << row.name;
        EXPECT_EQ(zone.element->getDropHeightChannel().getValueAsUint(kCMTimeZero), row.dropHeight) << row.name;
        double fx = 0, fy = 0;
        zone.element->getDropFitFactorChannel().getValue(kCMTimeZero, fx, fy);
        EXPECT_NEAR(fx, row.factorX, 1e-12) << row.name;
        EXPECT_NEAR(fy, row.factorY, 1e-12) << row.name;
        const bool cropped = row.cropX != 0 || row.cropY != 0;
        EXPECT_EQ(zone.element->isCropped(), cropped) << row.name;
        EXPECT_DOUBLE_EQ(zone.crop(QVChannelCrop::kLeftID), row.cropX) << row.name;
        EXPECT_DOUBLE_EQ(zone.crop(QVChannelCrop::kTopID), row.cropY) << row.name;
    }
}

TEST(ImageElementFitting, GridFitAndTheNominalFrameRounding)
{
    struct Row {
        std::uint32_t side;
        double moved;
    };
    for (const Row row : {Row{101, 0.5}, Row{100, 0.0}}) {
        // Binding the media fits it to the pixel grid.
        Zone zone(row.side, row.side);
        KWVector3<double> pivot;
        zone.element->getPivot(&pivot, kCMTimeZero);
        EXPECT_DOUBLE_EQ(pivot.x, row.moved) << row.side;
        EXPECT_DOUBLE_EQ(pivot.y, row.moved) << row.side;
        EXPECT_DOUBLE_EQ(pivot.z, 0.0) << row.side;
    }
    struct Bound {
        double dropWidth, reported;
    };
    for (const Bound row : {Bound{1919.999995, 1920}, Bound{1919.9999, 1919}}) {
        Zone zone(64, 64);
        zone.dropZone(100, 100, 0);
        // The drop size as an animated value would evaluate it.
        zone.element->getDropWidthChannel().QVChannel::setValue(kCMTimeZero, row.dropWidth);
        KWRect<double> frame;
        zone.element->getOriginalBounds(frame, QVRenderState());
        EXPECT_EQ(frame.width, row.reported) << row.dropWidth;
    }
}

class ImageElementFittingGL : public plexa::test::GLContextTest {};

// With a context current, a fit-mode zone wider than the largest texture
// side is fitted at that side: the media grows by the zone's excess (not
// replaced) or is scaled down into the largest texture (replaced).
TEST_F(ImageElementFittingGL, FitModeHoldsTheZoneToTheLargestTexture)
{
    const int largest = RSInfo::getMaxTextureSize(0, 8);
    ASSERT_GT(largest, 0);
    const double M = largest, wide = M + M / 2;
    struct Row {
        const char* name;
        bool replaced;
        double dropWidth, dropHeight, factor, scaleX, scaleY, cropY;
    };
    const Row rows[] = {
        // 1000 x 1000 media, the zone 1.5 x the largest side by 1080: the
        // factor is the zone's excess, the square covers 1500 x 1500 and
        // its top and bottom are cropped to the zone's height.
        {"not replaced", false, 1500, 1500, 1.5, 1, 1, 210},
        // Replaced: the zone held at the largest side (and 1080 x 2/3 high),
        // the media scaled down into it; nothing to crop.
        {"replaced", true, M, 720, 1, 1000 / M, 1000.0 / 720, 0},
    };
    for (const Row& row : rows) {
        Zone zone(1000, 1000);
        zone.dropZone(wide, 1080, 1);
        zone.element->getDropReplacedChannel().setValue(kCMTimeZero, row.replaced);
        zone.element->resetFitMode(1.0, false);
        EXPECT_EQ(zone.element->getDropWidthChannel().getValueAsDouble(kCMTimeZero), row.dropWidth) << row.name;
        EXPECT_EQ(zone.element->getDropHeightChannel().getValueAsDouble(kCMTimeZero), row.dropHeight) << row.name;
        double fx = 0, fy = 0, sx = 0, sy = 0;
        zone.element->getDropFitFactorChannel().getValue(kCMTimeZero, fx, fy);
        zone.element->getDropScaleChannel().getValue(kCMTimeZero, sx, sy);
        EXPECT_NEAR(fx, row.factor, 1e-12) << row.name;
        EXPECT_NEAR(fy, row.factor, 1e-12) << row.name;
        EXPECT_NEAR(sx, row.scaleX, 1e-12) << row.name;
        EXPECT_NEAR(sy, row.scaleY, 1e-12) << row.name;
        EXPECT_EQ(zone.element->isCropped(), row.cropY != 0) << row.name;
        if (row.cropY != 0) {
            EXPECT_DOUBLE_EQ(zone.crop(QVChannelCrop::kTopID), row.cropY) << row.name;
        }
    }
    // Without a context the zone is used as it is.
    Rasterine::Context::clearCurrent();
    Zone zone(1000, 1000);
    zone.dropZone(wide, 1080, 1);
    zone.element->resetFitMode(1.0, false);
    EXPECT_EQ(zone.element->getDropWidthChannel().getValueAsDouble(kCMTimeZero), wide);
    ASSERT_TRUE(context().makeCurrent());
}

} // namespace qvimageelementfittingtest
