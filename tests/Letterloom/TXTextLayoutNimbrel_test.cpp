// The flattened layer's passes: the attribute each pass draws for every
// pair of layer orders, and the window culling of crawling and scrolling
// layers at the margins.

#include <Letterloom/TXTextLayout.h>

#include <gtest/gtest.h>

namespace txtextlayoutnimbrel_test {

TEST(TXTextLayoutNimbrel, PassOrderFollowsTheOutlineAndGlowLayerOrders)
{
    constexpr unsigned kFace = 0, kOutline = 1, kGlow = 2, kShadow = 3;
    struct Case {
        int outline, glow;
        unsigned passes[4];
    };
    const Case cases[] = {
        {0, 0, {kShadow, kOutline, kGlow, kFace}},
        {0, 1, {kShadow, kOutline, kFace, kGlow}},
        {1, 0, {kShadow, kGlow, kFace, kOutline}},
        {1, 1, {kShadow, kFace, kOutline, kGlow}},
        {2, 0, {kShadow, kFace, kOutline, kGlow}},
        {0, 2, {kShadow, kFace, kOutline, kGlow}},
        {-1, 0, {kShadow, kFace, kOutline, kGlow}},
    };
    for (const Case& c : cases)
        for (unsigned pass = 0; pass < 4; ++pass)
            EXPECT_EQ(TXTextLayout::attributeForPass(pass, c.outline, c.glow), c.passes[pass])
                << "orders (" << c.outline << ", " << c.glow << ") pass " << pass;
}

TEST(TXTextLayoutNimbrel, CrawlAndScrollCullGlyphsWhollyOutsideTheWindow)
{
    // A glyph box of 10 × 20 at its own origin; the window runs from 0 to
    // 100 across and from 0 (bottom) to 50 (top).
    const KWRect<double> box(0, 0, 10, 20);
    struct Case {
        const char* what;
        bool crawl;
        double gx, gy, extra, px, py;
        bool outside;
    };
    const Case cases[] = {
        {"crawl: inside", true, 0, 0, 0, 50, 0, false},
        {"crawl: just right of the right edge", true, 0, 0, 0, 100.5, 0, true},
        {"crawl: touching the right edge", true, 0, 0, 0, 100, 0, false},
        {"crawl: right, but its blur reaches back", true, 1, 0, 0, 100.5, 0, false},
        {"crawl: right, but its outline reaches back", true, 0, 0, 1, 100.5, 0, false},
        {"crawl: just left of the left edge", true, 0, 0, 0, -10.5, 0, true},
        {"crawl: left, blurred back in", true, 0.6, 0, 0, -10.5, 0, false},
        {"crawl: far above is not crawl's business", true, 0, 0, 0, 50, 500, false},
        {"scroll: inside", false, 0, 0, 0, 0, 10, false},
        {"scroll: above the top", false, 0, 0, 0, 0, 50.5, true},
        {"scroll: above, blurred back in", false, 0, 1, 0, 0, 50.5, false},
        {"scroll: below the bottom", false, 0, 0, 0, 0, -20.5, true},
        {"scroll: below, outline reaches back", false, 0, 0, 1, 0, -20.5, false},
        {"scroll: far right is not scroll's business", false, 0, 0, 0, 500, 10, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TXTextLayout::isOutsideWindow(c.crawl, box, c.gx, c.gy, c.extra, c.px, c.py, 0, 100, 50, 0),
                  c.outside)
            << c.what;
    // The edges come in already moved by the ticker: a ticker of 30 moves
    // the window to (−30, 70), and a glyph at 75 is out.
    EXPECT_TRUE(TXTextLayout::isOutsideWindow(true, box, 0, 0, 0, 75, 0, -30, 70, 50, 0));
    EXPECT_FALSE(TXTextLayout::isOutsideWindow(true, box, 0, 0, 0, 65, 0, -30, 70, 50, 0));
}

} // namespace txtextlayoutnimbrel_test
