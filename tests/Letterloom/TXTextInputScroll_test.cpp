// Scrolling an editable text layer inside its margin box.

#include "TextLayerFixture.h"

#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextScrollBehavior.h>
#include <Letterloom/TXTextScrollBehavior_Factory.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/state/QVSnap.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace txtextinputscroll_test {

class TXTextInputScrollTest : public txtest::TextLayerFixture {
protected:
    TXTextInputScrollTest()
    {
        _app.noUI = true;
        _app.setCurrentDoc(window.getDocument());
        scene = window.getDocument()->getScene();
        layer = TXTextInput::create(KWString("Text"), 0);
        scene->addRootNode(layer);
    }
    ~TXTextInputScrollTest() override { _app.setCurrentDoc(nullptr); }

    /// Ten lines in a paragraph box 400 wide and 100 high.
    void tenLines(int method)
    {
        std::u16string text;
        for (int i = 0; i < 10; ++i)
            text += (i ? u"\nline " : u"line ") + std::u16string(1, char16_t(u'0' + i));
        layer->setLayoutMethod(method);
        layer->setParagraphBounds(KWRect<double>(0, -100, 400, 100));
        layer->setText(kCMTimeZero, KWString(text));
        layer->doLayout(QVRenderState(kCMTimeZero));
        layer->enableScroll(true);
    }
    double scrollable() { return layer->getScrollableHeight(QVRenderState(kCMTimeZero)); }

    QVObjCDocument window;
    QVScene* scene = nullptr;
    TXTextInput* layer = nullptr;
};

TEST_F(TXTextInputScrollTest, ThePositionIsClampedAndScalesTheScrollableDistance)
{
    tenLines(TXTextLayout::kLayoutParagraph);
    const double s = scrollable();
    ASSERT_GT(s, 100.0);
    EXPECT_EQ(layer->setScrollPosition(1.5, true), 1.0);
    EXPECT_EQ(layer->setScrollPosition(-0.5, true), 0.0);
    EXPECT_EQ(layer->setScrollPosition(1.5, false), 1.5);
    EXPECT_DOUBLE_EQ(layer->getScrollPositionInPixels(), 1.5 * (s - 100.0));
    EXPECT_DOUBLE_EQ(layer->getPagePercent(QVRenderState(kCMTimeZero)), 100.0 / s);

    // Page down on a paragraph or scroll layer moves on; up goes back.
    layer->setScrollPosition(0.0, true);
    layer->scrollPageDown(QVRenderState(kCMTimeZero));
    EXPECT_DOUBLE_EQ(layer->getScrollPosition(), 100.0 / s);
    layer->scrollPageUp(QVRenderState(kCMTimeZero));
    EXPECT_DOUBLE_EQ(layer->getScrollPosition(), 0.0);

    // A box taller than the text: always 0.
    layer->setParagraphBounds(KWRect<double>(0, -4000, 400, 4000));
    EXPECT_EQ(layer->setScrollPosition(0.5, true), 0.0);
    layer->setScrollPosition(0.5, false);
    EXPECT_EQ(layer->getScrollPositionInPixels(), 0.0);
    EXPECT_EQ(layer->getScrollPosition(), 0.0);
}

// The hit-test box of a text that holds characters is the element's
// bounds, moved by the scroll position in pixels: along y for paragraph
// and scroll layouts, along x for a crawl, not at all for type.
TEST_F(TXTextInputScrollTest, TheHitCheckBoxMovesWithTheScrollPosition)
{
    const QVRenderState state(kCMTimeZero);
    struct Case {
        int method;
        bool alongX, alongY;
    };
    const Case cases[] = {
        {TXTextLayout::kLayoutType, false, false},
        {TXTextLayout::kLayoutParagraph, false, true},
        {TXTextLayout::kLayoutScroll, false, true},
        {TXTextLayout::kLayoutCrawl, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        tenLines(c.method);
        layer->setScrollPosition(0.5, false);
        const double pixels = layer->getScrollPositionInPixels();
        if (c.method == TXTextLayout::kLayoutParagraph) {
            EXPECT_GT(pixels, 0.0) << "the case scrolls";
        }
        KWRect<double> bounds, hit;
        layer->getBounds(&bounds, state);
        layer->getBoundsForHitCheck(&hit, state);
        EXPECT_DOUBLE_EQ(hit.x, bounds.x + (c.alongX ? pixels : 0.0));
        EXPECT_DOUBLE_EQ(hit.y, bounds.y + (c.alongY ? pixels : 0.0));
        EXPECT_DOUBLE_EQ(hit.width, bounds.width);
        EXPECT_DOUBLE_EQ(hit.height, bounds.height);
    }
}

TEST_F(TXTextInputScrollTest, ScalingToTheMarginsAlongTheAxisTurnsScrollingOff)
{
    tenLines(TXTextLayout::kLayoutParagraph);
    EXPECT_TRUE(layer->getEnableScroll());
    auto* scaling =
        dynamic_cast<QVChannel*>(layer->getObjectFolder().getChildWithID(TXTextLayout::kScaleToMarginsID));
    ASSERT_NE(scaling, nullptr);
    for (double value : {2.0, 3.0}) {
        scaling->setValue(kCMTimeZero, value);
        EXPECT_FALSE(layer->getEnableScroll()) << value;
        layer->setScrollPosition(1.0, false);
        EXPECT_EQ(layer->getScrollPositionInPixels(), 0.0);
    }
    scaling->setValue(kCMTimeZero, 1.0); // left and right: horizontal text scrolls on
    EXPECT_TRUE(layer->getEnableScroll());
    layer->enableScroll(false);
    EXPECT_FALSE(layer->getEnableScroll());
}

TEST_F(TXTextInputScrollTest, ScrollingACharacterIntoViewStaysFinite)
{
    tenLines(TXTextLayout::kLayoutParagraph);
    layer->setScrollPosition(0.0, true);
    // The last line comes into view at the end of the scroll.
    const double end = layer->scrollToFitCharOffset(layer->getLength() - 1, true, 0.0);
    EXPECT_GT(end, 0.0);
    EXPECT_LE(end, 1.0);
    // Offsets past the text are held to its last character.
    EXPECT_TRUE(std::isfinite(layer->scrollToFitCharOffset(0xFFFFFFF0u, false, 0.0)));
    // The first line back at the start.
    EXPECT_EQ(layer->scrollToFitCharOffset(0, false, 0.0), 0.0);

    // A box exactly as high as the text: no scrollable distance, position 0.
    const double s = scrollable();
    layer->setParagraphBounds(KWRect<double>(0, -s, 400, s));
    layer->setScrollPosition(0.3, false);
    EXPECT_EQ(layer->scrollToFitCharOffset(5, false, 0.0), 0.0);
    EXPECT_EQ(layer->getScrollPosition(), 0.0);

    // Type layout never scrolls.
    layer->setLayoutMethod(TXTextLayout::kLayoutType);
    layer->setScrollPosition(0.3, false);
    EXPECT_EQ(layer->scrollToFitCharOffset(5, false, 0.0), 0.0);
    EXPECT_EQ(layer->getScrollPosition(), 0.3);
}

TEST_F(TXTextInputScrollTest, PagingACrawlRunsTheOtherWay)
{
    tenLines(TXTextLayout::kLayoutCrawl);
    layer->setParagraphBounds(KWRect<double>(0, -100, 50, 100));
    layer->setScrollPosition(0.5, false);
    const double before = layer->getScrollPosition();
    layer->scrollPageUp(QVRenderState(kCMTimeZero));
    EXPECT_GE(layer->getScrollPosition(), before);
}

TEST_F(TXTextInputScrollTest, TheLayoutServesTheScrollTargetADeletionLeaves)
{
    tenLines(TXTextLayout::kLayoutParagraph);
    layer->setScrollPosition(0.0, true);
    // Deleting the last character leaves its predecessor to be shown; the
    // next layout scrolls to it and clears the target.
    layer->deleteText(kCMTimeZero, layer->getLength() - 1, 1, false);
    EXPECT_EQ(layer->getPendingScrollCharOffset(), static_cast<std::uint32_t>(layer->getLength() - 1));
    layer->setScrollPosition(0.0, true);
    layer->invalidateLayout();
    layer->doLayout(QVRenderState(kCMTimeZero));
    EXPECT_EQ(layer->getPendingScrollCharOffset(), TXTextLayout::kNoPendingScroll);
    const double served = layer->getScrollPosition();
    EXPECT_GT(served, 0.0) << "the last line scrolled into view";
    EXPECT_DOUBLE_EQ(layer->scrollToFitCharOffset(layer->getLength() - 1, true, 0.0), served);
    // With no target the next layout leaves the scroll alone.
    layer->setScrollPosition(0.0, true);
    layer->invalidateLayout();
    layer->doLayout(QVRenderState(kCMTimeZero));
    EXPECT_EQ(layer->getScrollPosition(), 0.0);
}

// A still image of the scene, and a layer whose text went, start the
// scroll over; an ordinary pass keeps it.
TEST_F(TXTextInputScrollTest, AStillImageAndAnEmptyTextStartTheScrollOver)
{
    struct Case {
        const char* what;
        bool stillImage;
        bool emptied;
        double expected;
    };
    for (const Case& c : {Case{"an ordinary pass", false, false, 0.5}, Case{"a still image", true, false, 0.0},
                          Case{"the text emptied", false, true, 0.0}}) {
        SCOPED_TRACE(c.what);
        tenLines(TXTextLayout::kLayoutParagraph);
        ASSERT_EQ(layer->setScrollPosition(0.5, true), 0.5);
        scene->setRenderedImageRequested(c.stillImage);
        if (c.emptied)
            layer->setText(kCMTimeZero, KWString(""));
        else
            layer->getLeftMarginChannel().setValue(kCMTimeZero, layer->getLeftMarginChannel().getValueAsDouble(kCMTimeZero) + 1.0);
        layer->doLayout(QVRenderState(kCMTimeZero));
        EXPECT_EQ(layer->getScrollPosition(), c.expected);
        scene->setRenderedImageRequested(false);
    }
}

TEST_F(TXTextInputScrollTest, AnEmptyPathLayerStillGetsItsPath)
{
    layer->setLayoutMethod(TXTextLayout::kLayoutPath);
    layer->setText(kCMTimeZero, KWString(""));
    // The switch fitted a path to the text; without its points the pass
    // makes it again for the empty text.
    layer->deletePathKeypoints();
    ASSERT_FALSE(layer->isPathInitialized());
    layer->doLayout(QVRenderState(kCMTimeZero));
    EXPECT_TRUE(layer->isPathInitialized());
}

// Text taller than its box sits at the top of it while it scrolls; with
// scrolling off the vertical alignment places it.
TEST_F(TXTextInputScrollTest, ScrollingTextTallerThanItsBoxKeepsToTheTop)
{
    tenLines(TXTextLayout::kLayoutParagraph);
    layer->getAlignmentCompound().getVerticalAlignment().setValue(kCMTimeZero, 1.0);
    const double top = layer->getTopMarginChannel().getValueAsDouble(kCMTimeZero);
    const double a0 = layer->getParagraphStyles().front()->getLineMetrics().front().ascender;
    for (const bool scrolling : {true, false}) {
        SCOPED_TRACE(scrolling ? "scrolling" : "not scrolling");
        layer->enableScroll(scrolling);
        ASSERT_EQ(layer->getEnableScroll(), scrolling);
        double ax = 0.0, ay = 0.0;
        layer->getAlignmentOffset(ax, ay, QVRenderState(kCMTimeZero));
        EXPECT_EQ(ay == top - a0, scrolling) << ay;
    }
    // The scroll switch decides, not whether scrolling moves the text: a
    // still image of the scene keeps scrolling text at the top.
    layer->enableScroll(true);
    scene->setRenderedImageRequested(true);
    ASSERT_FALSE(layer->getEnableScroll());
    double ax = 0.0, ay = 0.0;
    layer->getAlignmentOffset(ax, ay, QVRenderState(kCMTimeZero));
    scene->setRenderedImageRequested(false);
    EXPECT_EQ(ay, top - a0);
}

// An inverted margin box (its top below its bottom) is as tall as the
// upright one: text shorter than it follows the vertical alignment while it
// scrolls, measured from the top margin.
TEST_F(TXTextInputScrollTest, TextShorterThanAnInvertedBoxFollowsTheVerticalAlignment)
{
    layer->setLayoutMethod(TXTextLayout::kLayoutParagraph);
    layer->setText(kCMTimeZero, KWString("line 0\nline 1"));
    layer->unlockMargins();
    layer->getLeftMarginChannel().setValue(kCMTimeZero, 0.0);
    layer->getRightMarginChannel().setValue(kCMTimeZero, 400.0);
    layer->getBottomMarginChannel().setValue(kCMTimeZero, 0.0);
    layer->getTopMarginChannel().setValue(kCMTimeZero, -200.0);
    layer->doLayout(QVRenderState(kCMTimeZero));
    layer->enableScroll(true);
    ASSERT_TRUE(layer->getEnableScroll());
    ASSERT_EQ(layer->getTopMarginChannel().getValueAsDouble(kCMTimeZero), -200.0);
    KWRect<double> box;
    layer->getParagraphBounds(box);
    ASSERT_EQ(box.height, 200.0);

    const auto& paragraphs = layer->getParagraphStyles();
    ASSERT_EQ(paragraphs.size(), 2u);
    const double a0 = paragraphs.front()->getLineMetrics().front().ascender;
    const double s = layer->getBothMarginScale(kCMTimeZero);
    const double spacing = layer->getLineSpacingChannel()->getValueAsDouble(kCMTimeZero);
    double h = 0.0;
    for (const auto& p : paragraphs)
        for (const TXLineMetrics& m : p->getLineMetrics())
            h += m.ascender - m.descender + p->getLineSpacingChannel().getValueAsDouble(kCMTimeZero) * s + spacing;
    h -= paragraphs.back()->getLineSpacingChannel().getValueAsDouble(kCMTimeZero) * s;
    ASSERT_GT(h, 0.0);
    ASSERT_LT(h, 200.0);

    // The signed height of the box (top - bottom = -200) places the block.
    struct Case {
        int alignment;
        double ay;
    };
    for (const Case c : {Case{0, -200.0 - a0}, Case{1, -200.0 - a0 + 100.0 + 0.5 * h}, Case{2, -200.0 - a0 + 200.0 + h}}) {
        SCOPED_TRACE(c.alignment);
        layer->getAlignmentCompound().getVerticalAlignment().setValue(kCMTimeZero, c.alignment);
        double ax = 0.0, ay = 0.0;
        layer->getAlignmentOffset(ax, ay, QVRenderState(kCMTimeZero));
        EXPECT_EQ(ax, 0.0);
        EXPECT_NEAR(ay, c.ay, 1e-9);
    }
}

// The canvas snaps to the selected characters' box: a selection of the
// first two of eight characters gives a narrower box than the whole text.
TEST_F(TXTextInputScrollTest, SnapsFollowTheSelection)
{
    layer->setLayoutMethod(TXTextLayout::kLayoutType);
    layer->setText(kCMTimeZero, KWString("abcdefgh"));
    layer->doLayout(QVRenderState(kCMTimeZero));
    auto widthOfSnaps = [&] {
        QVSnapSet snaps;
        layer->createSnapSetForCamera(nullptr, snaps, QVRenderState(kCMTimeZero), false, true);
        const auto left = std::find_if(snaps.begin(), snaps.end(), [](const QVSnap& s) { return s.kind == kQVSnapLeft; });
        const auto right =
            std::find_if(snaps.begin(), snaps.end(), [](const QVSnap& s) { return s.kind == kQVSnapRight; });
        EXPECT_TRUE(left != snaps.end() && right != snaps.end());
        return left != snaps.end() && right != snaps.end() ? right->position - left->position : 0.0f;
    };
    layer->setSelection(0, 8);
    const float whole = widthOfSnaps();
    layer->setSelection(0, 2);
    const float two = widthOfSnaps();
    EXPECT_GT(whole, 0.0f);
    EXPECT_GT(two, 0.0f);
    EXPECT_LT(two, whole * 0.5f);
}

// The snap candidates on the film: the centre lines span the selection's
// whole box; the edge lines stand 1 unit inside it at the left and bottom
// and 2 inside at the right and top, but a box 3 units wide (or high) or
// less keeps its x and width (or y and height).
TEST_F(TXTextInputScrollTest, EdgeSnapsStandInsideTheBoxUnlessItIsNarrow)
{
    layer->setLayoutMethod(TXTextLayout::kLayoutType);
    layer->setText(kCMTimeZero, KWString("abcdefgh"));
    layer->doLayout(QVRenderState(kCMTimeZero));
    layer->setSelection(0, 8);
    const QVRenderState state(kCMTimeZero);
    QVRenderState selection = state;
    selection.setModeWord(1);
    KWRect<double> r(0, 0, -1, -1);
    layer->getSelectionBounds(&r, selection);
    ASSERT_GT(r.width, 10.0);
    ASSERT_GT(r.height, 10.0);
    auto* scale = dynamic_cast<QVChannelFolder*>(&layer->getScaleChannel());
    ASSERT_NE(scale, nullptr);
    for (const double sx : {1.0, 0.001}) {
        SCOPED_TRACE(sx);
        dynamic_cast<QVChannel*>(scale->getChild(0))->setValue(kCMTimeZero, sx);
        KWMatrix44Tmpl<double> m;
        layer->getTransformMatrix(&m, state);
        m = scene->calcWorldToFilmSpaceMatrixForCamera(nullptr) * m;
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (const auto& [px, py] : {std::pair{r.x, r.y}, {r.x + r.width, r.y}, {r.x, r.y + r.height},
                                     {r.x + r.width, r.y + r.height}}) {
            const KWVector3<double> p = m.transform(KWVector3<double>(px, py, 0.0));
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        const double x = x0, y = y0, w = x1 - x0, h = y1 - y0;
        ASSERT_EQ(w <= 3.0, sx < 1.0);
        ASSERT_GT(h, 3.0);
        const double ex = w > 3.0 ? x + 1.0 : x, ew = w > 3.0 ? w - 3.0 : w;
        const double ey = y + 1.0, eh = h - 3.0;
        struct Want {
            int kind;
            double position, minimum, maximum;
        };
        const Want wants[] = {
            {0x102, x + w / 2, y, y + h},      {0x202, y + h / 2, x, x + w},      {0x101, ex, ey, ey + eh},
            {0x104, ex + ew, ey, ey + eh},     {0x201, ey, ex, ex + ew},          {0x204, ey + eh, ex, ex + ew},
        };
        QVSnapSet snaps;
        layer->createSnapSetForCamera(nullptr, snaps, state, true, true);
        EXPECT_EQ(snaps.size(), 6u);
        for (const Want& want : wants) {
            const auto found =
                std::find_if(snaps.begin(), snaps.end(), [&](const QVSnap& s) { return s.kind == want.kind; });
            ASSERT_NE(found, snaps.end()) << std::hex << want.kind;
            EXPECT_NEAR(found->position, want.position, 1e-3) << std::hex << want.kind;
            EXPECT_NEAR(found->minimum, want.minimum, 1e-3) << std::hex << want.kind;
            EXPECT_NEAR(found->maximum, want.maximum, 1e-3) << std::hex << want.kind;
        }
    }
}

// Scrolling a character of a paragraph layer into view: with D the
// scrollable distance, P the glyph's line position, A0 the first line's
// ascender and a its own line's, the position becomes
// v = (|P - A0| - E) / D to bring its line to the bottom of the box, or
// u = |P - A0 + a| / D to bring it to the top; a character in view stays.
TEST_F(TXTextInputScrollTest, ACharacterScrollsIntoViewByItsLinePosition)
{
    tenLines(TXTextLayout::kLayoutParagraph);
    const double s = scrollable(), e = 100.0, d = s - e;
    ASSERT_GT(d, 100.0);
    const std::uint32_t c = 5 * 7 + 2; // in line 5 ("line 5")
    const TXTextObject* g = nullptr;
    for (const auto& o : layer->getTextObjects())
        if (o->charIndex == c)
            g = o.get();
    ASSERT_NE(g, nullptr);
    const double p = g->linePosition.y;
    const double a0 = layer->getParagraphStyles()[0]->getLineMetrics().front().ascender;
    const double a = layer->getParagraphStyles()[5]->getLineMetrics().front().ascender;
    const double u = std::fabs(p - a0 + a) / d, v = (std::fabs(p - a0) - e) / d;
    ASSERT_GT(v, 0.0);
    ASSERT_LT(u, 1.0);
    ASSERT_LT(v, u);
    layer->setScrollPosition(0.0, true);
    EXPECT_DOUBLE_EQ(layer->scrollToFitCharOffset(c, false, 0.0), v);
    EXPECT_DOUBLE_EQ(layer->scrollToFitCharOffset(c, true, 0.0), v) << "in view now: unchanged";
    layer->setScrollPosition(0.0, true);
    EXPECT_DOUBLE_EQ(layer->scrollToFitCharOffset(c, true, 0.0), u);
    // A margin moves the far limit in: at v, a margin beyond u - v counts
    // the character as out of view.
    layer->setScrollPosition(v, true);
    EXPECT_DOUBLE_EQ(layer->scrollToFitCharOffset(c, true, 0.5 * (u - v)), v);
    EXPECT_DOUBLE_EQ(layer->scrollToFitCharOffset(c, true, u - v + 0.01), u);
}

// A paragraph layer reports its margin box, moved by the scroll offset in
// pixels; its flat local volume is the box as it stands.
TEST_F(TXTextInputScrollTest, TheParagraphBoxBoundsMoveWithTheScroll)
{
    tenLines(TXTextLayout::kLayoutParagraph);
    layer->didFinishInitializing(false);
    layer->setScrollPosition(0.5, true);
    layer->dirty();
    const double pixels = layer->getScrollPositionInPixels();
    ASSERT_GT(pixels, 10.0);
    KWRect<double> box;
    layer->getParagraphBounds(box);
    KWRect<double> bounds(0, 0, -1, -1);
    layer->getOriginalBounds(bounds, QVRenderState(kCMTimeZero));
    EXPECT_DOUBLE_EQ(bounds.x, box.x);
    EXPECT_DOUBLE_EQ(bounds.y, box.y - pixels);
    EXPECT_DOUBLE_EQ(bounds.width, box.width);
    EXPECT_DOUBLE_EQ(bounds.height, box.height);
    KWBox<double> volume;
    layer->getLocalVolume(volume, QVRenderState(kCMTimeZero));
    EXPECT_EQ(volume, KWBox<double>(box.x, box.x + box.width, box.y, box.y + box.height, 0.0, 0.0));
}

// A crawl scrolls a character into view along its line: with p its line
// position less the right margin, L the last glyph's typographic x and b its
// own typographic box, u = |p + L + b.x + b.width| / D and
// v = (|p + L + b.x| - E) / D; outside [v, u] it moves to u, or to v when
// aligning to the end.
TEST_F(TXTextInputScrollTest, ACrawlScrollsACharacterIntoViewAlongItsLine)
{
    tenLines(TXTextLayout::kLayoutCrawl);
    const double s = scrollable(), e = 400.0, d = s - e;
    ASSERT_GT(d, 100.0);
    const std::uint32_t c = 9 * 7 + 3; // near the end of the crawl
    const TXTextObject* g = nullptr;
    const TXTextObject* last = nullptr;
    for (const auto& o : layer->getTextObjects()) {
        if (o->charIndex == c)
            g = o.get();
        if (o->charIndex == layer->getLength() - 1)
            last = o.get();
    }
    ASSERT_NE(g, nullptr);
    ASSERT_NE(last, nullptr);
    const double p = g->linePosition.x - layer->getRightMarginChannel().getValueAsDouble(kCMTimeZero);
    const double l = last->typographicBounds.x;
    const KWRect<double>& b = g->typographicBounds;
    const double u = std::fabs(p + l + b.x + b.width) / d, v = (std::fabs(p + l + b.x) - e) / d;
    ASSERT_LT(v, 0.5 * u) << "the character is in view at half of u";
    for (const bool alignEnd : {false, true}) {
        SCOPED_TRACE(alignEnd);
        // Scrolled past it: back to u, or to v when aligning to the end.
        const double past = std::min(1.0, u + 0.2);
        ASSERT_EQ(layer->setScrollPosition(past, true), past);
        EXPECT_DOUBLE_EQ(layer->scrollToFitCharOffset(c, alignEnd, 0.0), std::clamp(alignEnd ? v : u, 0.0, 1.0));
        // In view: unchanged.
        layer->setScrollPosition(0.5 * u, true);
        EXPECT_DOUBLE_EQ(layer->scrollToFitCharOffset(c, alignEnd, 0.0), 0.5 * u);
    }
}


// Vertical text crawls down its column: with p the glyph's line position
// less the top margin, L the bottom of the last glyph's typographic box
// (y + height) and b the glyph's own box, u = (|p - L + b.y| - E) / D and
// v = |p - L - (b.y + b.height)| / D; outside [v, u] the position moves to
// u, or to v when aligning to the end.
TEST_F(TXTextInputScrollTest, AVerticalCrawlScrollsACharacterIntoViewDownItsColumn)
{
    layer->getDirectionChannel().setValue(kCMTimeZero, 1.0);
    tenLines(TXTextLayout::kLayoutCrawl);
    ASSERT_TRUE(layer->isVerticalLayout());
    const double s = scrollable(), e = 100.0, d = s - e;
    ASSERT_GT(d, 100.0) << "a vertical crawl scrolls along y, through a box 100 high";
    const std::uint32_t last = layer->getLength() - 1;
    for (const std::uint32_t c : {std::uint32_t{2}, std::uint32_t{5 * 7 + 3}, last}) {
        SCOPED_TRACE(c);
        const TXTextObject* g = nullptr;
        const TXTextObject* end = nullptr;
        for (const auto& o : layer->getTextObjects()) {
            if (o->charIndex == c)
                g = o.get();
            if (o->charIndex == last)
                end = o.get();
        }
        ASSERT_NE(g, nullptr);
        ASSERT_NE(end, nullptr);
        const double p = g->linePosition.y - layer->getTopMarginChannel().getValueAsDouble(kCMTimeZero);
        const double l = end->typographicBounds.y + end->typographicBounds.height;
        const KWRect<double>& b = g->typographicBounds;
        const double u = (std::fabs(p - l + b.y) - e) / d, v = std::fabs(p - l - (b.y + b.height)) / d;
        for (const bool alignEnd : {false, true}) {
            for (const double pos : {0.0, 1.0}) {
                ASSERT_EQ(layer->setScrollPosition(pos, true), pos);
                const double want = pos > u || pos < v ? std::clamp(alignEnd ? v : u, 0.0, 1.0) : pos;
                EXPECT_DOUBLE_EQ(layer->scrollToFitCharOffset(c, alignEnd, 0.0), want)
                    << "from " << pos << (alignEnd ? " to the end" : " to the start") << " u " << u << " v " << v;
            }
        }
    }
}

// A text with nothing to scroll along its axis (S = 0) has a page percent of
// 0, and paging leaves the position where it was.
TEST_F(TXTextInputScrollTest, ThePagePercentWithNothingToScrollIsZero)
{
    // A crawl scrolls along x; a lone line feed has no width.
    layer->setLayoutMethod(TXTextLayout::kLayoutCrawl);
    layer->setParagraphBounds(KWRect<double>(0, -100, 400, 100));
    layer->setText(kCMTimeZero, KWString(u"\n"));
    layer->doLayout(QVRenderState(kCMTimeZero));
    layer->enableScroll(true);
    ASSERT_EQ(scrollable(), 0.0);
    EXPECT_EQ(layer->getPagePercent(QVRenderState(kCMTimeZero)), 0.0);
    layer->setScrollPosition(0.0, false);
    layer->scrollPageDown(QVRenderState(kCMTimeZero));
    EXPECT_EQ(layer->getScrollPosition(), 0.0);
}

// The credit spacing of an adaptive scroll behaviour spreads the paragraphs
// only while the layer itself does not scroll.
TEST_F(TXTextInputScrollTest, TheCreditSpacingIsLeftOutWhileTheLayerScrolls)
{
    layer->setLayoutMethod(TXTextLayout::kLayoutScroll);
    layer->setParagraphBounds(KWRect<double>(0, -400, 400, 400));
    layer->setText(kCMTimeZero, KWString(u"Directed by\nNobody"));
    auto* scroll = dynamic_cast<TXTextScrollBehavior*>(
        TXTextScrollBehavior_Factory::_instance->createBehavior(KWString("Scroll"), 0));
    ASSERT_NE(scroll, nullptr);
    layer->addBehavior(scroll, nullptr);
    // Adaptive spacing needs a vertical scroll with flicker adjustment.
    scroll->getScrollDirectionChan()->setValue(kCMTimeZero, TXTextScrollBehavior::kVertical);
    scroll->getSpeedControlChan()->setValue(kCMTimeZero, TXTextScrollBehavior::kStartAndEnd);
    scroll->getInterlaceAdjustChan()->setValue(kCMTimeZero, 1);
    // Per paragraph; the behaviour has not run, so it has no rate and leaves
    // the spacing as it stands.
    scroll->getAdaptiveLineSpacingChan()->setValue(kCMTimeZero, 2);
    ASSERT_EQ(scroll->getAdaptiveLineSpacing(), 2);
    auto* credit = dynamic_cast<QVChannel*>(layer->getObjectFolder().getChildWithID(TXTextLayout::kCreditScrollLineSpacingID));
    ASSERT_NE(credit, nullptr);
    credit->setValue(kCMTimeZero, 7.0);
    const auto gap = [&] {
        layer->invalidateLayout();
        layer->doLayout(QVRenderState(kCMTimeZero));
        EXPECT_EQ(layer->getAdaptiveLineSpacingMode(), 2);
        EXPECT_EQ(credit->getValueAsDouble(kCMTimeZero), 7.0);
        double first = 0.0, second = 0.0;
        for (const auto& o : layer->getTextObjects()) {
            if (o->charIndex == 0)
                first = o->getPosition(kCMTimeZero).y;
            if (o->charIndex == 12)
                second = o->getPosition(kCMTimeZero).y;
        }
        return first - second;
    };
    layer->enableScroll(false);
    ASSERT_FALSE(layer->getEnableScroll());
    // The pass places the glyphs before it reads the behaviour's mode: the
    // pass after it spaces them by that mode.
    const double closed = gap();
    const double spread = gap();
    EXPECT_NEAR(spread - closed, 7.0, 1e-9);
    layer->enableScroll(true);
    ASSERT_TRUE(layer->getEnableScroll());
    ASSERT_EQ(layer->getScrollPositionInPixels(), 0.0) << "the text fits its box";
    EXPECT_NEAR(spread - gap(), 7.0, 1e-9);
    layer->removeBehavior(scroll);
    delete scroll;
}

// The bounds of a scroll or crawl layer are its glyphs' boxes where they are
// placed, moved back by the scroll offset in pixels: along y for a scroll,
// along x for a crawl.
TEST_F(TXTextInputScrollTest, ScrollAndCrawlBoundsMoveBackByTheScrollOffset)
{
    for (const int method : {TXTextLayout::kLayoutScroll, TXTextLayout::kLayoutCrawl}) {
        SCOPED_TRACE(method);
        tenLines(method);
        layer->didFinishInitializing(false);
        ASSERT_EQ(layer->setScrollPosition(0.5, true), 0.5);
        layer->dirty();
        const double pixels = layer->getScrollPositionInPixels();
        ASSERT_GT(pixels, 10.0);
        QVRenderState state(kCMTimeZero);
        state.setBoundsMode(0);
        state.setIgnoreCachedBounds(true);
        layer->doLayout(state);
        // The glyphs' typographic boxes where they stand (line feeds and a
        // space before a break left out; none here).
        KWRect<double> glyphs(0, 0, -1, -1);
        for (const auto& o : layer->getTextObjects()) {
            if (!o->hasGlyph || o->uniChar == u'\n')
                continue;
            const KWVector3<double> at = o->getPosition(kCMTimeZero);
            const KWRect<double>& b = o->typographicBounds;
            const double x0 = at.x + b.x, y0 = at.y + b.y;
            if (glyphs.isEmpty()) {
                glyphs = KWRect<double>(x0, y0, b.width, b.height);
                continue;
            }
            const double x1 = std::max(glyphs.x + glyphs.width, x0 + b.width);
            const double y1 = std::max(glyphs.y + glyphs.height, y0 + b.height);
            glyphs.x = std::min(glyphs.x, x0);
            glyphs.y = std::min(glyphs.y, y0);
            glyphs.width = x1 - glyphs.x;
            glyphs.height = y1 - glyphs.y;
        }
        ASSERT_FALSE(glyphs.isEmpty());
        KWRect<double> bounds(0, 0, -1, -1);
        layer->getOriginalBounds(bounds, state);
        const bool crawl = method == TXTextLayout::kLayoutCrawl;
        EXPECT_NEAR(bounds.x, glyphs.x - (crawl ? pixels : 0.0), 1e-9);
        EXPECT_NEAR(bounds.y, glyphs.y - (crawl ? 0.0 : pixels), 1e-9);
        EXPECT_NEAR(bounds.width, glyphs.width, 1e-9);
        EXPECT_NEAR(bounds.height, glyphs.height, 1e-9);
    }
}


// A solid (3D) scroll or crawl layer is not flat: its volume is its glyphs'
// volumes where they are placed, moved back by the scroll offset. The glyphs
// move on by the offset as the text scrolls, the volume stays where it is.
TEST_F(TXTextInputScrollTest, ASolidScrollingLayersVolumeMovesBackByTheScrollOffset)
{
    for (const int method : {TXTextLayout::kLayoutScroll, TXTextLayout::kLayoutCrawl}) {
        SCOPED_TRACE(method);
        tenLines(method);
        layer->getStyleList().front()->set3D(true);
        layer->didFinishInitializing(false);
        ASSERT_TRUE(layer->is3D());
        ASSERT_FALSE(layer->isFlattened());
        QVRenderState state(kCMTimeZero);
        state.setIgnoreCachedBounds(true);
        const auto measure = [&](double position, KWBox<double>& volume) {
            layer->setScrollPosition(position, true);
            layer->invalidateLayout();
            layer->doLayout(state);
            layer->getLocalVolume(volume, state);
            return layer->getTextObjects().front()->getPosition(kCMTimeZero);
        };
        KWBox<double> still, scrolled;
        const KWVector3<double> from = measure(0.0, still);
        const KWVector3<double> to = measure(0.5, scrolled);
        const double pixels = layer->getScrollPositionInPixels();
        ASSERT_GT(pixels, 10.0);
        ASSERT_FALSE(still.isEmpty());
        const bool crawl = method == TXTextLayout::kLayoutCrawl;
        EXPECT_NEAR(to.x - from.x, crawl ? pixels : 0.0, 1e-9) << "the glyphs move on";
        EXPECT_NEAR(to.y - from.y, crawl ? 0.0 : pixels, 1e-9) << "the glyphs move on";
        EXPECT_NEAR(scrolled.minX, still.minX, 1e-9);
        EXPECT_NEAR(scrolled.maxX, still.maxX, 1e-9);
        EXPECT_NEAR(scrolled.minY, still.minY, 1e-9);
        EXPECT_NEAR(scrolled.maxY, still.maxY, 1e-9);
        EXPECT_NEAR(scrolled.minZ, still.minZ, 1e-9);
        EXPECT_NEAR(scrolled.maxZ, still.maxZ, 1e-9);
        layer->getStyleList().front()->set3D(false);
    }
}

} // namespace txtextinputscroll_test

namespace txtextlayoutsimulation_test {

class TXTextLayoutSimulationTest : public txtest::TextLayerFixture {
protected:
    TXTextLayoutSimulationTest()
    {
        _app.noUI = true;
        _app.setCurrentDoc(window.getDocument());
        scene = window.getDocument()->getScene();
        layer = TXTextInput::create(KWString("Text"), 0);
        scene->addRootNode(layer);
    }
    ~TXTextLayoutSimulationTest() override { _app.setCurrentDoc(nullptr); }

    QVObjCDocument window;
    QVScene* scene = nullptr;
    TXTextInput* layer = nullptr;
};

TEST_F(TXTextLayoutSimulationTest, TheBuiltInSimulationIsNothingToSimulate)
{
    layer->setText(kCMTimeZero, KWString("Flying letters"));
    EXPECT_FALSE(layer->anythingToSimulate(kCMTimeZero));
    EXPECT_FALSE(layer->anythingToSimulate(CMTimeMake(30, 30)));
}

TEST_F(TXTextLayoutSimulationTest, DependantsCountFromTwoOnTheLayerAndFromOneOnAnAncestor)
{
    EXPECT_FALSE(layer->hasDependantNodes());
    scene->addNodeDependency(layer->getInstanceID(), 900001);
    EXPECT_FALSE(layer->hasDependantNodes());
    scene->addNodeDependency(layer->getInstanceID(), 900002);
    EXPECT_TRUE(layer->hasDependantNodes());
    scene->removeNodeDependency(layer->getInstanceID(), 900001);
    scene->removeNodeDependency(layer->getInstanceID(), 900002);
    EXPECT_FALSE(layer->hasDependantNodes());
}

// A layer that no node references, inside a group that one node
// references, has dependants.
TEST_F(TXTextLayoutSimulationTest, AReferencedAncestorGivesTheLayerDependants)
{
    auto* group = new QVGroup(nullptr, KWString("Group"), 0);
    scene->removeRootNode(layer);
    scene->addRootNode(group);
    group->addDescendantAfter(layer, nullptr);
    ASSERT_EQ(layer->getParent(), group);
    EXPECT_FALSE(layer->hasDependantNodes());
    scene->addNodeDependency(group->getInstanceID(), 900001);
    EXPECT_TRUE(layer->hasDependantNodes()) << "one node on an ancestor is enough";
    scene->removeNodeDependency(group->getInstanceID(), 900001);
    EXPECT_FALSE(layer->hasDependantNodes());
}

} // namespace txtextlayoutsimulation_test
