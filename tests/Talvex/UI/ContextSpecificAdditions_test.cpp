// The interface palette: fixed colours, colours that follow another one,
// and the preference defaults taken from it.

#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVColor.h>
#include <Talvex/UI/QVColorConversion.h>

#include <kernwell/KWColorSpaceCache.h>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>

namespace contextspecificadditions_test {

using C = ContextSpecificAdditions;

// Compares exactly and leaves alpha out, so that a translucent colour can be matched with the
// opaque one it is taken from.
bool sameRGB(const ui::Color& a, const ui::Color& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Walks the palette's own list of names and maker functions, so a colour added to that list is
// checked here without a new row.
TEST(ContextSpecificAdditions, EveryColourHasANameAndValidComponents)
{
    std::set<std::string> names;
    for (const auto& [name, make] : C::allColors()) {
        // insert answers false in `second` for a name already in the set. Checking it here names
        // the duplicate, which the count at the end could not do.
        EXPECT_TRUE(names.insert(name).second) << name << " twice";
        const ui::Color c = make();
        // The margin of 1e-6 leaves room for rounding in a colour space conversion: 1.0000001
        // passes and 1.00001 does not.
        for (double v : {c.red, c.green, c.blue, c.alpha})
            EXPECT_TRUE(std::isfinite(v) && v >= -1e-6 && v <= 1 + 1e-6) << name;
        // Calls the maker a second time and compares exactly, so a colour that drifts or depends
        // on an earlier call is caught.
        EXPECT_EQ(make(), c) << name << ": two calls answer equal colours";
    }
    // With no duplicates the set is as large as the list. Adding or removing a palette colour
    // means changing this number too.
    EXPECT_EQ(names.size(), 307u) << "the palette's whole vocabulary";
}

// The comparison is exact, so an expected value has to be written with the same arithmetic and
// precision as the palette uses. The compass row shows why: 61 / 255.0 rounded to float and
// widened again is no longer the same double as 61 / 255.0, and a row without the casts would
// fail.
TEST(ContextSpecificAdditions, FixedColoursTakeTheirExactValues)
{
    // The initialisers call the palette, so all the colours are fetched before the first
    // comparison. Rows that give no alpha, such as the grid and the guides, leave it to ui::Color.
    const struct {
        const char* name;
        ui::Color got, expected;
    } cases[] = {
        {"canvas", C::qvCanvasBackgroundColor(), ui::Color::rgb(31 / 255.0, 31 / 255.0, 31 / 255.0, 1)},
        {"active border", C::qvGLViewerActiveViewBorderColor(), ui::Color::rgb(1, 228 / 255.0, 0, 1)},
        // The canvas rulers' greys: strip, major and minor ticks, labels.
        {"rulers", C::qvCanvasRulersBackgroundColor(), ui::Color::rgb(31 / 255.0, 31 / 255.0, 31 / 255.0, 1)},
        {"ruler major tick", C::qvRulerMajorTickMark(), ui::Color::rgb(78 / 255.0, 78 / 255.0, 78 / 255.0, 1)},
        {"ruler minor tick", C::qvRulerMinorTickMark(), ui::Color::rgb(46 / 255.0, 46 / 255.0, 46 / 255.0, 1)},
        {"ruler text", C::qvRulerTextColor(), ui::Color::rgb(135 / 255.0, 135 / 255.0, 135 / 255.0, 1)},
        {"separator", C::qvLayerListSeparatorColor(), ui::Color::rgb(19 / 255.0, 19 / 255.0, 19 / 255.0, 1)},
        {"white 38", C::qvLayerListBehaviorEffectRowColor(), ui::Color::white(38 / 255.0, 1)},
        {"compass front (single precision)", C::qvCompassOverlayFrontViewColor(),
         ui::Color::rgb(double(float(61 / 255.0)), double(float(91 / 255.0)), double(float(242 / 255.0)), 1)},
        {"safe zones", C::qvDefaultSafeZonesColor(), ui::Color::rgb(0, 192 / 255.0, 1, 1)},
        {"invalid", C::qvInvalidColor(), ui::Color::rgb(1, 0, 1, 1)},
        {"inspector (device white)", C::qvInspectorBackgroundColor(), ui::Color::white(0.121, 1)},
        {"grid", C::qvDefaultGridColor(), ui::Color::white(0.5)},
        {"guides", C::qvDefaultGuidesColor(), ui::Color::rgb(1, 1, 0)},
        {"preview", C::qvDefaultPreviewBackgroundColor(), ui::Color::rgb(0, 0, 0)},
        {"sRGB white", C::sRGBColorWithWhite(0.3, 0.7), ui::Color::rgb(0.3, 0.3, 0.3, 0.7)},
        // The glyph control's rubber band (fill and outline) and the other
        // selected glyphs' outlines.
        {"box selection", C::qvTXGlyphOSCBoxSelectionColor(), ui::Color::white(230 / 255.0, 0.3)},
        {"box selection outline", C::qvTXGlyphOSCBoxSelectionOutlineColor(), ui::Color::white(230 / 255.0, 0.6)},
        {"glyph secondary lines", C::qvTXGlyphOSCSecondaryLineColor(), ui::Color::white(0.5, 1)},
        // The canvas waveform node's lines; the timeline's waveform channels
        // keep their own green.
        {"waveform node lines", C::qvAudioNimbrelNodeChannelColor(), ui::Color::rgb(229 / 255.0, 229 / 255.0, 103 / 255.0, 0.8)},
        {"waveform channels", C::qvAudioWaveformChannelColor(), ui::Color::rgb(38 / 255.0, 136 / 255.0, 115 / 255.0, 1)},
    };
    // EXPECT carries on after a mismatch, so one run reports every wrong row, each by its name.
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name;
}

// Here the components are compared one by one within a tolerance, not as whole colours, so a
// failure says which component is off.
TEST(ContextSpecificAdditions, TheCanvasOverlaysColoursAreTheCanvasOwn)
{
    // Each row gives red, green, blue and alpha as plain numbers, in the order in which the loop
    // below reads them. Several overlays share a value, such as the 0.898, 0.898, 0.404 of the
    // highlights, but each has its own row, so changing one alone is noticed.
    const struct {
        const char* name;
        ui::Color got;
        double r, g, b, a;
    } cases[] = {
        {"expose outline", C::qvExposeOverlayOutlineColor(), 1, 1, 1, 1},
        {"expose selection", C::qvExposeOverlaySelectionColor(), 182 / 255.0, 214 / 255.0, 1, 0.5},
        {"expose highlight", C::qvExposeOverlayHighlightColor(), 0.898, 0.898, 0.404, 1},
        {"drop zone highlight", C::qvDropZoneOverlayHighlightColor(), 0.898, 0.898, 0.404, 1},
        {"drop zone text", C::qvDropZoneOverlayTextColor(), 1, 1, 1, 1},
        {"drop zone shadow", C::qvDropZoneOverlayTextShadowColor(), 0, 0, 0, 1},
        {"highlight", C::qvObjectHighlightOverlayHighlightColor(), 0.898, 0.898, 0.404, 1},
        {"highlight text", C::qvObjectHighlightOverlayTextColor(), 1, 1, 1, 1},
        {"highlight shadow", C::qvObjectHighlightOverlayTextShadowColor(), 0, 0, 0, 0.65},
        {"camera strip shadow", C::qvCameraOptionsOverlayTextShadowColor(), 0, 0, 0, 0.75},
        {"compass view", C::qvCompassOverlayViewColor(), 0.4, 0.4, 0.4, 1},
        {"compass outline", C::qvCompassOverlayOutlineColor(), 0.15, 0.15, 0.15, 1},
        {"compass shadow", C::qvCompassOverlayTextShadowColor(), 0, 0, 0, 0.65},
        {"camera", C::qvCameraOverlayColor(), 0.9, 0.9, 0.9, 1},
        {"active camera", C::qvCameraOverlayActiveColor(), 0.9, 0.9, 0.5, 1},
        {"light", C::qvLightOverlayColor(), 0, 1, 1, 1},
        {"inset camera shadow", C::qvInsetViewCameraShadowColor(), 0, 0, 0, 0.75},
        // The text layer's scroll bars and rulers (sRGB greys; the ruler
        // background is calibrated white).
        {"scroll bar hover", C::qvTXParagraphScrollBarHoverColor(), 0.938, 0.938, 0.938, 1},
        {"scroll bar", C::qvTXParagraphScrollBarNoHoverColor(), 0.68, 0.68, 0.68, 1},
        {"scroll bar gap", C::qvTXParagraphScrollBarGapColor(), 0.238, 0.238, 0.238, 1},
        {"scroll white", C::qvTXParagraphScrollWhiteColor(), 1, 1, 1, 1},
        {"preview container", C::qvTXParagraphScrollPreviewContainerColor(), 0.4, 0.4, 0.4, 1},
        {"container pit", C::qvTXParagraphScrollContainerColor(), 0, 0, 0, 0.387},
        {"non-scroll space", C::qvTXParagraphNonScrollSpaceColor(), 0.14, 0.14, 0.14, 1},
        {"greeked lines", C::qvTXParagraphScrollGreekGlyphColor(), 0.52, 0.52, 0.52, 1},
        {"search highlight", C::qvTXSearchOverlayColor(), 1, 1, 0.4, 0.5},
        {"ruler text", C::qvTXParagraphRulerTextColor(), 0, 0, 0, 1},
        {"ruler marks", C::qvTXParagraphRulerHashColor(), 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        // 1e-6 accepts a value that went through single precision, which moves a number between 0
        // and 1 by about 3e-8 at most, yet it is far smaller than one 8-bit step of 1/255, about
        // 0.0039.
        EXPECT_NEAR(c.got.red, c.r, 1e-6) << c.name;
        EXPECT_NEAR(c.got.green, c.g, 1e-6) << c.name;
        EXPECT_NEAR(c.got.blue, c.b, 1e-6) << c.name;
        EXPECT_NEAR(c.got.alpha, c.a, 1e-6) << c.name;
    }
}

// The expected colour goes through the same conversion helper as the other calibrated colours in
// these tests, so the test fixes the components that go in (white 1, alpha 0.8) and not the
// numbers that come out.
TEST(ContextSpecificAdditions, TheTextRulerBackgroundIsCalibratedWhiteAtEightyPercent)
{
    const ui::Color ruler = C::qvTXParagraphRulerColor();
    const std::optional<ui::Color> expected = getNSColorInColorSpace(
        1, 1, 1, 0.8, KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kGenericRGB));
    // The helper answers an optional. ASSERT leaves the test when it is empty, since reading
    // through an empty optional below would be undefined.
    ASSERT_TRUE(expected.has_value());
    EXPECT_NEAR(ruler.red, expected->red, 1e-6);
    EXPECT_NEAR(ruler.green, expected->green, 1e-6);
    EXPECT_NEAR(ruler.blue, expected->blue, 1e-6);
    // Compared with the plain 0.8 rather than with the converted colour, which also shows that
    // alpha comes through the conversion unchanged.
    EXPECT_NEAR(ruler.alpha, 0.8, 1e-6);
}

// Checks relations between colours instead of fixed numbers, so a source colour may be changed
// freely as long as the colours that depend on it change with it.
TEST(ContextSpecificAdditions, DerivedColoursFollowTheirSources)
{
    // Each row pairs a snap colour with the bar it belongs to. The members are declared in the
    // order snap, bar, and the rows must keep to it.
    const struct {
        const char* name;
        ui::Color snap, bar;
    } snaps[] = {{"behaviour", C::qvTimelineBarBehaviorSnapColor(), C::qvTimelineBarBehaviorColor()},
                 {"filter", C::qvTimelineBarFilterSnapColor(), C::qvTimelineBarFilterColor()},
                 {"image", C::qvTimelineBarImageSnapColor(), C::qvTimelineBarImageColor()},
                 {"audio", C::qvTimelineBarAudioSnapColor(), C::qvTimelineBarAudioColor()},
                 {"mask", C::qvTimelineBarMaskSnapColor(), C::qvTimelineBarMaskColor()}};
    for (const auto& s : snaps) {
        // A snap colour is its bar's red, green and blue at half alpha, which is why the colour
        // and the alpha are checked separately.
        EXPECT_TRUE(sameRGB(s.snap, s.bar)) << s.name;
        EXPECT_EQ(s.snap.alpha, 0.5) << s.name;
    }
    // Filters have no colours of their own in the timeline: bar, text and snap all equal those of
    // the behaviours. Giving filters a different look means changing these three lines.
    EXPECT_EQ(C::qvTimelineBarFilterColor(), C::qvTimelineBarBehaviorColor());
    EXPECT_EQ(C::qvTimelineBarFilterTextColor(), C::qvTimelineBarBehaviorTextColor());
    EXPECT_EQ(C::qvTimelineBarFilterSnapColor(), C::qvTimelineBarBehaviorSnapColor());

    const ui::Color row = C::qvLayerListRowColor(), related = C::qvLayerListRelatedRowColor();
    // The row is tied to the pane's background, and the related row below is worked out from
    // whatever value the row has, so the checks hold for any background.
    EXPECT_EQ(row, WGColor::paneBackgroundColor());
    // The related row is the row moved a fifth of the way to yellow (1, 1, 0). Red and green
    // become 0.8 * row + 0.2 * 1, while blue gets 0.8 * row + 0.2 * 0. A grey row of 0.1 would
    // give 0.28, 0.28, 0.08. The margin of 1e-12 only allows for the sums being done in another
    // order.
    EXPECT_NEAR(related.red, 0.8 * row.red + 0.2, 1e-12);
    EXPECT_NEAR(related.green, 0.8 * row.green + 0.2, 1e-12);
    EXPECT_NEAR(related.blue, 0.8 * row.blue, 1e-12);

    // One translucent green serves the current time marker and the four drawing tools; changing it
    // for one of them alone fails here.
    const ui::Color green = ui::Color::rgb(0, 1, 0, 0.75);
    for (const ui::Color& c : {C::qvTimelineCurrentTimeColor(), C::qvCircleToolOutlineColor(),
                               C::qvRectToolOutlineColor(), C::qvLineToolOutlineColor(), C::qvFreeHandSplineToolColor()})
        EXPECT_EQ(c, green);
    EXPECT_EQ(C::qvMotionPathSelectionGridColor(), ui::Color::rgb(1, 1, 1, 0.25));
    EXPECT_EQ(C::qvHistogramInOutColor(), ui::Color::rgb(1, 1, 0, 0.5));
    // These two are checked against their JXColor sources, not against numbers, so they follow
    // when the source changes.
    EXPECT_EQ(C::qvTimingMarkersColor3(), JXColor::markerLineBlue());
    EXPECT_EQ(QVColor::timelineRowSelectedRangeBorderColor(), JXColor::rulerCycleRegionGuideline());
}

// Each component, alpha included, is from + fraction * (to - from). For 0.25 red is 0.2 + 0.25 *
// 0.8 = 0.4, green 0.4 - 0.25 * 0.4 = 0.3, blue 1 - 0.25 * 0.5 = 0.875 and alpha 1 - 0.25 = 0.75.
TEST(ContextSpecificAdditions, ABlendedColourMovesEveryComponentTheFractionOfTheWay)
{
    // The two ends differ in every component, and red rises while the others fall, so a component
    // that is skipped, swapped or moved the wrong way shows up.
    const ui::Color from = ui::Color::rgb(0.2, 0.4, 1.0, 1.0), to = ui::Color::rgb(1.0, 0.0, 0.5, 0.0);
    const struct {
        double fraction;
        ui::Color want;
    } cases[] = {
        {0.0, from},
        {1.0, to},
        {0.25, ui::Color::rgb(0.4, 0.3, 0.875, 0.75)},
        {0.5, ui::Color::rgb(0.6, 0.2, 0.75, 0.5)},
        // Outside 0…1 the fraction is held at the ends.
        {-1.0, from},
        {2.0, to},
    };
    for (const auto& c : cases) {
        const ui::Color got = from.blendedColorWithFraction(c.fraction, to);
        // The fraction is printed as the row's label. A tiny tolerance is needed because values
        // such as 0.2 and 0.4 have no exact binary form.
        EXPECT_NEAR(got.red, c.want.red, 1e-12) << c.fraction;
        EXPECT_NEAR(got.green, c.want.green, 1e-12) << c.fraction;
        EXPECT_NEAR(got.blue, c.want.blue, 1e-12) << c.fraction;
        EXPECT_NEAR(got.alpha, c.want.alpha, 1e-12) << c.fraction;
    }
    // Being a static_assert, this also requires the blend to be usable in constant expressions; if
    // it stops being constexpr the test no longer compiles. Exact equality works because half of
    // the way from 0 to 1 is exactly 0.5 in binary.
    static_assert(ui::SystemColor::blackColor().blendedColorWithFraction(0.5, ui::SystemColor::whiteColor()) ==
                  ui::Color::white(0.5));
}

TEST(ContextSpecificAdditions, CalibratedColoursAnswerTheirSRGBEquivalents)
{
    // Generic RGB and sRGB share white, black and the primaries' order; a
    // calibrated mid grey lands near the same sRGB grey, and alpha stays.
    const ui::Color box = C::qvTimelineSelectionBoxColor(); // calibrated white 1, alpha 0.5
    // Calibrated white converts to sRGB white only up to rounding. The margin of 0.002 is about
    // half an 8-bit step, so the result still rounds to 255.
    EXPECT_NEAR(box.red, 1, 2e-3);
    EXPECT_NEAR(box.green, 1, 2e-3);
    EXPECT_NEAR(box.blue, 1, 2e-3);
    // Alpha is not a colour component and takes no part in the conversion, so it can be compared
    // exactly.
    EXPECT_EQ(box.alpha, 0.5);
    const ui::Color image = C::qvTimelineBarImageColor(); // calibrated 59, 111, 180
    // The source components rise from 59 through 111 to 180, and the conversion must keep that
    // order even though it shifts each value.
    EXPECT_LT(image.red, image.green);
    EXPECT_LT(image.green, image.blue);
    // 180 / 255 is about 0.706, so anything from about 0.626 to 0.786 passes: wide enough for the
    // shift between the two spaces, too narrow for another colour.
    EXPECT_NEAR(image.blue, 180 / 255.0, 0.08);
}

TEST(ContextSpecificAdditions, TheHUDColoursTakeTheirCalibratedValues)
{
    // Calibrated (generic RGB) components, as the HUDs of the behaviours
    // draw them; answered as their sRGB equivalents.
    const auto genericRGB = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kGenericRGB);
    // The numbers are generic RGB components, not the sRGB values the palette answers, so they
    // cannot be compared with `got` directly; the loop converts them first.
    const struct {
        const char* name;
        ui::Color got;
        double red, green, blue, alpha;
    } cases[] = {
        {"qvHUDGradientDarkColor", C::qvHUDGradientDarkColor(), 0.12175, 0.306875, 0.58825, 0.8},
        {"qvHUDGradientLightColor", C::qvHUDGradientLightColor(), 0.20525, 0.484375, 0.908625, 0.8},
        {"qvGrowShrinkHUDArrowColor", C::qvGrowShrinkHUDArrowColor(), 0.1854, 0.1854, 0.1854, 1},
        {"qvGrowShrinkHUDWhiteColor", C::qvGrowShrinkHUDWhiteColor(), 0.2427, 0.2427, 0.2427, 1},
        {"qvFadeInOutHUDRampStrokeColor", C::qvFadeInOutHUDRampStrokeColor(), 0.6, 0.6, 0.6, 0.8},
        {"qvFadeInOutHUDInBetweenColor", C::qvFadeInOutHUDInBetweenColor(), 0.3, 0.3, 0.3, 0.8},
        {"qvSpinHUD3DArrowColor", C::qvSpinHUD3DArrowColor(), 0.0845, 0.3267, 0.7041, 1},
        {"qvVelocity3DSphereColor", C::qvVelocity3DSphereColor(), 0.7, 0.7, 0.7, 1},
        {"qvVelocityBackgroundCircleFillColor", C::qvVelocityBackgroundCircleFillColor(), 0.0788, 0.0788, 0.0788, 1},
        {"qvVelocityPrimaryGridColor", C::qvVelocityPrimaryGridColor(), 0.2427, 0.2427, 0.2427, 1},
        {"qvVelocitySecondaryGridColor", C::qvVelocitySecondaryGridColor(), 0.1506, 0.1506, 0.1506, 1},
        {"qvVelocityTertiaryGridColor", C::qvVelocityTertiaryGridColor(), 0.0977, 0.0977, 0.0977, 1},
        {"qvVelocity3DArrowColor", C::qvVelocity3DArrowColor(), 0.0845, 0.3267, 0.7041, 1},
        // The time bar's lines and the marker labels.
        {"qvTimebarViewTopLineColor", C::qvTimebarViewTopLineColor(), 31 / 255.0, 34 / 255.0, 45 / 255.0, 1},
        {"qvTimebarViewVerticalLineColor", C::qvTimebarViewVerticalLineColor(), 98 / 255.0, 105 / 255.0, 117 / 255.0, 1},
        {"qvTimingMarkersTextColor", C::qvTimingMarkersTextColor(), 0.125, 0.133, 0.149, 1},
    };
    for (const auto& c : cases) {
        // Converting the row's numbers gives an expectation to 1e-6, but a fault in the conversion
        // could affect both sides alike. The last check of the loop guards against that by
        // comparing with the unconverted blue: for 0.7041 the answer must lie between 0.6241 and
        // 0.7841.
        const std::optional<ui::Color> expected = getNSColorInColorSpace(c.red, c.green, c.blue, c.alpha, genericRGB);
        // Leaves the whole test at the first row that cannot be converted, since the lines below
        // read through the optional.
        ASSERT_TRUE(expected.has_value()) << c.name;
        EXPECT_NEAR(c.got.red, expected->red, 1e-6) << c.name;
        EXPECT_NEAR(c.got.green, expected->green, 1e-6) << c.name;
        EXPECT_NEAR(c.got.blue, expected->blue, 1e-6) << c.name;
        // Exact, and against the row's own alpha, because the conversion must pass alpha through
        // untouched.
        EXPECT_EQ(c.got.alpha, c.alpha) << c.name;
        // Close to the stated components: the two spaces differ little.
        EXPECT_NEAR(c.got.blue, c.blue, 0.08) << c.name;
    }
}

} // namespace contextspecificadditions_test

namespace contextspecificadditions_fonts_test {

using C = ContextSpecificAdditions;
using Set = QVTextAttributeSet;

TEST(ContextSpecificAdditionsFonts, FontsTakeTheirSizesAndWeights)
{
    // Sizes are in points. The two flags state the look that is wanted, not the font's stored
    // weight, which the loop turns into a yes or no.
    const struct {
        const char* name;
        ui::Font font;
        double size;
        bool bold, italic;
    } cases[] = {{"header", C::headerTextFont(), 13, true, false},
                 {"drop menu", C::dropMenuMainTextFont(), 13, true, false},
                 {"selected label", C::selectedLabelTextFont(), 11, true, false},
                 {"regular label", C::regularLabelTextFont(), 11, false, false},
                 {"label", C::labelTextFont(), 11, false, false},
                 {"time bar", C::timebarFont(), 11, false, false},
                 {"mini", C::miniLabelTextFont(), 10, false, false},
                 {"medium", C::qv_MediumUIFont(), 12, false, false},
                 {"italic", C::italicizedLabelFont(), 11, false, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.font.size, c.size) << c.name;
        // A weight of 700 or more counts as bold. The medium font's row says false, so its weight
        // may be anything below 700.
        EXPECT_EQ(c.font.weight >= 700, c.bold) << c.name;
        EXPECT_EQ(c.font.italic, c.italic) << c.name;
    }
    // The footer has no row of its own; it must equal the medium font as a whole, not just in
    // size.
    EXPECT_EQ(C::windowFooterTextFont(), C::qv_MediumUIFont());
}

TEST(ContextSpecificAdditionsFonts, AttributeSetsHoldTheirKeys)
{
    // `keys` is the number of attributes the set holds. An `alpha` of nullopt says that the set
    // must have no colour at all, as with the two drop menu sets, whose single key is something
    // else.
    const struct {
        const char* name;
        Set set;
        int keys;
        bool isMutable;
        std::optional<double> alpha;
    } cases[] = {{"header", C::headerTextAttributes(), 3, false, 0.746},
                 {"label", C::labelTextAttributes(), 3, false, 0.297},
                 {"selected", C::selectedLabelTextAttributes(), 3, false, 1.0},
                 {"toolbar", C::toolbarMenuRegularLabelTextAttributes(), 3, false, 0.746},
                 {"time bar", C::timebarDefaultTextAttributes(), 3, true, 1.0},
                 {"drop menu main", C::dropMenuMainTextAttributes(), 1, true, std::nullopt},
                 {"drop menu sub", C::dropMenuSubTextAttributes(), 1, true, std::nullopt},
                 {"canvas header", C::canvasHeaderRegularLabelTextAttributes(), 2, false, 1.0},
                 {"pop-up", C::popUpLabelTextAttributesUsingForegroundColor(), 3, false, 1.0}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.set.keyCount(), c.keys) << c.name;
        EXPECT_EQ(c.set.isMutable, c.isMutable) << c.name;
        // Compares presence in both directions: a colour that is missing and one that should not
        // be there both fail.
        EXPECT_EQ(c.set.color.has_value(), c.alpha.has_value()) << c.name;
        // Both optionals are tested before they are read, so a missing colour is reported by the
        // check above and does not lead to an undefined read.
        if (c.alpha && c.set.color) {
            EXPECT_NEAR(c.set.color->alpha, *c.alpha, 1e-12) << c.name;
        }
        // Kerning is checked only where a set has it; a set without any passes here. The literal
        // stays a float because the comparison is exact, and 0.4f and 0.4 are different numbers.
        if (c.set.kern) {
            EXPECT_EQ(*c.set.kern, 0.4f) << c.name;
        }
    }
    EXPECT_EQ(C::dropMenuSubTextAttributes().font, C::timebarFont()) << "its one key is the 11-point system font";
    // The same kind of colour can be stored under two different keys. The header uses fontColor
    // and the window footer foregroundColor, and code that reads a set depends on which one it
    // finds.
    EXPECT_EQ(C::headerTextAttributes().colorKey, Set::ColorKey::fontColor);
    EXPECT_EQ(C::windowFooterLabelTextAttributes().colorKey, Set::ColorKey::foregroundColor);

    // A caller's change to a mutable set stays in its own copy.
    Set mine = C::timebarDefaultTextAttributes();
    // Changes only `mine`. The next line asks the palette again and must get a set without a
    // paragraph style, which would fail if the copies shared their contents.
    mine.paragraphStyle = Set::ParagraphStyle{ui::TextAlignment::centre, ui::LineBreak::clip};
    EXPECT_FALSE(C::timebarDefaultTextAttributes().paragraphStyle.has_value());
    // Only the number of keys is compared, so the selected and default looks may differ in their
    // values but not in how many attributes they hold.
    EXPECT_EQ(C::timebarSelectedTextAttributes().keyCount(), C::timebarDefaultTextAttributes().keyCount());

    // Follows a set through textAttributes(), the form with plain fields, to see that alignment,
    // line breaking, font size and colour all arrive there. An attribute dropped on the way would
    // show up as a different value below.
    const ui::TextAttributes popUp = C::inactiveLabelTextAttributesUsingForegroundColor().textAttributes();
    EXPECT_EQ(popUp.alignment, ui::TextAlignment::right);
    EXPECT_EQ(popUp.lineBreak, ui::LineBreak::truncateTail);
    EXPECT_EQ(popUp.font.size, 11);
    EXPECT_EQ(popUp.color, ui::SystemColor::disabledControlTextColor());
}

} // namespace contextspecificadditions_fonts_test
