// The kit's stretchable images and labels: a three-part button and a
// nine-part frame drawn over rectangles on Mesa at backing scales 1 and 2
// (caps kept, middles stretched), the part names of an asset, and a label
// that is drawn again only when its text or the scale changes.

#include <handlewick/HKMultiResMultiPartTexture.h>
#include <handlewick/HKMultiResStringTexture.h>
#include <handlewick/HKMultiResTexture.h>
#include <handlewick/HKOnScreenControl.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/RSDrawableTexture.h>

#include <ui/ImagePainting.h>
#include <ui-offscreen/Offscreen.h>

#include "support/GLTestContext.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

namespace GLenums = Rasterine::GLenums;

/// A solid image of w × h points in one colour, with its 2x version.
std::shared_ptr<HKMultiResTexture> solid(int w, int h, unsigned char r, unsigned char g, unsigned char b)
{
    // Width and height grow with the scale while the size in points stays w × h: a 4 × 10 point
    // image gets levels of 4 × 10 and 8 × 20 pixels. Alpha is 255 in both, so in a read-back a
    // drawn pixel differs from the cleared background by its alpha alone.
    auto level = [&](int scale) {
        HKMultiResTexture::Level l;
        l.width = w * scale;
        l.height = h * scale;
        for (int i = 0; i < l.width * l.height; ++i)
            l.rgba.insert(l.rgba.end(), {r, g, b, 255});
        return l;
    };
    return std::make_shared<HKMultiResTexture>(level(1), level(2));
}

/// A bundle whose parts are the kit's own images under other names.
class PartsBundle final : public HKBundle {
public:
    PartsBundle() : HKBundle("test.parts") {}
    std::map<std::string, std::string> names;
    // Takes a trailing "@2x" off before the lookup and puts it back on the mapped name, so one
    // entry in names serves both resolutions of a part. A name without an entry gives empty data,
    // which is how the tests make a part go missing.
    std::vector<unsigned char> assetData(const std::string& name) const override
    {
        // The size has to exceed 3, so a bare "@2x" counts as a plain name and is never cut down
        // to an empty one.
        const bool twice = name.size() > 3 && name.compare(name.size() - 3, 3, "@2x") == 0;
        const auto it = names.find(twice ? name.substr(0, name.size() - 3) : name);
        return it == names.end() ? std::vector<unsigned char>()
                                 : handlewickBundle()->assetData(it->second + (twice ? "@2x" : ""));
    }
};

// Gives each test a cleared square target whose drawing units are its pixels, so a rectangle
// passed to draw() and the coordinates passed to at() mean the same places.
class MultiPartTextureTest : public plexa::test::GLContextTest {
protected:
    static constexpr int kSide = 96;
    void SetUp() override
    {
        plexa::test::GLContextTest::SetUp();
        Rasterine::GL gl;
        target = std::make_unique<plexa::test::OffscreenTarget>(gl, kSide, kSide);
        target->bind(gl);
        gl.clearColor(0, 0, 0, 0);
        gl.clear(GLenums::kColorBufferBit);
        gl.matrixMode(GLenums::kProjection);
        gl.loadIdentity();
        // One unit per pixel with the origin at the bottom left, matching the y-up rows that at()
        // reads.
        gl.ortho(0, kSide, 0, kSide, -1, 1);
        gl.matrixMode(GLenums::kModelview);
        gl.loadIdentity();
        // Turns on source-alpha blending, among other state, so transparent texels leave the
        // cleared background as it is.
        HKSetContextAttributes();
    }
    void TearDown() override
    {
        // The backing scale is global state, and tests here leave it at 2; without this the next
        // test would start at that scale.
        HKSetBackingScaleFactor(1.0f);
        // The target is let go before the base class tears down, and here just when a context is
        // current; otherwise it lives on until the fixture itself is destroyed.
        if (Rasterine::currentContext())
            target.reset();
        plexa::test::GLContextTest::TearDown();
    }
    /// The red, green and blue bytes and the alpha of pixel (x, y), y up.
    std::array<int, 4> at(const std::vector<float>& px, int x, int y) const
    {
        // Four floats per pixel, rows of kSide pixels: (10, 20) starts at (20 * 96 + 10) * 4 =
        // 7720. Nothing checks the range, so x and y must lie in 0..95.
        const float* p = &px[(static_cast<std::size_t>(y) * kSide + static_cast<std::size_t>(x)) * 4];
        // Adding 0.5 before the cast rounds to the nearest byte instead of down.
        return {static_cast<int>(p[0] * 255 + 0.5f), static_cast<int>(p[1] * 255 + 0.5f),
                static_cast<int>(p[2] * 255 + 0.5f), static_cast<int>(p[3] * 255 + 0.5f)};
    }
    std::unique_ptr<plexa::test::OffscreenTarget> target;
};

} // namespace

TEST(HandlewickMultiPart, PartNamesAndIncompleteTextures)
{
    EXPECT_EQ(HKMultiResMultiPartTexture::partNames("B", 3), (std::vector<std::string>{"B_Left", "B_Middle", "B_Right"}));
    // The nine names run row by row from the top left, so index 4 is the centre. The frame test
    // below lists its parts in this same order.
    const std::vector<std::string> nine = HKMultiResMultiPartTexture::partNames("F", 9);
    ASSERT_EQ(nine.size(), 9u);
    EXPECT_EQ(nine.front(), "F_TopLeft");
    EXPECT_EQ(nine[4], "F_Middle");
    EXPECT_EQ(nine.back(), "F_BottomRight");
    EXPECT_TRUE(HKMultiResMultiPartTexture::partNames("F", 4).empty());

    PartsBundle bundle;
    // The three images differ in size, so the width and height checks below would notice parts put
    // in the wrong order.
    bundle.names = {{"B_Left", "Shared_OSC_TransformScale_8x_Normal"},
                    {"B_Middle", "Shared_OSC_TransformRotate_8x_Normal"},
                    {"B_Right", "Shared_OSC_TransformCenter_8x_Normal"}};
    const std::shared_ptr<HKMultiResMultiPartTexture> t = HKMakeMultiPartTextureFromAssetName("B", 3, &bundle);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->isComplete());
    EXPECT_EQ(t->partWidth(0), 9);
    EXPECT_EQ(t->partWidth(1), 11);
    EXPECT_EQ(t->partHeight(2), 13);
    // Shows that the "@2x" request went through the bundle's renaming too.
    EXPECT_TRUE(t->part(2)->hasLevel2x());
    EXPECT_EQ(t->partWidth(3), 0) << "no fourth part";
    // A missing part, or a count other than 3 or 9: nothing.
    bundle.names.erase("B_Middle");
    EXPECT_EQ(HKMakeMultiPartTextureFromAssetName("B", 3, &bundle), nullptr);
    EXPECT_EQ(HKMakeMultiPartTextureFromAssetName("B", 2, &bundle), nullptr);
    // The constructor accepts a null part and isComplete() reports it, whereas the factory above
    // answers null for the whole texture.
    EXPECT_FALSE(HKMultiResMultiPartTexture({solid(1, 1, 0, 0, 0), nullptr, solid(1, 1, 0, 0, 0)}).isComplete());
}

TEST_F(MultiPartTextureTest, AButtonKeepsItsCapsAndStretchesItsMiddleAtEitherScale)
{
    // Caps 4 points wide (red, blue), a 1-point green middle.
    const HKMultiResMultiPartTexture button({solid(4, 10, 255, 0, 0), solid(1, 10, 0, 255, 0), solid(4, 10, 0, 0, 255)});
    Rasterine::GL gl;
    struct Case {
        float scale;
        int x, y, width, height;
    };
    // The rectangles are in pixels and only the caps follow the scale. At 1, x runs 10..49: red
    // 10..13, green 14..45, blue 46..49. At 2, x runs 6..65 with caps of 8: red 6..13, green
    // 14..57, blue 58..65.
    for (const Case& c : {Case{1, 10, 20, 40, 10}, Case{2, 6, 30, 60, 20}}) {
        SCOPED_TRACE(c.scale);
        // Wipes the previous case, whose pixels could otherwise show where this one expects
        // nothing.
        gl.clear(GLenums::kColorBufferBit);
        HKSetBackingScaleFactor(c.scale);
        button.draw(c.x, c.y, c.width, c.height);
        const std::vector<float> px = target->readRGBA(gl);
        const int cap = static_cast<int>(4 * c.scale), mid = c.y + c.height / 2;
        EXPECT_EQ(at(px, c.x, mid), (std::array<int, 4>{255, 0, 0, 255}));
        EXPECT_EQ(at(px, c.x + cap - 1, mid), (std::array<int, 4>{255, 0, 0, 255})) << "the whole left cap";
        EXPECT_EQ(at(px, c.x + cap, mid)[1], 255) << "the middle starts after it";
        EXPECT_EQ(at(px, c.x + c.width - cap - 1, mid)[1], 255) << "and runs to the right cap";
        EXPECT_EQ(at(px, c.x + c.width - cap, mid), (std::array<int, 4>{0, 0, 255, 255}));
        EXPECT_EQ(at(px, c.x + c.width - 1, c.y), (std::array<int, 4>{0, 0, 255, 255}));
        EXPECT_EQ(at(px, c.x + c.width, mid)[3], 0) << "nothing past the rectangle";
        EXPECT_EQ(at(px, c.x, c.y + c.height)[3], 0) << "nor above it";
    }
    // Narrower than its caps: they share the width.
    gl.clear(GLenums::kColorBufferBit);
    HKSetBackingScaleFactor(1.0f);
    // Two caps of 4 do not fit into 6 pixels, so each gets 3: red 10..12, blue 13..15, and 16 is
    // already outside.
    button.draw(10, 10, 6, 10);
    const std::vector<float> px = target->readRGBA(gl);
    EXPECT_EQ(at(px, 12, 15)[0], 255);
    EXPECT_EQ(at(px, 13, 15)[2], 255);
    EXPECT_EQ(at(px, 16, 15)[3], 0);
}

TEST_F(MultiPartTextureTest, AFrameKeepsItsCornersAndEdgesRoundAnEmptyMiddle)
{
    // Corners red, edges green, the middle clear; 2 points at the left, the
    // right and the top, 5 at the bottom.
    const auto corner = [](int w, int h) { return solid(w, h, 255, 0, 0); };
    const auto edge = [](int w, int h) { return solid(w, h, 0, 255, 0); };
    HKMultiResTexture::Level clear1;
    clear1.width = clear1.height = 1;
    clear1.rgba = {0, 0, 0, 0};
    HKMultiResTexture::Level clear2;
    clear2.width = clear2.height = 2;
    // 2 × 2 pixels of 4 bytes each make 16.
    clear2.rgba.assign(16, 0);
    // Top row first, then the middle row, then the bottom one. Each edge is 1 point long in the
    // direction it stretches.
    const HKMultiResMultiPartTexture frame({corner(2, 2), edge(1, 2), corner(2, 2), edge(2, 1),
                                            std::make_shared<HKMultiResTexture>(clear1, clear2), edge(2, 1),
                                            corner(2, 5), edge(1, 5), corner(2, 5)});
    ASSERT_TRUE(frame.isComplete());
    Rasterine::GL gl;
    HKSetBackingScaleFactor(2.0f);
    // Covers x 10..69 and y 10..59. At scale 2 the sides are 4 pixels wide, the top is 4 high
    // (rows 56..59) and the bottom 10 high (rows 10..19). The unequal heights would reveal a frame
    // drawn upside down.
    frame.draw(10, 10, 60, 50);
    const std::vector<float> px = target->readRGBA(gl);
    EXPECT_EQ(at(px, 10, 10)[0], 255) << "bottom-left corner";
    EXPECT_EQ(at(px, 13, 19)[0], 255) << "10 pixels high at scale 2";
    EXPECT_EQ(at(px, 13, 20)[1], 255) << "then the left edge";
    EXPECT_EQ(at(px, 14, 30)[3], 0) << "the middle is clear";
    EXPECT_EQ(at(px, 40, 12)[1], 255) << "the bottom edge";
    EXPECT_EQ(at(px, 40, 59)[1], 255) << "the top edge";
    EXPECT_EQ(at(px, 69, 59)[0], 255) << "top-right corner";
    EXPECT_EQ(at(px, 69, 56)[0], 255);
    EXPECT_EQ(at(px, 69, 55)[1], 255) << "4 pixels high at the top";
    EXPECT_EQ(at(px, 70, 30)[3], 0);
}

TEST_F(MultiPartTextureTest, ALabelIsDrawnAgainOnlyWhenItsTextOrTheScaleChanges)
{
    ui::offscreen::startGui(); // the back-end that paints into images
    ASSERT_TRUE(ui::canPaintIntoImage());
    ui::TextAttributes attrs;
    attrs.font.size = 12;
    attrs.color = ui::Color{1, 1, 1, 1};
    const std::shared_ptr<HKMultiResStringTexture> label = HKMakeStringTexture("Camera", attrs);
    // The size is known in points before anything has been drawn.
    const double w = label->width();
    EXPECT_GT(w, 20);
    EXPECT_GT(label->height(), 10);
    label->setString("Camera 2");
    EXPECT_GT(label->width(), w) << "measured when the text changes";
    EXPECT_EQ(label->redraws(), 0) << "drawn only when drawn";

    Rasterine::GL gl;
    label->draw(4, 4);
    // A second place with the same text and scale reuses the image, so the count stays at 1.
    label->draw(4, 40);
    EXPECT_EQ(label->redraws(), 1);
    ASSERT_NE(label->texture(), nullptr);
    EXPECT_NEAR(label->texture()->usedWidth(), label->width(), 1.0);
    HKSetBackingScaleFactor(2.0f);
    // The scale is compared at the draw: setting it above does not touch the label, and this call
    // makes the second image.
    label->draw(4, 4);
    EXPECT_EQ(label->redraws(), 2);
    EXPECT_EQ(label->drawnScale(), 2.0);
    EXPECT_NEAR(label->texture()->usedWidth(), 2 * label->width(), 2.0) << "twice the pixels, the same points";
    // Setting an equal text does not make the image stale.
    label->setString("Camera 2");
    label->draw(4, 4);
    EXPECT_EQ(label->redraws(), 2);
    label->setString("Top");
    label->draw(4, 4);
    EXPECT_EQ(label->redraws(), 3);
    const std::vector<float> px = target->readRGBA(gl);
    int lit = 0;
    // The scale is still 2, so the label covers twice its size in points. The area must end within
    // the 96-pixel target, as at() does not check its coordinates.
    for (int y = 4; y < 4 + 2 * static_cast<int>(label->height()); ++y)
        for (int x = 4; x < 4 + 2 * static_cast<int>(label->width()); ++x)
            lit += at(px, x, y)[3] > 128;
    EXPECT_GT(lit, 20) << "the text shows";
    EXPECT_EQ(HKMultiResStringTexture(attrs).width(), 0) << "no text, no size";
}
