// The image-mask sample (samples/render/imagemask.plxn) is made here, and
// checked to be up to date: PLEXA_WRITE_FIXTURES=1 writes it again. Its
// pictures are tested in tests/apps/plexa/RenderSamples_test.cpp.

#include "../CompositorObject/ElementTestSupport.h"

#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelEnum.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

using elementtest::ElementFixture;

namespace qvimagemasksample_test {

const KWTimeRange kExtent{kCMTimeZero, CMTimeMake(6144 * 100, 153600)};

class QVImageMaskSampleTest : public ElementFixture {
protected:
    /// A w × h rectangle (or an ellipse of radii w, h) centred at (x, y)
    /// filled with (r, g, b).
    QVRotoshape* addShape(const char* name, std::int32_t kind, double x, double y, double w, double h,
                          float r = 1, float g = 1, float b = 1)
    {
        auto* layer = make<QVRotoshape>("QVRotoshape_Factory", name);
        scene().addRootNode(layer);
        layer->setTimeExtent(kExtent);
        layer->getInterpolationModeChannel().setValue(kCMTimeZero, kind);
        layer->getShape().getEllipseRadiusChannel()->setValue(kCMTimeZero, w, h);
        layer->getShape().getFillColorChannel()->setColor(kCMTimeZero, KWColor(r, g, b, KWColorSpaceHandle()));
        layer->getPositionChannel().setPosition(kCMTimeZero, x, y, 0);
        return layer;
    }
    /// An image mask on `layer` showing `source` (its owner when null).
    QVImageMask* addImageMask(QVRotoshape& layer, const char* name, QVSceneNode* source, int channel)
    {
        auto* mask = make<QVImageMask>("QVImageMask_Factory", name);
        mask->setTimeExtent(kExtent);
        layer.addMaskBefore(mask, nullptr);
        if (source) {
            mask->getSourceChannel().getImage().setObjectID(source->getInstanceID());
            // Named in the interface, the source is switched off: it shows
            // only through the mask.
            mask->updateSource();
            EXPECT_TRUE(mask->getSourceChannel().getImage().getImageNode() != nullptr) << name;
            EXPECT_TRUE(mask->isSourceDisabled()) << name;
            EXPECT_FALSE(source->isEnabled()) << name;
        }
        mask->getColorChannelChannel().setValue(kCMTimeZero, channel);
        return mask;
    }
};

TEST_F(QVImageMaskSampleTest, imageMaskSample)
{
    // 720 × 480 at 25 frames a second; shape space has y up, centred. Six
    // white 200 × 200 layers in two rows, centred at x = −240, 0, 240 and
    // y = 110, −130, each masked by a picture; the pictures of other layers
    // are those layers' shapes, each standing on the layer it masks and
    // switched off by its mask, so that it shows only through the mask.
    scene().getSettings().setFrameRate(25, false);
    scene().setTimeRange(kExtent);
    scene().setPlayRange(kExtent);

    // The alpha of another layer: a 100 × 60 rectangle.
    QVRotoshape* alpha = addShape("Other Alpha", QVShape::kRectangle, -240, 110, 200, 200);
    QVRotoshape* bar = addShape("Bar Picture", QVShape::kRectangle, -240, 110, 100, 60);
    addImageMask(*alpha, "Bar Mask", bar, 3);

    // The luminance of another layer: a square filled with (0.5, 0.25, 1),
    // luminance 0.30·0.5 + 0.59·0.25 + 0.11·1 = 0.4075.
    QVRotoshape* luma = addShape("Other Luminance", QVShape::kRectangle, 0, 110, 200, 200);
    QVRotoshape* tint = addShape("Tint Picture", QVShape::kRectangle, 0, 110, 120, 120, 0.5f, 0.25f, 1.0f);
    addImageMask(*luma, "Luminance Mask", tint, 4);

    // Its own green: a layer filled with (1, 0.25, 0) keeps a quarter.
    QVRotoshape* own = addShape("Own Green", QVShape::kRectangle, 240, 110, 200, 200, 1.0f, 0.25f, 0.0f);
    addImageMask(*own, "Own Mask", nullptr, 1);

    // Inverted: a 100 × 100 square's alpha makes a hole.
    QVRotoshape* inverted = addShape("Inverted", QVShape::kRectangle, -240, -130, 200, 200);
    QVRotoshape* plug = addShape("Plug Picture", QVShape::kRectangle, -240, -130, 100, 100);
    addImageMask(*inverted, "Inverted Mask", plug, 3)->getInvertChannel().setValue(kCMTimeZero, 1);

    // Stretched: a circle of radius 25 is stretched over the whole layer.
    // A stencilled source stays where it sits, so stretching needs the
    // stencil off.
    QVRotoshape* stretched = addShape("Stretched", QVShape::kRectangle, 0, -130, 200, 200);
    QVRotoshape* dot = addShape("Dot Picture", QVShape::kEllipse, 0, -130, 25, 25);
    QVImageMask* stretch = addImageMask(*stretched, "Stretch Mask", dot, 3);
    stretch->getStretchChannel().setValue(kCMTimeZero, 1);
    stretch->getStencilChannel().setValue(kCMTimeZero, 0);

    // Wrapped: a circle of radius 20 repeated over the layer.
    QVRotoshape* wrapped = addShape("Wrapped", QVShape::kRectangle, 240, -130, 200, 200);
    QVRotoshape* tile = addShape("Tile Picture", QVShape::kEllipse, 240, -130, 20, 20);
    addImageMask(*wrapped, "Wrap Mask", tile, 3)->getSourceChannel().getWrapMode().setValue(kCMTimeZero, 1);

    const std::string sample = std::string(PLEXA_TEST_DATA_DIR "/../../samples/render/imagemask.plxn");
    if (const char* write = std::getenv("PLEXA_WRITE_FIXTURES"); write && std::string(write) == "1")
        document->save(KWURL(KWString(sample)), KWURL(KWString(sample)));
    std::ifstream in(sample, std::ios::binary);
    std::stringstream stored;
    stored << in.rdbuf();
    QVDocument reread(false);
    ASSERT_TRUE(doctest::readXML(reread, stored.str())) << reread.getReadError().toUTF8();
    // Each image mask names the source it was given, by name, with its
    // channel, invert, stretch and wrap.
    std::vector<std::string> masks;
    for (QVSceneNode* node : reread.getScene()->getRootNodes()) {
        auto* layer = dynamic_cast<QVRotoshape*>(node);
        if (!layer)
            continue;
        std::vector<QVSceneNode*> list;
        layer->getMasks(list);
        for (QVSceneNode* m : list) {
            auto* mask = dynamic_cast<QVImageMask*>(m);
            ASSERT_TRUE(mask) << layer->getName().toUTF8();
            auto* source = dynamic_cast<QVSceneNode*>(mask->getMaskSource());
            ASSERT_TRUE(source) << mask->getName().toUTF8();
            if (source != layer) {
                EXPECT_FALSE(source->isEnabled(false, false)) << source->getName().toUTF8() << " stays off";
            }
            masks.push_back(layer->getName().toUTF8() + ": " + source->getName().toUTF8() + "/" +
                            std::to_string(mask->getColorChannel()) + (mask->getInvert() ? "i" : "") +
                            (mask->getStretch() ? "s" : "") + (mask->getWrapMode() ? "w" : "") +
                            (mask->getStencil() ? "" : "f"));
        }
    }
    EXPECT_EQ(masks, (std::vector<std::string>{"Wrapped: Tile Picture/3w", "Stretched: Dot Picture/3sf",
                                               "Inverted: Plug Picture/3i", "Own Green: Own Green/1",
                                               "Other Luminance: Tint Picture/4", "Other Alpha: Bar Picture/3"}));

    // Written, read and written again, the project comes back byte for byte.
    const auto [first, second] = doctest::savedTwice(reread, "plexa-imagemask-sample");
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);
}

TEST_F(QVImageMaskSampleTest, ALoadedProjectsNamedSourceIsNotSwitchedOffAgain)
{
    // A mask naming a source that is on in the file (the user switched it on
    // again after naming it): reading counts it as disabled already, so the
    // first render leaves it on.
    scene().setTimeRange(kExtent);
    QVRotoshape* owner = addShape("Owner", QVShape::kRectangle, 0, 0, 100, 100);
    QVRotoshape* picture = addShape("Picture", QVShape::kEllipse, 0, 0, 40, 40);
    QVImageMask* mask = addImageMask(*owner, "Mask", picture, 3);
    picture->enable();
    ASSERT_TRUE(picture->isEnabled());

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("plexa-imagemask-load-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "mask.plxn").string();
    document->save(KWURL(KWString(path)), KWURL(KWString(path)));
    std::ifstream in(path, std::ios::binary);
    std::stringstream stored;
    stored << in.rdbuf();
    std::filesystem::remove_all(folder);
    ASSERT_NE(mask->getSourceChannel().getImage().getObjectID(), 0u);

    QVDocument reread(false);
    ASSERT_TRUE(doctest::readXML(reread, stored.str())) << reread.getReadError().toUTF8();
    QVImageMask* loaded = nullptr;
    QVSceneNode* source = nullptr;
    for (QVSceneNode* node : reread.getScene()->getRootNodes()) {
        if (node->getName().toUTF8() == "Picture")
            source = node;
        for (QVSceneNode* m : node->maskList())
            if (auto* image = dynamic_cast<QVImageMask*>(m))
                loaded = image;
    }
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(loaded->isSourceDisabled()) << "a source named in the file counts as disabled";
    EXPECT_TRUE(source->isEnabled());
    EXPECT_EQ(loaded->getMaskSource(), dynamic_cast<QVImageNode*>(source));
    EXPECT_TRUE(source->isEnabled()) << "not switched off on its first use after reading";
}

} // namespace qvimagemasksample_test
