// The number generator: counting over the extent, values, random numbers
// with hold, the formatted styles in their locale (padding, percent,
// spell-out trimmed by the locale's decimal word), binary and hexadecimal
// through a saturating conversion, and renders in parallel each showing
// their own frame's number.

#include "TextLayerFixture.h"

#include <Letterloom/TXNumberGenerator.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>

#include <typeset/TSLocale.h>

#include <kernwell/KWRandom.h>

#include <cmtime/KWTimeRange.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelSeed.h>
#include <paramlink/QVChannelUint32.h>

#include <gtest/gtest.h>

#include <cmath>
#include <latch>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace txnumbergenerator_test {

// The time is held as the fraction n/30, so frame boundaries compare exactly. The same helper
// serves for times and for durations.
CMTime frame(int n) { return CMTimeMake(n, 30); }

// Widens each char by itself, which is right for ASCII only; its callers pass the digits from
// std::to_string. Expected texts with other characters are written as u"" literals.
std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Most checks go through at(), which asks the generator for its string without building a render
// graph; only the parallel test goes on to the glyphs.
class TXNumberGeneratorTest : public txtest::TextLayerFixture {
protected:
    /// A generator from its factory, lasting `frames` frames of 1/30 s.
    std::unique_ptr<TXNumberGenerator> make(int frames = 30, const char* locale = "en_US")
    {
        // Goes through the application's factory and not the constructor, so the registration
        // under kFactoryID is exercised by every test that calls make().
        QVSceneNode* node = theApp->createSceneNode(TXNumberGenerator::kFactoryID, KWString("Numbers"), 0);
        auto* generator = dynamic_cast<TXNumberGenerator*>(node);
        // An EXPECT, since an ASSERT returns without a value and cannot be used in a function that
        // returns one. The node is still owned here if the cast fails, so it is deleted before
        // null is returned.
        EXPECT_NE(generator, nullptr);
        if (!generator) {
            delete node;
            return nullptr;
        }
        generator->setTimeExtent(KWTimeRange(kCMTimeZero, frame(frames)), true);
        generator->setLocale(TSLocale::make(locale));
        return std::unique_ptr<TXNumberGenerator>(generator);
    }
    // The time travels in the render parameters alone, so asking for one frame does not need the
    // generator to be moved to it, and frames can be asked for in any order.
    static std::u16string at(TXNumberGenerator& generator, const CMTime& t)
    {
        KWString out;
        QVRenderParams params;
        params.setTime(t);
        generator.generateString(out, params);
        return out.utf16();
    }
    /// Shows `value` (Animate off) in `style` with the given digits.
    static void showValue(TXNumberGenerator& generator, double value, int style, std::uint32_t precision = 0,
                          std::uint32_t minimumDigits = 1)
    {
        generator.getAnimateChannel()->setValue(kCMTimeZero, 0.0);
        generator.getValueChannel()->setValue(kCMTimeZero, value);
        generator.getStyleChannel()->setValue(kCMTimeZero, style);
        generator.getPrecisionChannel()->setValue(kCMTimeZero, precision);
        generator.getMinimumDigitsChannel()->setValue(kCMTimeZero, minimumDigits);
    }
};

TEST_F(TXNumberGeneratorTest, FactoryMakesTheGeneratorWithItsChannelsAndIdentifier)
{
    auto generator = make();
    ASSERT_TRUE(generator);
    // The words are written out here, not read from the class, so a changed identifier fails the
    // test.
    EXPECT_EQ(TXNumberGenerator::kFactoryID, KWUUID::fromWords64(0x92EE4A346D5E3B5Eull, 0xA700D6A19864EB75ull));
    ASSERT_NE(generator->getFolder(), nullptr);
    EXPECT_EQ(generator->getFolder()->getID(), 513u);
    // The list goes from 508 to 510: 509 is not among the ids looked for, and 513 is the folder
    // itself.
    for (std::uint32_t id : {500u, 501u, 502u, 503u, 504u, 505u, 506u, 507u, 508u, 510u, 511u, 512u})
        EXPECT_NE(generator->getFolder()->getChildWithID(id), nullptr) << id;
    EXPECT_TRUE(generator->getAnimateChannel()->getValueAsDouble(kCMTimeZero) != 0.0);
    EXPECT_TRUE(generator->getThousandsSeparatorChannel()->getValueAsDouble(kCMTimeZero) != 0.0);
    EXPECT_FALSE(generator->getStartChannel()->isKeyframable());
    // A copy has channels of its own.
    std::unique_ptr<TXNumberGenerator> copy(new TXNumberGenerator(*generator, 0));
    ASSERT_NE(copy->getValueChannel(), nullptr);
    // With a shared channel, an edit to the copy would also change the original. The locale, in
    // contrast, is carried over.
    EXPECT_NE(copy->getValueChannel(), generator->getValueChannel());
    EXPECT_EQ(copy->getLocale()->identifier(), "en_US");
    // The library's preview: a fresh generator at size 24.
    std::unique_ptr<QVSceneNode> preview(generator->getPreviewSceneNode());
    // Only borrowed: preview owns the node, as getPreviewSceneNode() hands its result to the
    // caller.
    auto* shown = dynamic_cast<TXNumberGenerator*>(preview.get());
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->getCurrentStyleForInsertion());
    EXPECT_EQ(shown->getCurrentStyleForInsertion()->getSizeChannel().getValueAsDouble(kCMTimeZero), 24.0);
}

TEST_F(TXNumberGeneratorTest, CountsEveryWholeNumberForOneFrameUpAndDown)
{
    // Eleven frames have ten steps between them, so the count divides by frames less one: at frame
    // 3 it shows 10 * 3 / 10 = 3. Dividing by eleven would miss End on the last frame.
    auto generator = make(11);
    generator->getStartChannel()->setValue(kCMTimeZero, 0.0);
    generator->getEndChannel()->setValue(kCMTimeZero, 10.0);
    for (int k = 0; k <= 10; ++k)
        EXPECT_EQ(at(*generator, frame(k)), u16(std::to_string(k))) << "frame " << k;
    // With Start above End the same formula runs downwards: frame 3 shows 10 - 3 = 7.
    generator->getStartChannel()->setValue(kCMTimeZero, 10.0);
    generator->getEndChannel()->setValue(kCMTimeZero, 0.0);
    for (int k = 0; k <= 10; ++k)
        EXPECT_EQ(at(*generator, frame(k)), u16(std::to_string(10 - k))) << "frame " << k;
}

TEST_F(TXNumberGeneratorTest, NothingShowsOutsideTheExtentAndAOneFrameExtentShowsStart)
{
    auto generator = make(11);
    // The second value is a length, so the extent covers frames 5 to 15. Frame 15 is ten steps in
    // and shows End; frame 16 is already outside.
    generator->setTimeExtent(KWTimeRange(frame(5), frame(11)), true);
    generator->getStartChannel()->setValue(kCMTimeZero, 0.0);
    generator->getEndChannel()->setValue(kCMTimeZero, 10.0);
    // Outside the extent the string is empty; the count is not held at Start or End.
    EXPECT_EQ(at(*generator, frame(4)), u"");
    EXPECT_EQ(at(*generator, frame(5)), u"0");
    EXPECT_EQ(at(*generator, frame(15)), u"10");
    EXPECT_EQ(at(*generator, frame(16)), u"");
    // One frame has zero steps, so the position cannot be worked out by dividing by the span, and
    // Start is shown.
    generator->setTimeExtent(KWTimeRange(kCMTimeZero, frame(1)), true);
    EXPECT_EQ(at(*generator, frame(0)), u"0") << "no division by a span of zero";
}

TEST_F(TXNumberGeneratorTest, FormattedStylesInEnglish)
{
    struct Case {
        double value;
        int style;
        std::uint32_t precision;
        std::uint32_t minimumDigits;
        const char16_t* expected;
    };
    // In the first row the width is 2 decimals + 3 digits + 1 for the point = 6, hence 005.00. The
    // two roundings must stay separate: rounding down to two decimals would turn 5.785 into 5.78,
    // and rounding half up to a whole number would turn 5.79 into 6.
    const Case cases[] = {
        {5.0, 0, 2, 3, u"005.00"},          // padded to P + M + 1
        {5.0, 0, 0, 3, u"005"},             // padded to M
        {1234567.891, 0, 2, 1, u"1,234,567.89"},
        {5.79, 0, 0, 1, u"5"},              // whole numbers round down
        {5.785, 0, 2, 1, u"5.79"},          // decimals round half up
        {50.0, 2, 0, 1, u"50%"},            // the value is a percentage
        {12.5, 1, 2, 1, u"$12.50"},
        {1500.0, 3, 0, 1, u"1.5E3"},      // ICU's scientific mantissa keeps its digits
        {std::nan(""), 0, 0, 1, u"NaN"},
    };
    auto generator = make();
    for (const Case& c : cases) {
        showValue(*generator, c.value, c.style, c.precision, c.minimumDigits);
        EXPECT_EQ(at(*generator, frame(0)), c.expected) << c.value << " style " << c.style;
    }
}

TEST_F(TXNumberGeneratorTest, BinaryAndHexadecimalTakeTheLow32BitsThroughASaturatingConversion)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        const char16_t* hex;
    };
    // The value is cut toward zero to a signed 64-bit integer and its low half shown: -2.5 becomes
    // -2, and 2^32 + 255.9 leaves 255. Values too large stop at the maximum, whose low half is all
    // ones; values too small stop at the minimum, whose low half is all zeros; NaN gives 0.
    // Without these stops the conversion would be undefined in C++.
    const Case cases[] = {
        {-1.0, u"0xFFFFFFFF"},       {5.0, u"0x00000005"},          {4294967296.0 + 255.9, u"0x000000FF"},
        {-2.5, u"0xFFFFFFFE"},       {std::nan(""), u"0x00000000"}, {1e300, u"0xFFFFFFFF"},
        {-1e300, u"0x00000000"},     {inf, u"0xFFFFFFFF"},          {-inf, u"0x00000000"},
    };
    auto generator = make();
    for (const Case& c : cases) {
        showValue(*generator, c.value, TXNumberGenerator::kStyleHexadecimal);
        EXPECT_EQ(at(*generator, frame(0)), c.hex) << c.value;
    }
    showValue(*generator, 5.0, TXNumberGenerator::kStyleBinary);
    // Binary is padded to all 32 digits like the hexadecimal form to its 8, but carries no prefix:
    // 29 zeros and 101.
    EXPECT_EQ(at(*generator, frame(0)), std::u16string(29, u'0') + u"101");
    showValue(*generator, std::nan(""), TXNumberGenerator::kStyleBinary);
    EXPECT_EQ(at(*generator, frame(0)), std::u16string(32, u'0'));
    // This is 2^63, one more than the largest signed 64-bit integer. That maximum has no exact
    // double, so a range check has to count 2^63 itself as too large for the result to saturate.
    EXPECT_EQ(TXNumberGenerator::low32Bits(9223372036854775808.0), 0xFFFFFFFFu);
}

TEST_F(TXNumberGeneratorTest, RandomNumbersHoldForTheirFramesAndFollowTheTeaHash)
{
    auto generator = make(30);
    generator->getRandomChannel()->setValue(kCMTimeZero, 1.0);
    generator->getRandomSeedChannel()->setValue(kCMTimeZero, 7.0);
    // Frames are grouped by whole division by the hold: 0 to 4 form group 0 and 5 to 9 group 1.
    // The group number, not the frame, goes into the hash.
    generator->getRandomHoldFrameChannel()->setValue(kCMTimeZero, 5.0);
    generator->getStartChannel()->setValue(kCMTimeZero, 0.0);
    generator->getEndChannel()->setValue(kCMTimeZero, 1000.0);
    generator->getPrecisionChannel()->setValue(kCMTimeZero, 3.0);
    auto expected = [](std::uint32_t group) {
        // The cast to signed matters: it spreads the hash over about -1 to 1, which the next line
        // maps onto 0 to 1000. A hash of 0 gives 500. Left unsigned, the results would run from
        // 500 to about 1500.
        const double r = double(std::int32_t(KWRandom::hashTEA(group, 7))) / 2147483647.0;
        return 1000.0 * (r + 1.0) * 0.5;
    };
    const std::u16string first = at(*generator, frame(0));
    for (int k = 1; k < 5; ++k)
        EXPECT_EQ(at(*generator, frame(k)), first) << k;
    const std::u16string second = at(*generator, frame(5));
    // Seed and groups are fixed, so this comparison gives the same outcome on each run.
    EXPECT_NE(second, first);
    for (int k = 6; k < 10; ++k)
        EXPECT_EQ(at(*generator, frame(k)), second) << k;
    for (auto [text, group] : {std::pair{first, 0u}, std::pair{second, 1u}}) {
        std::string narrow(text.begin(), text.end());
        // The thousands separator is on by default and std::stod stops at the first comma, so
        // 1,000.000 would otherwise be read as 1.
        std::erase(narrow, ',');
        // The text is rounded to three decimals, so it may be off by half of the last place,
        // 0.0005; the rest is slack for floating-point error.
        EXPECT_NEAR(std::stod(narrow), expected(group), 0.0005 + 1e-9) << narrow;
    }
}

TEST_F(TXNumberGeneratorTest, SpelledOutNumbersInFiveLanguages)
{
    struct Case {
        const char* locale;
        std::uint32_t precision;
        const char16_t* expected;
    };
    // The value is rounded to the precision before it is spelled: 5.25 with one decimal becomes
    // 5.3, hence drei in the German row. With two decimals each digit after the decimal word is
    // spelled by itself.
    const Case cases[] = {
        {"en_US", 0, u"five"},
        {"en_US", 2, u"five point two five"},
        {"de_DE", 1, u"fünf Komma drei"},
        {"fr_FR", 2, u"cinq virgule deux cinq"},
        {"es_ES", 2, u"cinco coma dos cinco"},
        {"ja_JP", 2, u"五 \u30FB 二五"},
    };
    for (const Case& c : cases) {
        // The locale is set when the generator is made, so each row gets a generator of its own.
        auto generator = make(30, c.locale);
        showValue(*generator, 5.25, TXNumberGenerator::kStyleSpellOut, c.precision);
        EXPECT_EQ(at(*generator, frame(0)), c.expected) << c.locale;
    }
    auto generator = make(30, "en_US");
    showValue(*generator, 21.5, TXNumberGenerator::kStyleSpellOut, 1);
    // Capitalising reaches every word, including the one after the hyphen and the decimal word
    // itself.
    generator->getCapitalizeChannel()->setValue(kCMTimeZero, 1.0);
    EXPECT_EQ(at(*generator, frame(0)), u"Twenty-One Point Five") << "capitalised: the word is not found";
}

TEST_F(TXNumberGeneratorTest, DecimalWordsAreTrimmedByTheLocalesLanguage)
{
    struct Case {
        const char16_t* spelled;
        const char* locale;
        std::uint32_t precision;
        const char16_t* expected;
    };
    // The precision counts the words kept after the decimal word: 1 keeps "two", 0 drops the
    // decimal word too, and 5 keeps all there are. Only the language part of the locale counts, so
    // de_AT is treated as German. Japanese has no spaces, so its digits are counted by character
    // and the dot is set between spaces. An unlisted language looks for "point"; text without the
    // decimal word comes back unchanged.
    const Case cases[] = {
        {u"five point two five", "en_US", 1, u"five point two"},
        {u"five point two five", "en_US", 0, u"five"},
        {u"five point two five", "en", 5, u"five point two five"},
        {u"fünf komma zwei fünf", "de_DE", 1, u"fünf komma zwei"},
        {u"fünf Komma zwei fünf", "de_AT", 0, u"fünf"},
        {u"cinq virgule deux cinq", "fr_CA", 1, u"cinq virgule deux"},
        {u"cinco punto dos", "es_MX", 0, u"cinco"},
        {u"cinco coma dos cinco", "es_ES", 1, u"cinco coma dos"},
        {u"五・二五", "ja_JP", 0, u"五"},
        {u"五・二五", "ja_JP", 1, u"五 \u30FB 二五"},
        {u"cinq virgule deux", "it_IT", 1, u"cinq virgule deux"},  // "point" is not there
        {u"twelve", "en_US", 2, u"twelve"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TXNumberGenerator::trimSpelledDecimals(c.spelled, c.locale, c.precision), c.expected)
            << c.locale << " " << c.precision;
}

TEST_F(TXNumberGeneratorTest, StyleMapsToThePlatformNumberStyle)
{
    // Styles 0 to 4 give 0, 2, 3, 4 and 5, so platform style 1 is not used; styles 5 and up fall
    // back to 0.
    const int expected[] = {0, 2, 3, 4, 5, 0, 0, 0};
    for (std::uint32_t style = 0; style < 8; ++style)
        EXPECT_EQ(TXNumberGenerator::platformStyleForStyle(style), expected[style]) << style;
    EXPECT_EQ(TXNumberGenerator::platformStyleForStyle(0xFFFFFFFFu), 0);
}

TEST_F(TXNumberGeneratorTest, EndCountsTheExtentsFramesWhenFirstAddedToAScene)
{
    QVDocument& document = currentDocument();
    QVScene* scene = document.getScene();
    ASSERT_NE(scene, nullptr);
    auto generator = make();
    EXPECT_FALSE(generator->isEndInitialized());
    // Entering a scene is what fills in End; the flag checked before and after tells a first
    // insertion from later ones.
    generator->didAddToScene(scene);
    // The expected count comes from the scene's own range: ten seconds at 1/30 s a frame would be
    // 300 frames.
    const double frames = CMTimeGetSeconds(scene->getTimeRange().duration) / CMTimeGetSeconds(scene->getFrameDuration());
    EXPECT_TRUE(generator->isEndInitialized());
    const double first = QVPreferenceManager::Instance()->getFirstFrameNumber();
    // With numbering from 0, the last of 300 frames is number 299; with numbering from 1 it is
    // 300. End follows the preference so that it matches the last frame's number.
    EXPECT_NEAR(generator->getEndChannel()->getValueAsDouble(kCMTimeZero), first == 0.0 ? frames - 1.0 : frames,
                1e-9);
    // Not again: a later insertion keeps the user's End.
    generator->willRemoveFromScene(scene);
    // A value set by hand between the two insertions, so that a second initialisation would be
    // seen to overwrite it.
    generator->getEndChannel()->setValue(kCMTimeZero, 3.0);
    generator->didAddToScene(scene);
    EXPECT_EQ(generator->getEndChannel()->getValueAsDouble(kCMTimeZero), 3.0);
    // Pairs with the insertion above: the generator is taken out of the scene before its
    // unique_ptr destroys it.
    generator->willRemoveFromScene(scene);
}

// Four render threads build the graph of one generator at four times whose
// numbers have 1 to 4 digits: every build holds its own frame's glyphs.
TEST_F(TXNumberGeneratorTest, GeneratorsRenderedInParallelEachShowTheirOwnFramesString)
{
    auto generator = make(30);
    generator->getAnimateChannel()->setValue(kCMTimeZero, 0.0);
    QVChannelDouble* value = generator->getValueChannel();
    const double values[4] = {1.0, 22.0, 333.0, 4444.0};
    value->addKeypointAt(frame(0));
    for (int k = 0; k < 4; ++k) {
        value->addKeypointAt(frame(k * 2));
        // The keys stand at frames 0, 2, 4 and 6, and each value has one digit more than the one
        // before, so a digit count alone tells which frame a build used.
        value->setValue(frame(k * 2), values[k]);
    }
    // With the separator on, 4444 would read 4,444 and the comma would break the rule of one glyph
    // for each digit.
    generator->getThousandsSeparatorChannel()->setValue(kCMTimeZero, 0.0);
    // One glyph object a glyph while the glyphs face the camera.
    auto* faceCamera =
        dynamic_cast<QVChannel*>(generator->getObjectFolder().getDescendant(TXTextLayout::kFaceCameraID));
    ASSERT_NE(faceCamera, nullptr);
    faceCamera->setValue(kCMTimeZero, 1.0);
    generator->didFinishInitializing(true);
    // Checks the strings on one thread first. If a length is already wrong here, the test stops
    // before any thread is started.
    for (int k = 0; k < 4; ++k)
        ASSERT_EQ(at(*generator, frame(k * 2)).size(), std::size_t(k + 1));

    // Each call has its own root, builder, parameters and state, so the generator is all that the
    // threads share. Returns the number of face objects, or -1 if the graph does not have the
    // expected shape, which no thread expects.
    auto faceGlyphs = [&](int k) {
        KWPtr<VxGroup> root(new VxGroup());
        VxGraphBuilder builder(root, VxAASettings());
        QVRenderParams params{QVRenderState(frame(k * 2))};
        QVRenderGraphState state;
        state.graphBuilder = &builder;
        // Another thread's preparation may come between this one and the
        // build, as the scene's render does.
        generator->prepareForRender(params);
        // The build has to take its text from its own parameters. If it used what the last
        // preparation left behind, thread 0 could prepare one digit, thread 3 four, and thread 0
        // would then build four glyphs.
        generator->buildRenderGraph(params, builder, state);
        const KWPtr<VxGroup> world = builder.worldRoot();
        if (world->numChildren() != 1)
            return -1;
        auto* group = dynamic_cast<VxGroup*>(world->child(0).get());
        auto* faces = group ? dynamic_cast<VxGroup*>(group->child(0).get()) : nullptr;
        return faces ? faces->numChildren() : -1;
    };
    constexpr int kRounds = 12;
    // The count must equal the number of threads: with fewer arrivals they would all wait for
    // good. It lets the rounds start together, so that they overlap.
    std::latch start(4);
    // Sized before the threads start, and each thread appends only to its own element, so no lock
    // is needed.
    std::vector<std::vector<int>> seen(4);
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&, k] {
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round)
                seen[k].push_back(faceGlyphs(k));
        });
    // The threads hold references to these locals, and their results may be read only once they
    // have ended.
    for (auto& thread : threads)
        thread.join();
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(seen[k], std::vector<int>(kRounds, k + 1)) << "frame " << k * 2;
}

} // namespace txnumbergenerator_test
