// Hit testing text layers on the film: the offset under a point and its
// side (left and right halves, right-to-left runs, line feeds, the nearest
// glyph between glyphs and its ties), whether a point hits the layer, and
// the cursor and hit-test boxes of empty layers. Points are placed in the
// layer's space from each glyph's place and advance and taken onto the film
// through the scene's default camera.

#include "TextLayerFixture.h"
#include "TextReferenceSupport.h"

#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>

#include <Talvex/RenderEngine/QVRenderParams.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace txtextlayouthittest_test {

class TXTextLayoutHitTestTest : public txtest::TextLayerFixture {
protected:
    /// An editable layer of `text` in DejaVu Sans 72 in a 640 × 360 scene.
    TXTextInput& layer(const char16_t* text)
    {
        QVDocument& document = currentDocument();
        QVScene* scene = document.getScene();
        scene->getSettings().width = 640;
        scene->getSettings().height = 360;
        scene->getSettings().pixelAspectRatio = 1.0;
        TXTextInput* l = TXTextInput::create(KWString("Text"), 0);
        scene->addRootNode(l);
        l->setText(kCMTimeZero, KWString(text));
        l->getStyleList().front()->setFont(KWString("DejaVuSans"));
        l->getStyleList().front()->setSize(72.0);
        l->doLayout(QVRenderState(kCMTimeZero));
        return *l;
    }
    /// A point of the layer's space on the film.
    static KWVector2<float> film(TXTextLayout& l, double x, double y)
    {
        KWMatrix44Tmpl<double> m;
        l.getTransformMatrix(&m, QVRenderState(kCMTimeZero));
        const KWVector3<double> p =
            (l.getScene()->calcWorldToFilmSpaceMatrixForCamera(nullptr) * m).transform(KWVector3<double>{x, y, 0.0});
        return {static_cast<float>(p.x), static_cast<float>(p.y)};
    }
    /// A point a share of the way along glyph i's advance, 20 above its
    /// baseline.
    static KWVector2<float> onGlyph(TXTextLayout& l, std::size_t i, double share)
    {
        const TXTextObject& g = *l.getTextObjects()[i];
        const KWVector3<double> p = g.getPosition(kCMTimeZero);
        return film(l, p.x + share * g.advance, p.y + 20.0);
    }
};

TEST_F(TXTextLayoutHitTestTest, TheOffsetUnderAPointAndItsSide)
{
    TXTextInput& l = layer(u"AB\nC");
    ASSERT_EQ(l.getTextObjects().size(), 4u);
    struct Row {
        const char* name;
        std::size_t glyph;
        double share;
        unsigned long offset;
        bool leading;
        bool direct;
    };
    const Row rows[] = {
        {"left half of A", 0, 0.25, 0, true, true},
        {"right half of A", 0, 0.75, 1, false, true},
        {"left half of B", 1, 0.25, 1, true, true},
        {"right half of B", 1, 0.75, 2, false, true},
        {"left half of C, the second line", 3, 0.3, 3, true, true},
        {"right half of C: the end", 3, 0.7, 4, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bool leading = false, direct = false;
        const unsigned long offset =
            l.getOffset(onGlyph(l, row.glyph, row.share), QVRenderState(kCMTimeZero), &leading, nullptr, 0, nullptr,
                        &direct);
        EXPECT_EQ(offset, row.offset);
        EXPECT_EQ(leading, row.leading);
        EXPECT_EQ(direct, row.direct);
        // Without a layout, the character under the point.
        bool directToo = false;
        EXPECT_EQ(l.getDirectOffset(onGlyph(l, row.glyph, row.share), QVRenderState(kCMTimeZero), nullptr, nullptr,
                                    5, &directToo),
                  l.getTextObjects()[row.glyph]->charIndex);
        EXPECT_TRUE(directToo);
    }
    // Far above the first line: no glyph holds the point; the nearest
    // quadrilateral centre is B's.
    const TXTextObject& b = *l.getTextObjects()[1];
    const KWVector3<double> pb = b.getPosition(kCMTimeZero);
    bool direct = true, leading = false;
    const unsigned long above = l.getOffset(film(l, pb.x + 0.9 * b.advance, pb.y + 400.0),
                                            QVRenderState(kCMTimeZero), &leading, nullptr, 0, nullptr, &direct);
    EXPECT_FALSE(direct);
    EXPECT_EQ(above, 2u) << "B's far side";
    // Moving the cursor there puts the selection at the offset.
    l.setCursorPosition(onGlyph(l, 0, 0.75), QVRenderState(kCMTimeZero), nullptr, nullptr);
    EXPECT_EQ(l.getSelectionStart(), 1u);
}

TEST_F(TXTextLayoutHitTestTest, RightToLeftGlyphsSwapTheirSides)
{
    // Two Hebrew letters: the first stands to the right of the second.
    TXTextInput& l = layer(u"\u05D0\u05D1");
    ASSERT_EQ(l.getTextObjects().size(), 2u);
    const std::size_t first = l.getTextObjects()[0]->charIndex == 0 ? 0 : 1;
    bool leading = true;
    // The right half of the first letter is before it in reading order.
    EXPECT_EQ(l.getOffset(onGlyph(l, first, 0.75), QVRenderState(kCMTimeZero), &leading, nullptr, 0, nullptr,
                          nullptr),
              0u);
    EXPECT_TRUE(leading);
    EXPECT_EQ(l.getOffset(onGlyph(l, first, 0.25), QVRenderState(kCMTimeZero), &leading, nullptr, 0, nullptr,
                          nullptr),
              1u);
    EXPECT_FALSE(leading);
}

TEST_F(TXTextLayoutHitTestTest, APointOnAGlyphHitsTheLayer)
{
    TXTextInput& l = layer(u"Hit");
    KWVector3<double> hit;
    EXPECT_EQ(l.hitCheckWithTransform(onGlyph(l, 1, 0.5), QVRenderState(kCMTimeZero), nullptr, hit, 0, false,
                                      nullptr),
              &l);
    EXPECT_EQ(l.hitCheckWithTransform(film(l, -300.0, 150.0), QVRenderState(kCMTimeZero), nullptr, hit, 0, false,
                                      nullptr),
              nullptr)
        << "far from every glyph";
    l.select();
    ASSERT_TRUE(l.isSelected());
    EXPECT_EQ(l.hitCheck(onGlyph(l, 1, 0.5), QVRenderState(kCMTimeZero), nullptr, hit, 4), nullptr)
        << "flag 4: a selected layer is never hit";
    // A selected layer is hit through its box, by the ray of a camera that
    // sees the frame.
    VxSimpleCamera camera;
    camera.setFilmback(KWVector2<double>(640, 360));
    const KWMatrix44Tmpl<double> toFilm = l.getScene()->calcWorldToFilmSpaceMatrixForCamera(&camera);
    KWMatrix44Tmpl<double> m;
    l.getTransformMatrix(&m, QVRenderState(kCMTimeZero));
    const TXTextObject& i = *l.getTextObjects()[1];
    const KWVector3<double> p = (toFilm * m).transform(KWVector3<double>{i.getPosition(kCMTimeZero).x + 0.5 * i.advance, 20.0, 0.0});
    EXPECT_EQ(l.hitCheck(KWVector2<float>(static_cast<float>(p.x), static_cast<float>(p.y)), QVRenderState(kCMTimeZero),
                         &camera, hit, 0),
              &l);
}

TEST_F(TXTextLayoutHitTestTest, EmptyLayersHaveABoxToClickAndACursorOrigin)
{
    struct Row {
        const char* name;
        bool vertical;
        int alignment;
        KWRect<double> box;
    };
    // Six sizes of the 48-point insertion style along the text, one across.
    const Row rows[] = {
        {"left", false, 0, {0, -16, 288, 48}},
        {"centred", false, 1, {-144, -16, 288, 48}},
        {"right", false, 2, {-288, -16, 288, 48}},
        {"vertical, start", true, 0, {-24, -288, 48, 288}},
        {"vertical, centred", true, 1, {-24, -144, 48, 288}},
        {"vertical, end", true, 2, {-24, 0, 48, 288}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TXTextInput& l = layer(u"");
        l.getStyleList().front()->setSize(48.0);
        l.getDirectionChannel().setValue(kCMTimeZero, row.vertical ? 1.0 : 0.0);
        l.getParagraphStyles().front()->setAlignment(row.alignment);
        KWRect<double> r;
        l.getBoundsForHitCheck(&r, QVRenderState(kCMTimeZero));
        EXPECT_DOUBLE_EQ(r.x, row.box.x);
        EXPECT_DOUBLE_EQ(r.y, row.box.y);
        EXPECT_DOUBLE_EQ(r.width, row.box.width);
        EXPECT_DOUBLE_EQ(r.height, row.box.height);
    }
    // A centred paragraph between the margins 0 and 300: the cursor in the
    // middle, a size below the top.
    TXTextInput& l = layer(u"");
    l.setLayoutMethod(TXTextLayout::kLayoutParagraph);
    l.unlockMargins();
    l.getLeftMarginChannel().setValue(kCMTimeZero, 0.0);
    l.getRightMarginChannel().setValue(kCMTimeZero, 300.0);
    l.getTopMarginChannel().setValue(kCMTimeZero, 100.0);
    l.getParagraphStyles().front()->setAlignment(1);
    double x = -1, y = -1;
    l.getCursorOrigin(x, y);
    EXPECT_DOUBLE_EQ(x, 150.0);
    EXPECT_DOUBLE_EQ(y, 100.0 - 72.0);
    l.setLayoutMethod(TXTextLayout::kLayoutType);
    l.getCursorOrigin(x, y);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
}

/// DejaVu Sans's ascent, descent and line gap at a size, from its
/// horizontal header as FreeType reads it.
struct FaceMetrics {
    double ascent = 0, descent = 0, gap = 0;
};
FaceMetrics dejaVuMetrics(double size)
{
    FaceMetrics m;
    FT_Library library = nullptr;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    const auto [file, index] = textreference::fontFile("DejaVuSans");
    FT_Face face = nullptr;
    EXPECT_EQ(FT_New_Face(library, file.c_str(), index, &face), 0) << file;
    if (face) {
        const double unit = size / face->units_per_EM;
        m.ascent = face->ascender * unit;
        m.descent = -face->descender * unit;
        m.gap = (face->height - face->ascender + face->descender) * unit;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return m;
}

TEST_F(TXTextLayoutHitTestTest, TheCursorOfAnEmptyLayerSpansItsFaceFromTheOrigin)
{
    const FaceMetrics m = dejaVuMetrics(72.0);
    ASSERT_GT(m.ascent, 50.0);
    TXTextInput& l = layer(u"");
    QVRenderParams params{QVRenderState(kCMTimeZero)};
    KWVector3<double> bottom{-1, -1, -1}, top{-1, -1, -1};
    ASSERT_TRUE(l.getCursorPositionInLocalSpace(0, params, bottom, top, false));
    EXPECT_NEAR(bottom.x, 0.0, 1e-9);
    EXPECT_NEAR(bottom.y, -m.descent - m.gap, 0.01);
    EXPECT_NEAR(top.x, 0.0, 1e-9);
    EXPECT_NEAR(top.y, m.ascent, 0.01);
    EXPECT_EQ(bottom.z, 0.0);
    EXPECT_FALSE(l.getCursorPositionInLocalSpace(1, params, bottom, top, false)) << "past the end";

    // Between the margins 0 and 300, centred: from the cursor origin.
    l.setLayoutMethod(TXTextLayout::kLayoutParagraph);
    l.unlockMargins();
    l.getLeftMarginChannel().setValue(kCMTimeZero, 0.0);
    l.getRightMarginChannel().setValue(kCMTimeZero, 300.0);
    l.getTopMarginChannel().setValue(kCMTimeZero, 100.0);
    l.getParagraphStyles().front()->setAlignment(1);
    l.getCursorPositionAtOrigin(bottom, top);
    EXPECT_NEAR(bottom.x, 150.0, 1e-9);
    EXPECT_NEAR(bottom.y, 100.0 - 72.0 - m.descent - m.gap, 0.01);
    EXPECT_NEAR(top.y, 100.0 - 72.0 + m.ascent, 0.01);
    // Vertical text: one size to the left of the origin, at the top margin.
    l.getDirectionChannel().setValue(kCMTimeZero, 1.0);
    l.getCursorPositionAtOrigin(bottom, top);
    EXPECT_NEAR(bottom.x, 300.0 - 72.0, 1e-9);
    EXPECT_NEAR(bottom.y, 100.0, 1e-9);
    EXPECT_NEAR(top.x, 300.0, 1e-9);
    EXPECT_NEAR(top.y, 100.0, 1e-9);
}

TEST_F(TXTextLayoutHitTestTest, TheCaretStandsAtTheEdgesOfItsGlyphs)
{
    TXTextInput& l = layer(u"AB\nC");
    ASSERT_EQ(l.getTextObjects().size(), 4u);
    QVRenderParams params{QVRenderState(kCMTimeZero)};
    auto quad = [&](std::size_t i, int corner) {
        KWVector3<double> q[4];
        l.getTextObjects()[i]->getTransformedAndFourCornerPinnedTypographicCorners(params, q);
        return q[corner];
    };
    struct Row {
        const char* name;
        unsigned c;
        std::size_t glyph; // whose edge
        int bottom, top;   // corners of its typographic box
    };
    const Row rows[] = {
        {"before A: A's leading edge", 0, 0, 0, 3},
        {"before the line feed: its leading edge", 2, 2, 0, 3},
        {"before C on the second line", 3, 3, 0, 3},
        {"after C, the end: its trailing edge", 4, 3, 1, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KWVector3<double> bottom, top;
        ASSERT_TRUE(l.getCursorPositionInLocalSpace(row.c, params, bottom, top, false));
        const KWVector3<double> b = quad(row.glyph, row.bottom), t = quad(row.glyph, row.top);
        EXPECT_NEAR(bottom.x, b.x, 1e-9);
        EXPECT_NEAR(bottom.y, b.y, 1e-9);
        EXPECT_NEAR(top.x, t.x, 1e-9);
        EXPECT_NEAR(top.y, t.y, 1e-9);
    }
    // Between A and B the caret stands where A ends and B begins.
    KWVector3<double> bottom, top;
    ASSERT_TRUE(l.getCursorPositionInLocalSpace(1, params, bottom, top, false));
    EXPECT_NEAR(bottom.x, quad(0, 1).x, 1e-6);
    EXPECT_NEAR(bottom.x, quad(1, 0).x, 1e-6);
    EXPECT_GT(top.y, bottom.y);

    // The current cursor follows the selection start, or its end while
    // marked text is being composed.
    l.setSelection(1, 3);
    KWVector3<double> current, currentTop;
    ASSERT_TRUE(l.getCurrentCursorPositionInLocalSpace(params, current, currentTop, false));
    EXPECT_NEAR(current.x, bottom.x, 1e-9);
    l.setMarkedText(true);
    ASSERT_TRUE(l.getCurrentCursorPositionInLocalSpace(params, current, currentTop, false));
    EXPECT_NEAR(current.x, quad(3, 0).x, 1e-9);
    l.setMarkedText(false);
}

// The caret after a final line feed grows with the format scale unless the
// scale is already in the layout; while a build holds the layer's
// scale-affects-layout answer, that answer alone decides.
TEST_F(TXTextLayoutHitTestTest, TheNewlineCaretFollowsTheScaleAffectsLayoutOverride)
{
    TXTextInput& l = layer(u"AB\n");
    l.getStyleList().front()->getScaleChannel().getY().setValue(kCMTimeZero, 2.0);
    l.doLayout(QVRenderState(kCMTimeZero));
    const TXTextObject& feed = *l.getTextObjects().back();
    ASSERT_EQ(feed.uniChar, 10);
    const double unscaled = feed.typographicBounds.height;
    QVChannel* affects = dynamic_cast<QVChannel*>(l.getObjectFolder().getDescendant(TXTextLayout::kScaleAffectsLayoutID));
    ASSERT_NE(affects, nullptr);
    struct Case {
        const char* what;
        bool switchOn;
        int override; // -1: none
        double extent;
    };
    const Case cases[] = {
        {"switch off", false, -1, 2.0 * unscaled},
        {"switch on", true, -1, unscaled},
        {"switch off, override on", false, 1, unscaled},
        {"switch on, override off", true, 0, 2.0 * unscaled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        affects->setValue(kCMTimeZero, c.switchOn ? 1.0 : 0.0);
        if (c.override >= 0)
            l.setScaleAffectsLayoutOverride(c.override == 1);
        const KWRect<double> r = l.getCursorRectForNewline(feed, kCMTimeZero);
        l.clearScaleAffectsLayoutOverride();
        EXPECT_NEAR(r.height, c.extent, 1e-9);
    }
}

// With the caller's transform (the text tool's click), a glyph is hit where
// it scrolled to.
TEST_F(TXTextLayoutHitTestTest, ThroughATransformGlyphsAreHitWhereTheyScrolledTo)
{
    TXTextInput& l = layer(u"one\ntwo\nthree\nfour\nfive\nsix\nseven\neight");
    l.setLayoutMethod(TXTextLayout::kLayoutParagraph);
    l.unlockMargins();
    l.getBottomMarginChannel().setValue(kCMTimeZero, l.getTopMarginChannel().getValueAsDouble(kCMTimeZero) - 100.0);
    l.doLayout(QVRenderState(kCMTimeZero));
    l.enableScroll(true);
    ASSERT_TRUE(l.getEnableScroll());
    l.setScrollPosition(1.0, true);
    l.doLayout(QVRenderState(kCMTimeZero));
    ASSERT_GT(std::abs(l.getScrollPositionInPixels()), 100.0);
    QVRenderParams params{QVRenderState(kCMTimeZero)};
    const KWMatrix44Tmpl<double> identity;
    const TXTextObject& target = *l.getTextObjects()[2 * 4 + 1]; // the "h" of "three"
    KWVector3<double> quad[4];
    const_cast<TXTextObject&>(target).getTransformedImageCornersWithFourCornerPinning(params, quad, 0, true, 0.0, 0.0,
                                                                                      &identity);
    const KWVector3<double> centre = l.getScene()->calcWorldToFilmSpaceMatrixForCamera(nullptr).transform(
        KWVector3<double>{(quad[0].x + quad[2].x) / 2, (quad[0].y + quad[2].y) / 2, quad[0].z});
    const KWVector2<float> point{static_cast<float>(centre.x), static_cast<float>(centre.y)};
    KWMatrix44Tmpl<double> identityTransform;
    bool direct = false;
    const unsigned long offset =
        l.getOffset(point, QVRenderState(kCMTimeZero), nullptr, nullptr, 0, &identityTransform, &direct);
    EXPECT_TRUE(direct);
    EXPECT_TRUE(offset == target.charIndex || offset == target.charIndex + 1) << offset;
}

// Without a layout first, the glyph under a point is found from the
// corners of all its attributes together in its plane; off every glyph the
// nearest centre answers and the point is not direct.
TEST_F(TXTextLayoutHitTestTest, TheDirectOffsetIsTheGlyphUnderThePointOrTheNearest)
{
    TXTextInput& l = layer(u"AB");
    const QVRenderState state(kCMTimeZero);
    struct Case {
        KWVector2<float> point;
        unsigned long offset;
        bool direct;
    };
    const Case cases[] = {{onGlyph(l, 0, 0.5), 0, true},
                          {onGlyph(l, 1, 0.5), 1, true},
                          {film(l, -500.0, 20.0), 0, false},
                          {film(l, 900.0, 20.0), 1, false}};
    for (const Case& c : cases) {
        bool leading = false, direct = !c.direct;
        EXPECT_EQ(l.getDirectOffset(c.point, state, &leading, nullptr, 5, &direct), c.offset);
        EXPECT_EQ(direct, c.direct);
        EXPECT_TRUE(leading);
    }
}

TEST_F(TXTextLayoutHitTestTest, AfterAFinalLineFeedTheCaretStandsOnTheEmptyLine)
{
    TXTextInput& l = layer(u"AB\n");
    QVRenderParams params{QVRenderState(kCMTimeZero)};
    const TXTextObject& feed = *l.getTextObjects().back();
    ASSERT_EQ(feed.uniChar, 10);
    KWVector3<double> bottom, top;
    ASSERT_TRUE(l.getCursorPositionInLocalSpace(3, params, bottom, top, false));
    const KWRect<double> r = l.getCursorRectForNewline(feed, kCMTimeZero);
    EXPECT_NEAR(bottom.x, r.x, 1e-9);
    EXPECT_NEAR(bottom.y, r.y, 1e-9);
    EXPECT_NEAR(top.x, r.x, 1e-9);
    EXPECT_NEAR(top.y, r.y + r.height, 1e-9);
    // A line lower than the first: its top at most the first line's
    // baseline, the height of a line of the face.
    EXPECT_LE(top.y, l.getTextObjects()[0]->getPosition(kCMTimeZero).y + 1e-6);
    EXPECT_NEAR(top.y - bottom.y, feed.typographicBounds.height, 1e-9);

    // Characters but no glyphs yet (before the first layout): no caret.
    TXTextInput* unlaid = TXTextInput::create(KWString("Unlaid"), 0);
    l.getScene()->addRootNode(unlaid);
    unlaid->setString(KWString(u"abc"), false);
    EXPECT_FALSE(unlaid->getCursorPositionInLocalSpace(1, params, bottom, top, false));
}

TEST_F(TXTextLayoutHitTestTest, AWordOrALineIsSelectedUnderAPoint)
{
    TXTextInput& l = layer(u"ab cd\nef");
    ASSERT_EQ(l.getTextObjects().size(), 8u);
    struct Row {
        const char* name;
        std::size_t glyph;
        double share;
        bool line;
        std::uint32_t start, end;
    };
    const Row rows[] = {
        {"a word: on its first letter", 0, 0.25, false, 0, 2},
        // (the left half of its image: the image starts at its margin left
        // of the origin, so the middle of the advance is past its middle)
        {"a word: on its last letter", 4, 0.25, false, 3, 5},
        {"a line: on its first word", 1, 0.5, true, 0, 5},
        {"a line: the second", 7, 0.25, true, 6, 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        l.setSelection(0, 0);
        l.doLayout(QVRenderState(kCMTimeZero));
        if (row.line)
            l.selectLine(onGlyph(l, row.glyph, row.share), QVRenderState(kCMTimeZero), nullptr, nullptr);
        else
            l.selectWord(onGlyph(l, row.glyph, row.share), QVRenderState(kCMTimeZero), nullptr, nullptr);
        EXPECT_EQ(l.getSelectionRange().min(), row.start);
        EXPECT_EQ(l.getSelectionRange().max(), row.end);
    }
    TXTextInput& empty = layer(u"");
    empty.setSelection(0, 0);
    empty.selectWord(KWVector2<float>{0.0f, 0.0f}, QVRenderState(kCMTimeZero), nullptr, nullptr);
    EXPECT_TRUE(empty.getSelectionRange().empty());
}

/// The centre of glyph i's polygon of an attribute on the film: the
/// midpoint of its corners 0 and 2.
KWVector2<float> polygonCentre(TXTextLayout& l, std::size_t i, unsigned attribute)
{
    QVRenderParams params{QVRenderState(kCMTimeZero)};
    KWVector3<double> quad[4];
    l.getTextObjects()[i]->getTransformedImageCornersWithFourCornerPinning(params, quad, attribute, false, 0.0, 0.0,
                                                                          nullptr);
    const KWMatrix44Tmpl<double> toFilm = l.getScene()->calcWorldToFilmSpaceMatrixForCamera(nullptr);
    const KWVector3<double> a = toFilm.transform(quad[0]), b = toFilm.transform(quad[2]);
    return {static_cast<float>((a.x + b.x) / 2), static_cast<float>((a.y + b.y) / 2)};
}

// The glyph a point is nearest to is a line feed: its offset stands as
// found, the caret leading.
TEST_F(TXTextLayoutHitTestTest, APointNearestALineFeedGivesItsOffsetUnchanged)
{
    TXTextInput& l = layer(u"AB\nC");
    ASSERT_EQ(l.getTextObjects()[2]->uniChar, u'\n');
    bool leading = false, direct = true;
    const unsigned long offset =
        l.getOffset(polygonCentre(l, 2, 0), QVRenderState(kCMTimeZero), &leading, nullptr, 0, nullptr, &direct);
    EXPECT_EQ(offset, 2u);
    EXPECT_TRUE(leading);
}

// With "Text Drop Shadow Fixed Source" on, the drop-shadow polygon of each
// glyph is moved on the film by that glyph's shadow offset (d cos a,
// d sin a): the point under the moved shadow finds the glyph, the face's
// own place does not.
TEST_F(TXTextLayoutHitTestTest, TheDropShadowPolygonIsMovedByTheShadowsOffset)
{
    TXTextInput& l = layer(u"I");
    TXTextStyle& style = *l.getStyleList().front();
    auto* shadow = dynamic_cast<QVChannelFolder*>(style.getRootChannel()->getChildWithID(TXTextStyle::kDropShadowFolderID));
    ASSERT_NE(shadow, nullptr);
    dynamic_cast<QVChannel*>(shadow->getChildWithID(TXTextStyle::kDropShadowFixedSourceID))->setValue(kCMTimeZero, 1.0);
    shadow->enable(true, false);
    style.getDropShadowDistanceChannel().setValue(kCMTimeZero, 150.0);
    l.dirty();
    l.doLayout(QVRenderState(kCMTimeZero));
    const TXTextObject& glyph = *l.getTextObjects()[0];
    ASSERT_TRUE(glyph.isDropShadowFixedSource(kCMTimeZero));
    const double d = glyph.getDropShadowDistance(kCMTimeZero, true), a = glyph.getDropShadowAngle(kCMTimeZero, true);
    ASSERT_GT(std::hypot(d * std::cos(a), d * std::sin(a)), 100.0);
    const KWVector2<float> centre = polygonCentre(l, 0, 3);
    const KWVector2<float> moved(static_cast<float>(centre.x + d * std::cos(a)),
                                 static_cast<float>(centre.y + d * std::sin(a)));
    bool direct = false;
    l.getOffset(moved, QVRenderState(kCMTimeZero), nullptr, nullptr, 3, nullptr, &direct);
    EXPECT_TRUE(direct) << "inside the moved shadow";
    l.getOffset(centre, QVRenderState(kCMTimeZero), nullptr, nullptr, 3, nullptr, &direct);
    EXPECT_FALSE(direct) << "the shadow is no longer where the face is";
    EXPECT_EQ(l.getDirectOffset(moved, QVRenderState(kCMTimeZero), nullptr, nullptr, 3, &direct), 0u);
    EXPECT_TRUE(direct);
    KWVector3<double> hit;
    EXPECT_EQ(l.hitCheckWithTransform(moved, QVRenderState(kCMTimeZero), nullptr, hit, 0, false, nullptr), &l);
}

// An empty layer is hit through its hit-check box only when its scene is
// hosted by the editing application; flag 2 leaves out a layer that is not
// active at the time.
TEST_F(TXTextLayoutHitTestTest, AnEmptyLayerIsHitOnlyInAHostedScene)
{
    TXTextInput& l = layer(u"");
    QVScene* scene = l.getScene();
    KWRect<double> box;
    l.getBoundsForHitCheck(&box, QVRenderState(kCMTimeZero));
    ASSERT_GT(box.width, 0.0);
    const KWVector2<float> inside = film(l, box.x + 0.5 * box.width, box.y + 0.5 * box.height);
    KWVector3<double> hit;
    for (const std::int32_t host : {0, 1}) {
        SCOPED_TRACE(host);
        scene->setHostKind(host);
        ASSERT_EQ(scene->getHost(), host);
        EXPECT_EQ(l.hitCheckWithTransform(inside, QVRenderState(kCMTimeZero), nullptr, hit, 0, false, nullptr),
                  host == 1 ? &l : nullptr);
    }
    // Not active at the time: flag 2 skips it, without the flag it is hit.
    l.setTimeExtent(KWTimeRange(CMTimeMake(10, 1), CMTimeMake(5, 1)));
    ASSERT_FALSE(l.isActiveAtTime(kCMTimeZero, true, true, true));
    EXPECT_EQ(l.hitCheckWithTransform(inside, QVRenderState(kCMTimeZero), nullptr, hit, 2, false, nullptr), nullptr);
    EXPECT_EQ(l.hitCheckWithTransform(inside, QVRenderState(kCMTimeZero), nullptr, hit, 0, false, nullptr), &l);
}

// Vertical text: after a final line feed the caret lies across the column
// to the left, x = descender + (the feed's x - its width) - line spacing,
// from the cursor origin's y, as wide as the feed and 1 high; the caret runs
// from its left to its right end.
TEST_F(TXTextLayoutHitTestTest, AfterAFinalLineFeedAVerticalCaretCrossesTheNextColumn)
{
    TXTextInput& l = layer(u"AB\n");
    l.getDirectionChannel().setValue(kCMTimeZero, 1.0);
    l.getParagraphStyles()[0]->getLineSpacingChannel().setValue(kCMTimeZero, 6.0);
    l.doLayout(QVRenderState(kCMTimeZero));
    const TXTextObject& feed = *l.getTextObjects().back();
    ASSERT_EQ(feed.uniChar, 10);
    const TXParagraphStyle& p = *l.getParagraphStyles()[0];
    const double desc = p.getDescenderForCharOffset(feed.charIndex);
    const double w = feed.typographicBounds.width;
    double ox = 0.0, oy = 0.0;
    l.getCursorOrigin(ox, oy);
    const KWRect<double> r = l.getCursorRectForNewline(feed, kCMTimeZero);
    EXPECT_NEAR(r.x, desc + (feed.getPosition(kCMTimeZero).x - w) - 6.0 * l.getBothMarginScale(kCMTimeZero), 1e-9);
    EXPECT_EQ(r.y, oy);
    EXPECT_EQ(r.width, w);
    EXPECT_EQ(r.height, 1.0);
    QVRenderParams params{QVRenderState(kCMTimeZero)};
    KWVector3<double> bottom, top;
    ASSERT_TRUE(l.getCursorPositionInLocalSpace(3, params, bottom, top, false));
    EXPECT_EQ(bottom, KWVector3<double>(r.x, r.y, 0.0));
    EXPECT_EQ(top, KWVector3<double>(r.x + r.width, r.y, 0.0));
}

} // namespace txtextlayouthittest_test
