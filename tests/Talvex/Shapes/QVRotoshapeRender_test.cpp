// The shapes sample (samples/render/shapes.plxn) is made here, and checked
// to be up to date: PLEXA_WRITE_FIXTURES=1 writes it again. Its pictures
// are tested in tests/apps/plexa/RenderSamples_test.cpp.

#include "../CompositorObject/ElementTestSupport.h"

#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Shapes/QVRotoshapeRender.h>

#include <Vantrix/VxRenderParameters.h>

#include <Contourkit/QVChannelShape.h>

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelGradientPositioned.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelUint32.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

using elementtest::ElementFixture;

namespace qvrotoshaperender_test {

class QVRotoshapeRenderTest : public ElementFixture {
protected:
    QVRotoshape* addShape(const char* name, std::int32_t kind, double x, double y)
    {
        auto* shape = make<QVRotoshape>("QVRotoshape_Factory", name);
        scene().addRootNode(shape);
        shape->setTimeExtent(KWTimeRange{kCMTimeZero, CMTimeMake(6144 * 100, 153600)});
        shape->getInterpolationModeChannel().setValue(kCMTimeZero, kind);
        shape->getPositionChannel().setPosition(kCMTimeZero, x, y, 0);
        return shape;
    }
    static void fill(QVRotoshape& s, float r, float g, float b)
    {
        s.getShape().getFillColorChannel()->setColor(kCMTimeZero, KWColor(r, g, b, KWColorSpaceHandle()));
    }
    static void stroke(QVRotoshape& s, std::uint32_t width, float r, float g, float b)
    {
        s.getShape().getStrokeFolder()->enable(true, false);
        s.getShape().getStrokeWidthChannel()->setValue(kCMTimeZero, width);
        s.getShape().getStrokeColorChannel()->setColor(kCMTimeZero, KWColor(r, g, b, KWColorSpaceHandle()));
    }
};

TEST_F(QVRotoshapeRenderTest, shapesSample)
{
    // 720 × 480 at 25 frames a second; shape space has y up, centred.
    scene().getSettings().setFrameRate(25, false);
    scene().setTimeRange(KWTimeRange{kCMTimeZero, CMTimeMake(6144 * 100, 153600)});
    scene().setPlayRange(KWTimeRange{kCMTimeZero, CMTimeMake(6144 * 100, 153600)});

    // A filled five-pointed star of straight edges (radii 90 and 36): not
    // convex, so tessellated.
    QVRotoshape* star = addShape("Star", QVShape::kLinear, -200, 100);
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 == 0 ? 90.0 : 36.0;
        const double a = std::numbers::pi / 2 + i * std::numbers::pi / 5;
        star->addVertex(static_cast<std::size_t>(i), r * std::cos(a), r * std::sin(a));
    }
    star->getClosedChannel().setValue(kCMTimeZero, 1);
    fill(*star, 1.0f, 0.5f, 0.0f);

    // A 120 × 120 square filled in blue with a 10-unit white outline.
    QVRotoshape* square = addShape("Outlined Square", QVShape::kRectangle, 20, 100);
    square->getShape().getEllipseRadiusChannel()->setValue(kCMTimeZero, 120, 120);
    fill(*square, 0.0f, 0.25f, 1.0f);
    stroke(*square, 10, 1.0f, 1.0f, 1.0f);

    // A green super-ellipse of radius 60 with a feather of 10.
    QVRotoshape* disc = addShape("Feathered Disc", QVShape::kEllipse, 220, 100);
    disc->getShape().getEllipseRadiusChannel()->setValue(kCMTimeZero, 60, 60);
    disc->getShape().getSoftEdgeRadiusChannel()->setValue(kCMTimeZero, 10);
    fill(*disc, 0.0f, 1.0f, 0.0f);

    // A figure-eight (a bow tie whose edges cross at its centre), filled.
    QVRotoshape* eight = addShape("Figure Eight", QVShape::kLinear, -200, -110);
    for (const auto& [x, y] : {std::pair{-80.0, -50.0}, {80.0, 50.0}, {80.0, -50.0}, {-80.0, 50.0}})
        eight->addVertex(eight->getNumberOfVertices(), x, y);
    eight->getClosedChannel().setValue(kCMTimeZero, 1);
    fill(*eight, 1.0f, 1.0f, 0.0f);

    // A closed triangle outline 6 units wide without a fill.
    QVRotoshape* triangle = addShape("Triangle Outline", QVShape::kLinear, 100, -110);
    for (const auto& [x, y] : {std::pair{-70.0, -60.0}, {70.0, -60.0}, {0.0, 60.0}})
        triangle->addVertex(triangle->getNumberOfVertices(), x, y);
    triangle->getClosedChannel().setValue(kCMTimeZero, 1);
    triangle->getShape().getFillFolder()->enable(false, false);
    stroke(*triangle, 6, 1.0f, 0.2f, 0.6f);

    // A white 100 × 100 square feathered inwards by 10.
    QVRotoshape* inward = addShape("Inward Feather", QVShape::kRectangle, -45, -110);
    inward->getShape().getEllipseRadiusChannel()->setValue(kCMTimeZero, 100, 100);
    inward->getShape().getSoftEdgeRadiusChannel()->setValue(kCMTimeZero, -10);

    // An open B-spline zigzag stroked 12 wide with rounded caps (the
    // default) and no fill.
    QVRotoshape* curve = addShape("Open Curve", QVShape::kBSpline, 270, -110);
    for (const auto& [x, y] : {std::pair{-60.0, -50.0}, {-20.0, 50.0}, {20.0, -50.0}, {60.0, 50.0}})
        curve->addVertex(curve->getNumberOfVertices(), x, y);
    curve->getShape().getFillFolder()->enable(false, false);
    stroke(*curve, 12, 0.0f, 0.8f, 1.0f);

    // A 240 × 40 rectangle with rounded corners, filled with a linear
    // gradient from black at its left end to white at its right end.
    QVRotoshape* bar = addShape("Gradient Bar", QVShape::kRectangle, -120, -10);
    bar->getShape().getEllipseRadiusChannel()->setValue(kCMTimeZero, 240, 40);
    bar->getShape().getRoundnessChannel()->setValue(kCMTimeZero, 12);
    bar->getShape().getFillModeChannel()->setValue(kCMTimeZero, 1);
    QVChannelGradientPositioned* gradient = bar->getShape().getGradientChannel();
    gradient->setColorStops({{0.0, 0.0, 0.0, 0.0}, {1.0, 1.0, 1.0, 1.0}});
    gradient->getStartChannel().setValue(kCMTimeZero, -120, 0);
    gradient->getEndChannel().setValue(kCMTimeZero, 120, 0);

    // A straight white line 240 long and 8 wide, drawn on to its middle.
    QVRotoshape* writeOn = addShape("Write-on Line", QVShape::kLinear, 180, -10);
    writeOn->addVertex(0, -120, 0);
    writeOn->addVertex(1, 120, 0);
    writeOn->getShape().getFillFolder()->enable(false, false);
    stroke(*writeOn, 8, 1.0f, 1.0f, 1.0f);
    writeOn->getShape().getStrokeOutChannel()->setValue(kCMTimeZero, 0.5);

    const std::string sample = std::string(PLEXA_TEST_DATA_DIR "/../../samples/render/shapes.plxn");
    if (const char* write = std::getenv("PLEXA_WRITE_FIXTURES"); write && std::string(write) == "1") {
        document->save(KWURL(KWString(sample)), KWURL(KWString(sample)));
    }
    // The stored sample holds the same shapes (identifiers come from the
    // process's counter, so it is compared by what it holds).
    std::ifstream in(sample, std::ios::binary);
    std::stringstream stored;
    stored << in.rdbuf();
    QVDocument reread(false);
    ASSERT_TRUE(doctest::readXML(reread, stored.str())) << reread.getReadError().toUTF8();
    std::vector<std::string> names;
    for (QVSceneNode* node : reread.getScene()->getRootNodes())
        if (auto* shape = dynamic_cast<QVRotoshape*>(node))
            names.push_back(shape->getName().toUTF8() + ":" + std::to_string(shape->getNumberOfVertices()));
    // Root nodes are listed top layer first.
    EXPECT_EQ(names, (std::vector<std::string>{"Write-on Line:2", "Gradient Bar:0", "Open Curve:4", "Inward Feather:0", "Triangle Outline:3", "Figure Eight:4", "Feathered Disc:0", "Outlined Square:0",
                                               "Star:10"}));
}

// The shape's image source takes any pixel transform, except in a render at
// a fixed scale, where it asks for none.
TEST_F(QVRotoshapeRenderTest, TheImageSourceTakesAnyPixelTransformUnlessTheRenderIsAtAFixedScale)
{
    QVRotoshape* shape = addShape("Shape", QVShape::kRectangle, 0, 0);
    ASSERT_NE(shape, nullptr);
    KWPtr<QVRotoshapeRender> source(new QVRotoshapeRender(shape, QVRenderParams()));
    VxRenderParameters parameters;
    EXPECT_EQ(source->pixelTransformSupport(parameters), 6);
    parameters.fixedScale = true;
    EXPECT_EQ(source->pixelTransformSupport(parameters), 0);
}

} // namespace qvrotoshaperender_test
