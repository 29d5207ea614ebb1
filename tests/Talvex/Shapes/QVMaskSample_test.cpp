// The masks sample (samples/render/masks.plxn) is made here, and checked to
// be up to date: PLEXA_WRITE_FIXTURES=1 writes it again. Its pictures are
// tested in tests/apps/plexa/RenderSamples_test.cpp.

#include "../CompositorObject/ElementTestSupport.h"

#include <Talvex/CompositorObject/QVRotoMask.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition3D.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

using elementtest::ElementFixture;

namespace qvmasksample_test {

const KWTimeRange kExtent{kCMTimeZero, CMTimeMake(6144 * 100, 153600)};

class QVMaskSampleTest : public ElementFixture {
protected:
    /// A white 200 × 200 square layer centred at (x, y).
    QVRotoshape* addLayer(const char* name, double x, double y)
    {
        auto* layer = make<QVRotoshape>("QVRotoshape_Factory", name);
        scene().addRootNode(layer);
        layer->setTimeExtent(kExtent);
        layer->getInterpolationModeChannel().setValue(kCMTimeZero, QVShape::kRectangle);
        layer->getShape().getEllipseRadiusChannel()->setValue(kCMTimeZero, 200, 200);
        layer->getShape().getFillColorChannel()->setColor(kCMTimeZero, KWColor(1.0f, 1.0f, 1.0f, KWColorSpaceHandle()));
        layer->getPositionChannel().setPosition(kCMTimeZero, x, y, 0);
        return layer;
    }
    /// A shape mask at the end of the layer's list (the bottom of its
    /// stack): an ellipse with radii (w, h) or a w × h rectangle, centred
    /// on the layer.
    QVRotoMask* addMask(QVRotoshape& layer, const char* name, std::int32_t kind, double w, double h,
                        std::int32_t blendMode)
    {
        auto* mask = make<QVRotoMask>("QVRotoMask_Factory", name);
        mask->setTimeExtent(kExtent);
        mask->getInterpolationModeChannel().setValue(kCMTimeZero, kind);
        mask->getShape().getEllipseRadiusChannel()->setValue(kCMTimeZero, w, h);
        layer.addMaskBefore(mask, nullptr);
        mask->getShape().getMaskBlendModeChannel()->setValue(kCMTimeZero, blendMode);
        return mask;
    }
};

TEST_F(QVMaskSampleTest, masksSample)
{
    // 720 × 480 at 25 frames a second; shape space has y up, centred. Six
    // layers in two rows, centred at x = −240, 0, 240 and y = 110, −130.
    // "Circles" and "ellipses" are the shapes' super-ellipses (curvature
    // 0.35): they reach their radii on the axes and lie between the circle
    // or ellipse of those radii and the rectangle around it.
    scene().getSettings().setFrameRate(25, false);
    scene().setTimeRange(kExtent);
    scene().setPlayRange(kExtent);

    // An add circle of radius 70.
    QVRotoshape* add = addLayer("Add Circle", -240, 110);
    addMask(*add, "Circle", QVShape::kEllipse, 70, 70, 0);

    // An add circle of radius 80 with a 60 × 60 square subtracted.
    QVRotoshape* subtract = addLayer("Subtract Rectangle", 0, 110);
    addMask(*subtract, "Hole", QVShape::kRectangle, 60, 60, 1);
    addMask(*subtract, "Circle", QVShape::kEllipse, 80, 80, 0);
    // The masks are listed top first: the hole is applied after the circle.
    std::vector<QVSceneNode*> list;
    subtract->getMasks(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front()->getName().toUTF8(), "Hole");

    // A 160 × 160 square intersected with an ellipse of radii 90 and 40.
    QVRotoshape* intersect = addLayer("Intersect Ellipse", 240, 110);
    addMask(*intersect, "Ellipse", QVShape::kEllipse, 90, 40, 3);
    addMask(*intersect, "Square", QVShape::kRectangle, 160, 160, 0);

    // An inverted add circle of radius 60: a hole in the layer.
    QVRotoshape* inverted = addLayer("Inverted Mask", -240, -130);
    QVRotoMask* hole = addMask(*inverted, "Inverted Circle", QVShape::kEllipse, 60, 60, 0);
    hole->getShape().getInvertMaskChannel()->setValue(kCMTimeZero, 1);

    // An add circle of radius 50 feathered by 20.
    QVRotoshape* feathered = addLayer("Feathered Mask", 0, -130);
    QVRotoMask* soft = addMask(*feathered, "Soft Circle", QVShape::kEllipse, 50, 50, 0);
    soft->getShape().getSoftEdgeRadiusChannel()->setValue(kCMTimeZero, 20);

    // A 60 × 60 square at half opacity subtracted from an add circle of
    // radius 70, over a 100 × 100 square subtracted at opacity 0 at the
    // bottom of the stack: the faded square takes no part, so the layer
    // shows inside the circle but for the half-covered square.
    QVRotoshape* half = addLayer("Faded Subtract", 240, -130);
    QVRotoMask* halfSquare = addMask(*half, "Half Square", QVShape::kRectangle, 60, 60, 1);
    halfSquare->getOpacityChannel().setValue(kCMTimeZero, 0.5);
    addMask(*half, "Circle", QVShape::kEllipse, 70, 70, 0);
    QVRotoMask* faded = addMask(*half, "Faded Square", QVShape::kRectangle, 100, 100, 1);
    faded->getOpacityChannel().setValue(kCMTimeZero, 0.0);

    const std::string sample = std::string(PLEXA_TEST_DATA_DIR "/../../samples/render/masks.plxn");
    if (const char* write = std::getenv("PLEXA_WRITE_FIXTURES"); write && std::string(write) == "1")
        document->save(KWURL(KWString(sample)), KWURL(KWString(sample)));
    // The stored sample holds the same layers and masks (identifiers come
    // from the process's counter, so it is compared by what it holds).
    std::ifstream in(sample, std::ios::binary);
    std::stringstream stored;
    stored << in.rdbuf();
    QVDocument reread(false);
    ASSERT_TRUE(doctest::readXML(reread, stored.str())) << reread.getReadError().toUTF8();
    std::vector<std::string> names;
    for (QVSceneNode* node : reread.getScene()->getRootNodes()) {
        auto* layer = dynamic_cast<QVRotoshape*>(node);
        if (!layer)
            continue;
        std::string entry = layer->getName().toUTF8() + ":";
        std::vector<QVSceneNode*> masks;
        layer->getMasks(masks);
        for (QVSceneNode* mask : masks) {
            auto* shape = dynamic_cast<QVRotoshape*>(mask);
            ASSERT_TRUE(shape) << entry;
            entry += " " + shape->getName().toUTF8() + "/" +
                     std::to_string(shape->getShape().getMaskBlendModeChannel()->getValueAsInt(kCMTimeZero)) +
                     (shape->getShape().getInvertMaskChannel()->getValueAsInt(kCMTimeZero) ? "i" : "");
        }
        names.push_back(entry);
    }
    // Root nodes are listed top layer first.
    EXPECT_EQ(names, (std::vector<std::string>{"Faded Subtract: Half Square/1 Circle/0 Faded Square/1", "Feathered Mask: Soft Circle/0",
                                               "Inverted Mask: Inverted Circle/0i",
                                               "Intersect Ellipse: Ellipse/3 Square/0",
                                               "Subtract Rectangle: Hole/1 Circle/0", "Add Circle: Circle/0"}));

    // Written, read and written again, the project comes back byte for byte.
    const auto [first, second] = doctest::savedTwice(reread, "plexa-masks-sample");
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);
}

} // namespace qvmasksample_test
