/*
 * Renders small view trees to images through the offscreen backend and checks the pixels that
 * result, along with the clip boxes seen while drawing and the record the peer keeps of its
 * window. The fixture installs a manual loop before a test and removes it afterwards; renderScene
 * depends on that, as it takes its loop from rt::MainLoop::main(). Three tests share the scene it
 * draws, and the others define or create views of their own. Pixels are read with at() and mostly
 * compared with near(), whose tolerance is zero where a colour has to be exact. The golden test
 * also needs a picture on disk, which it writes first when an update is asked for.
 */
#include "support/DrawingScene.h"
#include "support/GoldenUpdate.h"

#include <ui-offscreen/Offscreen.h>

#include <ui/Application.h>
#include <ui/Painter.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace ui;

// The loop is a member, so it is still alive when TearDown uninstalls it, and the installed
// pointer does not outlast it.
class DrawingTest : public ::testing::Test {
protected:
    void SetUp() override { rt::MainLoop::install(&loop); }
    void TearDown() override { rt::MainLoop::install(nullptr); }
    rt::ManualLoop loop;
};

// Channels run from 0 to 255 but are held as int, so that differences in near() can go below zero.
struct Rgba {
    int r, g, b, a;
};
// A pixel is four bytes in the order red, green, blue, alpha. Coordinates count image pixels from
// the top left, not points, and are not checked, which is why tests assert the image size first.
Rgba at(const Image& im, int x, int y)
{
    const std::uint8_t* p = im.row(y) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}
// Each channel has to be within the tolerance by itself; a close match in three does not make up
// for the fourth.
bool near(Rgba c, Rgba want, int tol)
{
    return std::abs(c.r - want.r) <= tol && std::abs(c.g - want.g) <= tol && std::abs(c.b - want.b) <= tol &&
           std::abs(c.a - want.a) <= tol;
}

Image renderScene(double scale = 1)
{
    // The backend is static, so it is shared by the renders and outlives the application and
    // window built on it in each call. Those two are gone on return, and the image has to stand
    // without them.
    static offscreen::Backend backend;
    Application app(backend, *rt::MainLoop::main());
    Window w(app, Rect(0, 0, 240, 170));
    w.contentView()->addSubview(std::make_shared<uitest::DrawingScene>(Rect(0, 0, 240, 170)));
    return offscreen::renderToImage(w, scale);
}

TEST_F(DrawingTest, EachKindOfDrawingLandsWhereAndHowItWasAsked)
{
    const Image im = renderScene();
    ASSERT_EQ(im.pixelWidth(), 240);
    ASSERT_EQ(im.pixelHeight(), 170);
    const Rgba bg{38, 38, 38, 255};
    EXPECT_TRUE(near(at(im, 2, 2), bg, 0));
    // Solid fill, exact inside.
    EXPECT_TRUE(near(at(im, 40, 30), {200, 40, 40, 255}, 0));
    // Just past the right edge of the fill, where a spill of one pixel would show.
    EXPECT_TRUE(near(at(im, 71, 30), bg, 0));
    // The linear gradient rises from black to white left to right.
    EXPECT_LE(at(im, 81, 30).r, 4);
    // Halfway along the ramp the value is half of 255, with three levels allowed for rounding and
    // for where the pixel's centre falls.
    EXPECT_NEAR(at(im, 150, 30).r, 128, 3);
    EXPECT_GE(at(im, 218, 30).r, 251);
    // The radial gradient: yellow at the centre, blue-ish near the rim.
    EXPECT_TRUE(near(at(im, 205, 85), {255, 220, 0, 255}, 12));
    EXPECT_GT(at(im, 205, 62).b, 200);
    // Dashes four on, four off, on the pixel row under y = 65.5.
    for (int x : {11, 12, 19, 27, 108})
        EXPECT_GE(at(im, x, 65).r, 250) << x;
    // These columns lie four away from lit ones: 15, 23 and 31 follow 11, 19 and 27, and 104 comes
    // before 108. A shift of the dash phase by half a period would swap the two lists.
    for (int x : {15, 16, 23, 31, 104})
        EXPECT_TRUE(near(at(im, x, 65), bg, 0)) << x;
    // Truncated text stays inside its box and leaves ink in it.
    int ink = 0;
    // A pixel counts as ink when its red exceeds 128, well above the background's 38, so faint
    // edges of the letters are left out.
    for (int y = 80; y < 98; ++y) {
        for (int x = 14; x < 94; ++x)
            ink += at(im, x, y).r > 128;
        for (int x = 95; x < 110; ++x)
            EXPECT_TRUE(near(at(im, x, y), bg, 0)) << x << "," << y;
    }
    EXPECT_GT(ink, 40);
    // Clipped text leaves nothing outside its 10-point-high box.
    for (int x = 14; x < 74; ++x) {
        // Rows 119 and 130 are the ones directly above and below the ten rows 120 to 129.
        EXPECT_TRUE(near(at(im, x, 119), bg, 0)) << x;
        EXPECT_TRUE(near(at(im, x, 130), bg, 0)) << x;
    }
    // The checker image scaled 8x: block centres keep their colours.
    EXPECT_TRUE(near(at(im, 124, 134), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(near(at(im, 132, 134), {255, 255, 255, 255}, 0));
    EXPECT_TRUE(near(at(im, 148, 158), {0, 0, 0, 255}, 0));
    // A template image takes its tint, at the fraction asked (half over the background).
    EXPECT_TRUE(near(at(im, 168, 138), {(255 + 38) / 2, 19, (255 + 38) / 2, 255}, 2));
    // A flipped image shows its bottom row on top.
    EXPECT_TRUE(near(at(im, 200, 134), {0, 0, 255, 255}, 0));
    EXPECT_TRUE(near(at(im, 200, 146), {255, 0, 0, 255}, 0));
}

TEST_F(DrawingTest, MatchesItsGoldenImage)
{
    const Image im = renderScene();
    const std::filesystem::path golden = std::filesystem::path(PLEXA_UI_TEST_DATA_DIR) / "drawing.png";
    // The new picture is written before it is read back, so an updating run compares the render
    // with its own file and shows little more than that the PNG keeps the pixels.
    if (plexa::test::updatingGoldenImages()) {
        ASSERT_TRUE(offscreen::writePNG(im, golden.string()));
    }
    const Image want = offscreen::readPNG(golden.string());
    ASSERT_FALSE(want.isNull()) << golden << " is missing; write it with PLEXA_UPDATE_GOLDEN=1";
    // The loop reads both images at the same coordinates, so their sizes have to agree first.
    ASSERT_EQ(want.pixelWidth(), im.pixelWidth());
    ASSERT_EQ(want.pixelHeight(), im.pixelHeight());
    int beyond = 0;
    for (int y = 0; y < im.pixelHeight(); ++y)
        for (int x = 0; x < im.pixelWidth(); ++x)
            beyond += !near(at(im, x, y), at(want, x, y), 2);
    // One pixel in a thousand may be off by more than two levels. For 240 by 170 that is 40800 /
    // 1000, so 40 pixels.
    EXPECT_LE(beyond, im.pixelWidth() * im.pixelHeight() / 1000);
}

TEST_F(DrawingTest, AScaledRenderIsTheSamePictureInMorePixels)
{
    const Image im = renderScene(2);
    ASSERT_EQ(im.pixelWidth(), 480);
    ASSERT_EQ(im.pixelHeight(), 340);
    EXPECT_EQ(im.scale(), 2);
    // Pixel (80, 60) is the point (40, 30) inside the solid fill. Pixel 143 is the right half of
    // point 71, which the test at scale 1 found to be background.
    EXPECT_TRUE(near(at(im, 80, 60), {200, 40, 40, 255}, 0));
    EXPECT_TRUE(near(at(im, 143, 60), {38, 38, 38, 255}, 0));
}

TEST_F(DrawingTest, TheClipsBoundingBoxIsInTheViewsCurrentCoordinatesAtEveryScale)
{
    struct Clips : View {
        using View::View;
        // Boxes in the order draw() meets them; the test compares them by index with its own list.
        std::vector<Rect> seen;
        void draw(Painter& p, const Rect&) override
        {
            seen.push_back(p.clipBoundingBox());
            p.save();
            p.clipRect(Rect(10, 5, 30, 20));
            seen.push_back(p.clipBoundingBox());
            // Moving the origin by (5, -5) leaves the clip where it is on the surface, so its
            // coordinates shift the other way: 10 - 5 = 5 and 5 + 5 = 10.
            p.translate(5, -5);
            seen.push_back(p.clipBoundingBox());
            // Doubling the unit halves the numbers: (5, 10, 30, 20) becomes (2.5, 5, 15, 10).
            p.scale(2, 2);
            seen.push_back(p.clipBoundingBox());
            p.clipRect(Rect(0, 0, 10, 10)); // the clips meet in (5, 5, 5, 5) here
            seen.push_back(p.clipBoundingBox());
            // The restore drops both clips together with the translation and the scale, so the
            // last box equals the first.
            p.restore();
            seen.push_back(p.clipBoundingBox());
        }
    };
    for (const double scale : {1.0, 2.0}) {
        offscreen::Backend backend;
        Application app(backend, loop);
        Window w(app, Rect(0, 0, 160, 80));
        auto view = std::make_shared<Clips>(Rect(20, 10, 100, 40));
        w.contentView()->addSubview(view);
        (void)offscreen::renderToImage(w, scale);
        // Six boxes also mean that draw() ran once for the render; a second pass would have added
        // six more.
        ASSERT_EQ(view->seen.size(), 6u) << scale;
        // The fifth box is where (2.5, 5, 15, 10) meets (0, 0, 10, 10): x from 2.5 to 10 and y
        // from 5 to 10. The first is taken from the view itself, so it is tested just for having a
        // size, and the comparison starts at 1. The same numbers serve both scales, as the boxes
        // are in view units.
        const Rect want[] = {view->seen[0],       Rect(10, 5, 30, 20),  Rect(5, 10, 30, 20),
                             Rect(2.5, 5, 15, 10), Rect(2.5, 5, 7.5, 5), view->seen[0]};
        EXPECT_GT(view->seen[0].width(), 0.0);
        EXPECT_GT(view->seen[0].height(), 0.0);
        for (std::size_t i = 1; i < 6; ++i) {
            EXPECT_NEAR(view->seen[i].minX(), want[i].minX(), 1e-6) << scale << " " << i;
            EXPECT_NEAR(view->seen[i].minY(), want[i].minY(), 1e-6) << scale << " " << i;
            EXPECT_NEAR(view->seen[i].width(), want[i].width(), 1e-6) << scale << " " << i;
            EXPECT_NEAR(view->seen[i].height(), want[i].height(), 1e-6) << scale << " " << i;
        }
    }
}

TEST_F(DrawingTest, AnUnflippedViewMeasuresUpFromItsBottomAndKeepsTextUpright)
{
    struct Up : View {
        using View::View;
        // With this override y grows upwards, so the fill at y = 0 has to land in image rows 30 to
        // 39.
        bool isFlipped() const override { return false; }
        void draw(Painter& p, const Rect&) override
        {
            p.setFillColor(Color::bytes(0, 255, 0));
            p.fillRect(Rect(0, 0, 10, 10)); // bottom-left corner
            TextAttributes t;
            t.color = Color::white(1);
            t.font.size = 20;
            p.drawText("T", Rect(40, 0, 40, 40), t);
        }
    };
    offscreen::Backend backend;
    Application app(backend, loop);
    Window w(app, Rect(0, 0, 100, 40));
    w.contentView()->addSubview(std::make_shared<Up>(Rect(0, 0, 100, 40)));
    const Image im = offscreen::renderToImage(w);
    // Image rows count from the top: 35 is inside the bottom ten rows of the 40, and 5 is near the
    // top, where the fill would be if the view were treated as flipped.
    EXPECT_TRUE(near(at(im, 5, 35), {0, 255, 0, 255}, 0));
    EXPECT_TRUE(near(at(im, 5, 5), {38, 38, 38, 255}, 0));
    // Upright, the bar of the T is its row with the most ink, and it lies in
    // the upper half of the glyph.
    int bestRow = -1, bestInk = 0, firstInk = -1, lastInk = -1;
    for (int y = 0; y < 40; ++y) {
        int ink = 0;
        for (int x = 40; x < 80; ++x)
            ink += at(im, x, y).r > 128;
        if (ink > 0 && firstInk < 0)
            firstInk = y;
        if (ink > 0)
            lastInk = y;
        // The strict comparison keeps the first of equal rows, so a bar several rows thick is
        // represented by its top one.
        if (ink > bestInk) {
            bestInk = ink;
            bestRow = y;
        }
    }
    // Without ink the rows stay at -1 and the midpoint below would mean nothing.
    ASSERT_GE(firstInk, 0);
    EXPECT_LT(bestRow, (firstInk + lastInk) / 2);
}

TEST_F(DrawingTest, ALineTooLongIsClippedOrShortenedAtItsEndOrInItsMiddle)
{
    struct Line : View {
        LineBreak mode = LineBreak::clip;
        using View::View;
        void draw(Painter& p, const Rect&) override
        {
            TextAttributes t;
            t.color = Color::white(1);
            t.font.size = 20;
            t.lineBreak = mode;
            // Forty letters at size 20 are far wider than the 150 of the box, so each mode has to
            // act.
            p.drawText(std::string(40, 'H'), Rect(10, 5, 150, 30), t);
        }
    };
    // Ink of each column inside the box: where the dots of an ellipsis are,
    // only the lowest part of the line has ink; an H reaches its top.
    struct Shape {
        int rightmost = -1;   ///< the last column with ink
        bool rightIsTall = false;
        bool shortRunInside = false; ///< a run of low-ink columns before the end
    };
    // Reduces a render to three facts about its ink, so the modes can be told apart without
    // knowing the exact glyph positions. An image without ink returns the default Shape, whose
    // rightmost is -1.
    auto shapeOf = [](const Image& im) {
        int top = 40, bottom = -1;
        for (int y = 0; y < 40; ++y)
            for (int x = 10; x < 160; ++x)
                if (at(im, x, y).r > 128) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        Shape s;
        if (bottom < 0)
            return s;
        // The limit marks off about the lowest third of the ink. With ink from row 10 to row 24 it
        // is 24 - 14 / 3 = 20, and a column whose topmost ink is at 20 or below counts as low.
        const int lowLimit = bottom - (bottom - top) / 3;
        std::vector<int> kind(160, 0); // 0 none, 1 low only, 2 tall
        for (int x = 10; x < 160; ++x) {
            int first = -1;
            for (int y = 0; y < 40 && first < 0; ++y)
                if (at(im, x, y).r > 128)
                    first = y;
            kind[x] = first < 0 ? 0 : first >= lowLimit ? 1 : 2;
            if (first >= 0)
                s.rightmost = x;
        }
        int last = s.rightmost;
        while (last >= 10 && kind[last] == 0)
            --last;
        s.rightIsTall = last >= 10 && kind[last] == 2;
        // A low column counts if neither of the two after it is tall, which skips low ink right
        // beside a letter. Stopping fifteen columns short of the end keeps dots that finish the
        // line from counting as dots inside it.
        for (int x = 20; x < s.rightmost - 15; ++x)
            if (kind[x] == 1 && kind[x + 1] != 2 && kind[x + 2] != 2)
                s.shortRunInside = true;
        return s;
    };
    struct Case {
        LineBreak mode;
        bool rightIsTall;
        bool ellipsisInside;
    };
    // Clipping ends in a letter with no dots, shortening the tail ends in dots, and shortening the
    // middle ends in a letter with dots further in. The two flags therefore differ for each pair
    // of modes.
    for (const Case& c : {Case{LineBreak::clip, true, false}, Case{LineBreak::truncateTail, false, false},
                          Case{LineBreak::truncateMiddle, true, true}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        offscreen::Backend backend;
        Application app(backend, loop);
        Window w(app, Rect(0, 0, 200, 40));
        auto line = std::make_shared<Line>(Rect(0, 0, 200, 40));
        line->mode = c.mode;
        w.contentView()->addSubview(line);
        const Shape s = shapeOf(offscreen::renderToImage(w));
        ASSERT_GE(s.rightmost, 0);
        EXPECT_LE(s.rightmost, 160) << "nothing beyond the box";
        EXPECT_EQ(s.rightIsTall, c.rightIsTall) << "an H (not the dots) ends the line";
        EXPECT_EQ(s.shortRunInside, c.ellipsisInside) << "the dots inside the line";
    }
}

TEST_F(DrawingTest, TheOffscreenPeerDrawsOnDisplayAndRecordsItsWindow)
{
    offscreen::Backend backend;
    Application app(backend, loop);
    Window w(app, Rect(0, 0, 50, 50));
    w.setTitle("Untitled");
    w.show();
    // A reference to the peer's record, so the checks below see it change without fetching it
    // again.
    const offscreen::PeerState& state = offscreen::peerState(w);
    EXPECT_TRUE(state.visible);
    EXPECT_EQ(state.title, "Untitled");
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    w.contentView()->addSubview(v);
    // Adding a view to a visible window marks its area as pending but does not draw it yet.
    EXPECT_EQ(state.pendingDirty, Rect(0, 0, 10, 10));
    // Drawing happens within this call, without a turn of the loop, and clears the view's dirty
    // mark; that is why displayIfNeeded below leaves the count at 1.
    v->display();
    EXPECT_EQ(state.displays, 1);
    EXPECT_FALSE(v->needsDisplay());
    w.displayIfNeeded(); // nothing left to draw
    EXPECT_EQ(state.displays, 1);
}

} // namespace
