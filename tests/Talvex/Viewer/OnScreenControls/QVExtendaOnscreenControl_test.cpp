// The onscreen-control bridge without a canvas: conversions between the
// plug-in's spaces over a fake viewer, the modifier map, the protocols it
// answers and the event positions per drawing space.

#include <Talvex/Viewer/OnScreenControls/QVExtendaOnscreenControl.h>

#include <extenda/FxPlugIn.h>
#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace osctest {

std::vector<std::string>* gLines = nullptr;
void captureLine(rt::LogLevel, const std::string& message)
{
    if (gLines)
        gLines->push_back(message);
}

/// Object space is world space moved by (100, 50); film is world scaled by
/// 2; view is film moved by (−10, 20). Each conversion goes through world.
class FakeViewer : public QVExtendaOSCViewer {
public:
    void convertPoint(double x, double y, int from, int to, double* u, double* v) const override
    {
        double wx = x, wy = y;
        switch (from) {
        case kObject: wx = x + 100; wy = y + 50; break;
        case kFilm: wx = x / 2; wy = y / 2; break;
        case kView: wx = (x + 10) / 2; wy = (y - 20) / 2; break;
        default: break;
        }
        switch (to) {
        case kObject: *u = wx - 100; *v = wy - 50; break;
        case kFilm: *u = wx * 2; *v = wy * 2; break;
        case kView: *u = wx * 2 - 10; *v = wy * 2 + 20; break;
        default: *u = wx; *v = wy; break;
        }
        calls.push_back({from, to});
    }
    mutable std::vector<std::pair<int, int>> calls;
};

class OSCTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gLines = &lines;
        previous = rt::Log::setSink(&captureLine);
        control.setBounds(KWRect<double>(-40, -30, 80, 60));
    }
    void TearDown() override
    {
        rt::Log::setSink(previous);
        gLines = nullptr;
    }
    FakeViewer viewer;
    QVExtendaOnscreenControl control{&viewer};
    std::vector<std::string> lines;
    rt::Log::Sink previous{};
};

TEST_F(OSCTest, PointsConvertedOutOfAnObjectSpaceAndBackComeHome)
{
    struct Case {
        std::uint32_t objectSpace, other;
        bool screenSpace;
    };
    const Case cases[] = {
        {3, 0, false}, {2, 0, false}, {3, 1, false}, {2, 1, false}, {3, 0, true}, {2, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.objectSpace) + " -> " + std::to_string(c.other) +
                     (c.screenSpace ? " (screen space)" : ""));
        control.setAppliesInScreenSpace(c.screenSpace);
        for (const auto& [x, y] : {std::pair{0.25, 0.75}, std::pair{0.0, 0.0}, std::pair{1.5, -2.0}}) {
            double mx = 7, my = 7, bx = 7, by = 7;
            control.convertPointFromSpace(c.objectSpace, x, y, c.other, &mx, &my);
            control.convertPointFromSpace(c.other, mx, my, c.objectSpace, &bx, &by);
            EXPECT_DOUBLE_EQ(bx, x);
            EXPECT_DOUBLE_EQ(by, y);
        }
    }
    EXPECT_TRUE(lines.empty());
}

TEST_F(OSCTest, ConversionValuesAgainstTheFakeViewer)
{
    // The bounds' corner (0, 0) in space 3 is (−40, −30) on the object,
    // (60, 20) in world, (120, 40) in film, (110, 60) in view.
    double x = 0, y = 0;
    control.convertPointFromSpace(3, 0, 0, 0, &x, &y);
    EXPECT_DOUBLE_EQ(x, 110);
    EXPECT_DOUBLE_EQ(y, 60);
    control.convertPointFromSpace(3, 0.5, 0.5, 1, &x, &y);
    EXPECT_DOUBLE_EQ(x, 100);
    EXPECT_DOUBLE_EQ(y, 50);
    control.convertPointFromSpace(1, 100, 50, 2, &x, &y);
    EXPECT_DOUBLE_EQ(x, 0.5);
    EXPECT_DOUBLE_EQ(y, 0.5);
    ASSERT_FALSE(viewer.calls.empty());
    EXPECT_EQ(viewer.calls.front(), (std::pair<int, int>{QVExtendaOSCViewer::kObject, QVExtendaOSCViewer::kView}));
    // In screen space the object spaces are the viewer's film space.
    control.setAppliesInScreenSpace(true);
    viewer.calls.clear();
    control.convertPointFromSpace(2, 0, 0, 1, &x, &y);
    EXPECT_EQ(viewer.calls.front(), (std::pair<int, int>{QVExtendaOSCViewer::kFilm, QVExtendaOSCViewer::kWorld}));
    EXPECT_DOUBLE_EQ(x, -20);
    EXPECT_DOUBLE_EQ(y, -15);
}

TEST_F(OSCTest, EqualSpacesInvalidSpacesAndEmptyBounds)
{
    double x = 7, y = 8;
    control.convertPointFromSpace(2, 0.1, 0.2, 2, &x, &y);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    EXPECT_TRUE(viewer.calls.empty());

    control.convertPointFromSpace(9, 5, 6, 1, &x, &y); // taken as screen space
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Invalid srcSpace 9"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("QVExtendaOnscreenControl.cpp:"), std::string::npos) << lines[0];
    EXPECT_EQ(viewer.calls.back(), (std::pair<int, int>{QVExtendaOSCViewer::kView, QVExtendaOSCViewer::kWorld}));

    control.setBounds(KWRect<double>()); // (0, 0, −1, −1): nothing to normalise by
    control.convertPointFromSpace(3, 4, 6, 0, &x, &y);
    EXPECT_DOUBLE_EQ(x, (4 + 100) * 2 - 10);
    EXPECT_DOUBLE_EQ(y, (6 + 50) * 2 + 20);
    control.convertPointFromSpace(0, x, y, 3, &x, &y);
    EXPECT_DOUBLE_EQ(x, 4);
    EXPECT_DOUBLE_EQ(y, 6);

    QVExtendaOnscreenControl blind(nullptr);
    blind.setBounds(KWRect<double>(0, 0, 10, 10));
    blind.convertPointFromSpace(1, 3, 3, 0, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST_F(OSCTest, ModifierMap)
{
    struct Case {
        std::uint64_t platform, plugIn;
    };
    const Case cases[] = {
        {0, 0},
        {0x10000, kFxModifierKey_CAPS_LOCK},
        {0x20000, kFxModifierKey_SHIFT},
        {0x40000, kFxModifierKey_CONTROL},
        {0x80000, kFxModifierKey_OPTION},
        {0x100000, kFxModifierKey_COMMAND},
        {0x1F0000, 0x1F},
        {0x20000 | 0x100000 | 0x1 | 0x200000, kFxModifierKey_SHIFT | kFxModifierKey_COMMAND},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QVExtendaOnscreenControl::plugInModifiers(c.platform), c.plugIn) << std::hex << c.platform;
}

TEST_F(OSCTest, AnswersTheFourProtocolsAtAnyVersion)
{
    for (const char* name : {"FxOnScreenControlAPI", "FxOnScreenControlAPI_v2", "FxOnScreenControlAPI_v3",
                             "FxOnScreenControlAPI_v4"}) {
        EXPECT_TRUE(control.conformsToProtocol(name, 1)) << name;
        EXPECT_TRUE(control.conformsToProtocol(name, 7)) << name;
        EXPECT_NE(control.interfaceForProtocol(name), nullptr) << name;
    }
    EXPECT_FALSE(control.conformsToProtocol("FxParameterRetrievalAPI", 1));
    auto* api = static_cast<FxOnScreenControlAPI*>(control.interfaceForProtocol("FxOnScreenControlAPI"));
    double x = 0, y = 0;
    api->convertPointFromSpace(1, 140, 80, 3, &x, &y);
    EXPECT_DOUBLE_EQ(x, 1.0);
    EXPECT_DOUBLE_EQ(y, 1.0);
}

TEST_F(OSCTest, EventPositionsPerDrawingSpace)
{
    struct Case {
        std::uint32_t space;
        double x, y;
    };
    // film (300, 200), view (310, 180), projected onto the object (0, 15).
    const Case cases[] = {
        {0, 310, 180}, {1, 300, 200}, {2, 0.5, 0.75}, {3, 0.5, 0.75}, {7, 300, 200},
    };
    for (const Case& c : cases) {
        double x = 0, y = 0;
        control.eventPosition(c.space, 300, 200, 310, 180, 0, 15, &x, &y);
        EXPECT_DOUBLE_EQ(x, c.x) << c.space;
        EXPECT_DOUBLE_EQ(y, c.y) << c.space;
    }
}

/// A canvas at a zoom, pixel aspect ratio and backing scale.
class ScaledViewer : public FakeViewer {
public:
    ScaledViewer(double zoom, double aspect, bool compensates, double scale)
        : zoom(zoom), aspect(aspect), compensates(compensates), scale(scale)
    {
    }
    double canvasZoom() const override { return zoom; }
    double pixelAspectRatio() const override { return aspect; }
    bool compensatesPixelAspectRatio() const override { return compensates; }
    double backingScaleFactor() const override { return scale; }
    double zoom, aspect;
    bool compensates;
    double scale;
};

TEST(OSCCanvas, ZoomPixelAspectRatioAndBackingScaleOfTheCanvas)
{
    struct Case {
        const char* what;
        double zoom, aspect;
        bool compensates;
        double scale;
        double wantAspect;
    };
    const Case cases[] = {
        {"square pixels", 0.5, 1.0, false, 1.0, 1.0},
        {"anamorphic, shown as it is", 2.0, 1.33, false, 2.0, 1.33},
        {"anamorphic, compensated", 1.0, 0.9, true, 2.0, 1.0},
    };
    for (const Case& c : cases) {
        ScaledViewer viewer(c.zoom, c.aspect, c.compensates, c.scale);
        QVExtendaOnscreenControl control(&viewer);
        auto* v2 = static_cast<FxOnScreenControlAPI_v2*>(control.interfaceForProtocol("FxOnScreenControlAPI_v2"));
        auto* v3 = static_cast<FxOnScreenControlAPI_v3*>(control.interfaceForProtocol("FxOnScreenControlAPI_v3"));
        ASSERT_NE(v2, nullptr);
        ASSERT_NE(v3, nullptr);
        EXPECT_EQ(v2->canvasZoom(), c.zoom) << c.what;
        EXPECT_EQ(v2->canvasPixelAspectRatio(), c.wantAspect) << c.what;
        EXPECT_EQ(v3->backingScaleFactor(), c.scale) << c.what;
    }
    QVExtendaOnscreenControl alone(nullptr);
    EXPECT_EQ(alone.canvasZoom(), 1.0);
    EXPECT_EQ(alone.canvasPixelAspectRatio(), 1.0);
    EXPECT_EQ(alone.backingScaleFactor(), 1.0);
}

} // namespace osctest
