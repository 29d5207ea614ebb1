// The small interface pieces: the bordered view, the clamping number
// formatter, the ordered pair, the clickable progress spinner and the colour
// helpers of the GL overlays.

#include <Talvex/UI/QVBorderedView.h>
#include <Talvex/UI/QVClickableProgressIndicator.h>
#include <Talvex/UI/QVColorConversion.h>
#include <Talvex/UI/QVNumberFormatter.h>
#include <Talvex/UI/QVOrderedPair.h>

#include <support/GLRecorder.h>
#include <support/RecordingPainter.h>

#include <kernwell/KWColorSpaceCache.h>
#include <runtime/Interaction.h>
#include <ui/Event.h>
#include <ui/Responder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qvsmallviews_test {

using plexa::test::RecordingPainter;

// Overrides the orientation so that y grows upward. The plain QVBorderedView serves the flipped
// rows of the table, so the two classes together show that the top border follows isFlipped(): in
// a view 40 high it sits at y 39 here and at y 0 in the flipped view.
class YUpBorderedView : public QVBorderedView {
public:
    using QVBorderedView::QVBorderedView;
    bool isFlipped() const override { return false; }
};

TEST(QVBorderedView, PaintsTheBackgroundOverTheDirtyRectAndTheChosenBorders)
{
    // Smaller than the 100 by 40 view on purpose. The background is expected to fill just this
    // rect, while the borders keep their place along the full bounds, even where they fall outside
    // it, as the right edge at x 99 does.
    const ui::Rect dirty(10, 5, 20, 8);
    struct Case {
        const char* name;
        bool flipped;
        std::optional<ui::Color> background;
        bool top, bottom, left, right;
        std::vector<ui::Rect> fills; // background first, then borders in order
    };
    const ui::Color half = ui::Color::rgb(0.2, 0.4, 0.6, 0.5);
    // Borders are one unit thick and lie inside the bounds, so the far edges start at 100 - 1 = 99
    // and 40 - 1 = 39. They come in the order top, bottom, left, right. A background with alpha 0
    // leaves no mark at all, the same as having none.
    const Case cases[] = {
        {"nothing", false, std::nullopt, false, false, false, false, {}},
        {"clear background", false, ui::Color::rgb(1, 0, 0, 0), false, false, false, false, {}},
        {"half background", false, half, false, false, false, false, {dirty}},
        {"right only, y up", false, std::nullopt, false, false, false, true, {ui::Rect(99, 0, 1, 40)}},
        {"all, y up", false, std::nullopt, true, true, true, true,
         {ui::Rect(0, 39, 100, 1), ui::Rect(0, 0, 100, 1), ui::Rect(0, 0, 1, 40), ui::Rect(99, 0, 1, 40)}},
        {"top and bottom, flipped", true, half, true, true, false, false,
         {dirty, ui::Rect(0, 0, 100, 1), ui::Rect(0, 39, 100, 1)}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<QVBorderedView> view = k.flipped ? std::make_unique<QVBorderedView>(ui::Rect(0, 0, 100, 40))
                                                         : std::make_unique<YUpBorderedView>(ui::Rect(0, 0, 100, 40));
        view->setBackgroundColor(k.background);
        view->setTopBorder(k.top);
        view->setBottomBorder(k.bottom);
        view->setLeftBorder(k.left);
        view->setRightBorder(k.right);
        RecordingPainter painter;
        view->draw(painter, dirty);
        // Has to stop the test on a mismatch, because the loop below indexes marks by the
        // positions in fills.
        ASSERT_EQ(painter.marks.size(), k.fills.size());
        for (std::size_t i = 0; i < k.fills.size(); ++i) {
            EXPECT_EQ(painter.marks[i].kind, RecordingPainter::Mark::fill);
            EXPECT_EQ(painter.marks[i].bounds.origin.x, k.fills[i].origin.x) << i;
            EXPECT_EQ(painter.marks[i].bounds.origin.y, k.fills[i].origin.y) << i;
            EXPECT_EQ(painter.marks[i].bounds.width(), k.fills[i].width()) << i;
            EXPECT_EQ(painter.marks[i].bounds.height(), k.fills[i].height()) << i;
            // The first fill is the background only if a visible one was set. In the "right only"
            // row index 0 is already a border, so black is expected there.
            const bool isBackground = k.background && k.background->alpha != 0 && i == 0;
            EXPECT_EQ(painter.marks[i].color, isBackground ? *k.background : ui::Color::rgb(0, 0, 0)) << i;
        }
    }
}

// Puts a scripted interaction in place of the installed one so that beeps can be counted. TearDown
// uninstalls it before the member is destroyed, which keeps the global pointer from outliving the
// object.
class QVNumberFormatterTest : public ::testing::Test {
protected:
    void SetUp() override { rt::Interaction::install(&_interaction); }
    void TearDown() override { rt::Interaction::install(nullptr); }
    rt::ScriptedInteraction _interaction;
};

TEST_F(QVNumberFormatterTest, TypingIsLimitedToTheValidCharacters)
{
    QVNumberFormatter f;
    EXPECT_EQ(f.formatterBehavior(), 1000);
    EXPECT_TRUE(f.shouldClampValue());
    EXPECT_TRUE(f.isPartialStringValid("12a anything", nullptr, nullptr)) << "no set: any text";
    f.setValidCharacters("0123456789");
    f.setValidCharacters("0123456789");
    EXPECT_EQ(f.validCharacterSet(), std::u32string(U"0123456789")) << "setting the same set twice keeps it";
    // The empty string passes because it holds no character outside the set. The last two rows
    // fail for different reasons: "\xff" is not well-formed UTF-8, while "\xc3\xa9" is one valid
    // character that the digits don't include.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {{"123", true}, {"", true}, {"12a", false}, {"1.5", false}, {"\xff", false}, {"\xc3\xa9", false}};
    int beeps = 0;
    for (const auto& c : cases) {
        // Seeded with text so the checks below can tell that both outputs are cleared, for
        // accepted input as well as for rejected input.
        std::string replacement = "unchanged", error = "unchanged";
        EXPECT_EQ(f.isPartialStringValid(c.text, &replacement, &error), c.valid) << c.text;
        EXPECT_TRUE(replacement.empty());
        EXPECT_TRUE(error.empty());
        // The interaction is never reset inside the loop, so the expected count is a running
        // total: 0, 0, 1, 2, 3, 4 over the six rows. Accepted text must not beep.
        beeps += c.valid ? 0 : 1;
        EXPECT_EQ(_interaction.beepCount(), beeps) << c.text;
    }
    // The set is two characters, é and x, and their order in it doesn't matter. The escape ends at
    // the x because x is not a hex digit; a following digit or a letter from a to f would be read
    // as part of it.
    f.setValidCharacters("\xc3\xa9x");
    EXPECT_TRUE(f.isPartialStringValid("x\xc3\xa9", nullptr, nullptr)) << "a set beyond ASCII";
}

TEST_F(QVNumberFormatterTest, ParsedValuesClampToTheBoundsAndAlwaysSucceed)
{
    QVNumberFormatter f;
    f.setMinimum(2);
    f.setMaximum(65536);
    // With clamping on, parsing succeeds for every row: 1 rises to 2, 70000 drops to 65536, and
    // text that is no number gives the minimum. With clamping off, a number out of range fails but
    // is still handed back, while "abc" fails and empties the value.
    const struct {
        const char* text;
        bool clamp;
        bool ok;
        std::optional<double> value;
    } cases[] = {{"1", true, true, 2.0},          {"70000", true, true, 65536.0}, {"300", true, true, 300.0},
                 {" 2.5 ", true, true, 2.5},      {"abc", true, true, 2.0},       {"1", false, false, 1.0},
                 {"300", false, true, 300.0},     {"abc", false, false, std::nullopt}};
    for (const auto& c : cases) {
        f.setShouldClampValue(c.clamp);
        // Starts at a value no row expects, so an output left untouched would show up as a
        // mismatch.
        std::optional<double> value = -1.0;
        EXPECT_EQ(f.getObjectValue(value, c.text, nullptr), c.ok) << c.text << " clamp " << c.clamp;
        EXPECT_EQ(value, c.value) << c.text << " clamp " << c.clamp;
    }
    // Unset bounds read as 0.
    QVNumberFormatter unbounded;
    std::optional<double> v;
    EXPECT_TRUE(unbounded.getObjectValue(v, "12", nullptr));
    // Clamping is on by default, so 12 is squeezed between 0 and 0. Both bounds matter before a
    // new formatter can return anything but 0 in that mode.
    EXPECT_EQ(v, 0.0);
}

TEST_F(QVNumberFormatterTest, TheFormatGivesTheDecimalsShown)
{
    QVNumberFormatter f;
    // The digits after the point in the format set the decimals, with rounding: 29.97 becomes "30"
    // with none and stays "29.97" with two. One formatter runs through all rows, so the empty
    // format must also drop the two decimals left by the row before it.
    const struct {
        const char* format;
        double value;
        const char* text;
    } cases[] = {{"0;0;0", 29.97, "30"}, {"0.00;0.00;0.00", 29.97, "29.97"}, {"0.00;0.00;0.00", 1, "1.00"},
                 {"", 4.4, "4"}};
    for (const auto& c : cases) {
        f.setFormat(c.format);
        EXPECT_EQ(f.stringForObjectValue(c.value), c.text) << c.format;
    }
}

TEST(QVOrderedPair, SortsByTheFirstThenTheSecond)
{
    // The second member counts only when the first ones tie: a/1 sorts before b/0 although 1 is
    // greater than 0. A missing second compares as the same as "9", so a result of same does not
    // prove that two pairs hold equal contents.
    const struct {
        QVOrderedPair a, b;
        QVOrdering expected;
    } cases[] = {
        {{"a", "2"}, {"a", "1"}, QVOrdering::descending},
        {{"a", "1"}, {"b", "0"}, QVOrdering::ascending},
        {{"a", "1"}, {"a", "1"}, QVOrdering::same},
        {{std::nullopt, "1"}, {"z", "2"}, QVOrdering::ascending},
        {{"a", std::nullopt}, {"a", "9"}, QVOrdering::same},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.a.compare(c.b), c.expected) << c.a.description() << " / " << c.b.description();
    EXPECT_EQ(QVOrderedPair("2026-12-19 10:00", "/tmp/a.plxn").description(), "2026-12-19 10:00, /tmp/a.plxn");
    EXPECT_EQ(QVOrderedPair(std::nullopt, "x").description(), "(null), x");
}

// Registers the click command only when told to answer, which gives the tests one target that
// responds and one that doesn't. The handler captures this, so the object has to stay where it was
// built.
class ClickTarget : public ui::Responder {
public:
    explicit ClickTarget(bool answers)
    {
        if (answers)
            addCommand(QVClickableProgressIndicator::kProgressClickedCommand,
                       [this](void* sender) { senders.push_back(sender); });
    }
    std::vector<void*> senders;
};

TEST(QVClickableProgressIndicator, IsVisibleAndClickableOnlyWhileItAnimates)
{
    // The layout rect is 17 by 17, but the indicator comes out 16 by 16 with its origin kept.
    auto indicator = QVClickableProgressIndicator::fromLayout(ui::Rect(5, 6, 17, 17));
    EXPECT_EQ(indicator->frame().origin.x, 5);
    EXPECT_EQ(indicator->frame().origin.y, 6);
    EXPECT_EQ(indicator->frame().width(), 16);
    EXPECT_EQ(indicator->frame().height(), 16);
    EXPECT_TRUE(indicator->isHidden());
    EXPECT_FALSE(indicator->isClickable());

    ClickTarget target(true);
    indicator->setTarget(&target);
    ui::Event click;
    click.type = ui::EventType::leftMouseDown;
    indicator->mouseDown(click);
    EXPECT_TRUE(target.senders.empty()) << "silent before it starts";

    indicator->startAnimation(nullptr);
    EXPECT_TRUE(indicator->isAnimating());
    EXPECT_FALSE(indicator->isHidden());
    EXPECT_TRUE(indicator->isClickable());
    indicator->mouseDown(click);
    ASSERT_EQ(target.senders.size(), 1u);
    // The indicator passes itself as the sender, which lets a target tell several of them apart.
    EXPECT_EQ(target.senders[0], indicator.get());

    ClickTarget deaf(false);
    indicator->setTarget(&deaf);
    indicator->mouseDown(click);
    EXPECT_TRUE(deaf.senders.empty()) << "a target that does not answer gets nothing";

    // The answering target goes back in before the stop. With the deaf one still set, the
    // unchanged count at the end would prove nothing about stopping.
    indicator->setTarget(&target);
    indicator->stopAnimation(nullptr);
    EXPECT_FALSE(indicator->isAnimating());
    EXPECT_TRUE(indicator->isHidden());
    indicator->mouseDown(click);
    EXPECT_EQ(target.senders.size(), 1u) << "silent once stopped";
}

TEST(QVClickableProgressIndicator, TheSpinnerDrawsOnlyWhileAnimating)
{
    QVClickableProgressIndicator indicator(ui::Rect(0, 0, 16, 16));
    // Each draw gets its own painter, so the marks counted after the start cannot include any from
    // the idle draw.
    RecordingPainter still;
    indicator.draw(still, indicator.bounds());
    EXPECT_TRUE(still.marks.empty());
    indicator.startAnimation(nullptr);
    RecordingPainter spinning;
    indicator.draw(spinning, indicator.bounds());
    EXPECT_EQ(spinning.marks.size(), 12u);
    indicator.animationStep();
    EXPECT_EQ(indicator.phase(), 1);
}

TEST(QVColorConversion, ColoursReachGLAsTheirSRGBComponents)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN in one component discards the whole colour: all four values reach GL as 0, including
    // the alpha that was given as 1.
    const struct {
        ui::Color color;
        std::vector<double> gl;
    } cases[] = {{ui::Color::rgb(0.25, 0.5, 0.75, 0.5), {0.25, 0.5, 0.75, 0.5}},
                 {ui::Color::rgb(nan, 0, 0, 1), {0, 0, 0, 0}}};
    for (const auto& c : cases) {
        // A new recorder for each colour starts with no calls, so exactly one color4f is expected
        // per conversion.
        plexa::test::GLRecorder recorder;
        SetGLColorFromNSColor(c.color);
        const auto calls = recorder.named("color4f");
        ASSERT_EQ(calls.size(), 1u);
        ASSERT_EQ(calls[0].args.size(), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(calls[0].args[static_cast<std::size_t>(i)], c.gl[static_cast<std::size_t>(i)], 1e-7);
    }
}

TEST(QVColorConversion, AlphaFactorsAndColourSpaces)
{
    const ui::Color c = ui::Color::rgb(0.1, 0.2, 0.3, 0.8);
    // The factor scales alpha alone: 0.8 times 0.5 gives 0.4, and a factor of 0 still keeps red,
    // green and blue.
    EXPECT_EQ(MultiplyByExternalAlpha(c, 1), c);
    EXPECT_EQ(MultiplyByExternalAlpha(c, 0), ui::Color::rgb(0.1, 0.2, 0.3, 0));
    EXPECT_DOUBLE_EQ(MultiplyByExternalAlpha(c, 0.5).alpha, 0.4);
    EXPECT_EQ(getNSColorInSRGBSpace(1, 0, 0, 0.5), ui::Color::rgb(1, 0, 0, 0.5));

    const std::optional<ui::Color> same =
        getNSColorInColorSpace(0.3, 0.6, 0.9, 1, KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB));
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, ui::Color::rgb(0.3, 0.6, 0.9, 1)) << "sRGB components stand as they are";

    // Linear Rec. 709 mid grey is sRGB 0.7354 (the sRGB curve at 0.5);
    // white and black stay.
    const KWColorSpaceHandle linear = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709);
    // The middle row follows from the sRGB curve: 1.055 * 0.5^(1/2.4) - 0.055 = 0.735357. The ends
    // map to themselves, so only this row would reveal a skipped conversion.
    const struct {
        double in, out;
    } greys[] = {{0, 0}, {0.5, 0.735357}, {1, 1}};
    for (const auto& g : greys) {
        const std::optional<ui::Color> got = getNSColorInColorSpace(g.in, g.in, g.in, 0.25, linear);
        ASSERT_TRUE(got);
        EXPECT_NEAR(got->red, g.out, 2e-3) << g.in;
        EXPECT_NEAR(got->green, g.out, 2e-3) << g.in;
        EXPECT_NEAR(got->blue, g.out, 2e-3) << g.in;
        // Alpha is not a light value and passes through the conversion unchanged, hence the exact
        // comparison beside the tolerant ones.
        EXPECT_EQ(got->alpha, 0.25);
    }
    // Failure comes back as an empty optional, so callers have to check the result before reading
    // a component.
    EXPECT_FALSE(getNSColorInColorSpace(0.5, 0.5, 0.5, 1, KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearGray)))
        << "a grey space has no three components";
}

} // namespace qvsmallviews_test
