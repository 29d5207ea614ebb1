// The host delegate's questions: defaults without a delegate, and a
// delegate's own answers only where it gives them.

#include <Talvex/RenderEngine/QVHostApplicationDelegate.h>
#include <Talvex/RenderEngine/QVHostApplicationDelegateHandler.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace hostdelegate_test {

/// Every question of the handler with its name, as an int (bools 0 or 1).
std::vector<std::pair<std::string, std::function<int(const QVHostApplicationDelegateHandler&)>>> questions()
{
    // The casts bring bool and int answers to one type, so a single loop can ask them all. The
    // lambdas capture nothing and take the handler as an argument, which lets the same table serve
    // any handler. Each name also serves as the key that a case is matched by, so it must be
    // spelled exactly as in the case: a wrong spelling would make the loop expect 0 from the
    // delegate that really answers 3.
    return {
        {"wantsExtraLineSpacingForDiacritics",
         [](const QVHostApplicationDelegateHandler& h) { return static_cast<int>(h.wantsExtraLineSpacingForDiacritics()); }},
        {"wantsDynamicLineSpacingForDiacritics",
         [](const QVHostApplicationDelegateHandler& h) { return static_cast<int>(h.wantsDynamicLineSpacingForDiacritics()); }},
        {"wantsToScaleEmojiToCapHeight",
         [](const QVHostApplicationDelegateHandler& h) { return static_cast<int>(h.wantsToScaleEmojiToCapHeight()); }},
        {"wantsToSkipSuggestedLineBreaksInParagraphLayout",
         [](const QVHostApplicationDelegateHandler& h) { return static_cast<int>(h.wantsToSkipSuggestedLineBreaksInParagraphLayout()); }},
        {"wantsToUseBinarySearchForScalingToBothMargins",
         [](const QVHostApplicationDelegateHandler& h) { return static_cast<int>(h.wantsToUseBinarySearchForScalingToBothMargins()); }},
        {"wantsToLimitLinesOfText",
         [](const QVHostApplicationDelegateHandler& h) { return static_cast<int>(h.wantsToLimitLinesOfText()); }},
        {"getNumberOfLinesToLimitTextTo",
         [](const QVHostApplicationDelegateHandler& h) { return static_cast<int>(h.getNumberOfLinesToLimitTextTo()); }},
        {"wantsToImproveQualityOfDraftQualityText",
         [](const QVHostApplicationDelegateHandler& h) { return static_cast<int>(h.wantsToImproveQualityOfDraftQualityText()); }},
        {"wantsToDownscaleGlyphsToOutputSize",
         [](const QVHostApplicationDelegateHandler& h) { return static_cast<int>(h.wantsToDownscaleGlyphsToOutputSize()); }},
        {"wantsToSetTranscriptionsUsingArray",
         [](const QVHostApplicationDelegateHandler& h) { return static_cast<int>(h.wantsToSetTranscriptionsUsingArray()); }},
        {"wantsToIgnoreTextBoundsOfTransparentObjects",
         [](const QVHostApplicationDelegateHandler& h) { return static_cast<int>(h.wantsToIgnoreTextBoundsOfTransparentObjects()); }},
        {"wantsToIgnoreTextBoundsOfNewlinesOfTranscriptions",
         [](const QVHostApplicationDelegateHandler& h) { return static_cast<int>(h.wantsToIgnoreTextBoundsOfNewlinesOfTranscriptions()); }},
        {"wantsToUseCachedTextureForText",
         [](const QVHostApplicationDelegateHandler& h) { return static_cast<int>(h.wantsToUseCachedTextureForText()); }},
        {"wantsToIncludeSubstituteFontNameInAttributedString",
         [](const QVHostApplicationDelegateHandler& h) { return static_cast<int>(h.wantsToIncludeSubstituteFontNameInAttributedString()); }},
        {"wantsToIncludeTrackingValueInAttributedString",
         [](const QVHostApplicationDelegateHandler& h) { return static_cast<int>(h.wantsToIncludeTrackingValueInAttributedString()); }},
        {"wantsToComputeTypographicHeightWithoutLastLineLeading",
         [](const QVHostApplicationDelegateHandler& h) { return static_cast<int>(h.wantsToComputeTypographicHeightWithoutLastLineLeading()); }},
        {"wantsToAdjustTextBoundsHeightUsingCapHeight",
         [](const QVHostApplicationDelegateHandler& h) { return static_cast<int>(h.wantsToAdjustTextBoundsHeightUsingCapHeight()); }},
        {"wantsToIncludeTrailingWhitespaceInParagraphLineWidth",
         [](const QVHostApplicationDelegateHandler& h) { return static_cast<int>(h.wantsToIncludeTrailingWhitespaceInParagraphLineWidth()); }},
    };
}

// Answers one question and inherits the rest, so a row using it shows that one answer does not
// disturb the others.
class LinesOnly : public QVHostApplicationDelegate {
public:
    // An optional can hold a value or nothing, so a delegate that gives no answer differs from one
    // that answers 0 or false. The 3 is distinct from the default of 0 and from a bool's 1.
    std::optional<int> getNumberOfLinesToLimitTextTo() const override { return 3; }
};

// The counterpart for a bool question; its true arrives in the table as 1.
class EmojiOnly : public QVHostApplicationDelegate {
public:
    std::optional<bool> wantsToScaleEmojiToCapHeight() const override { return true; }
};

TEST(QVHostApplicationDelegateHandler, EachQuestionAnswersTheDelegateOrItsDefault)
{
    // The handlers in the loop are given the addresses of these objects, which therefore have to
    // outlive them.
    LinesOnly lines;
    EmojiOnly emoji;
    QVHostApplicationDelegate silent;
    // `answered` names the one question the delegate answers and `answer` is the result expected
    // for it. In the first two rows the answer is 0, so there every question is expected to give
    // 0.
    struct Case {
        const char* what;
        void* delegate;
        const char* answered;
        int answer;
    };
    // A missing delegate and a silent one must behave alike. The last two rows each change a
    // single result: with `lines` the line limit becomes 3 and the other 17 questions stay at 0.
    for (const Case c : {Case{"no delegate", nullptr, "", 0}, Case{"a silent delegate", &silent, "", 0},
                         Case{"lines", &lines, "getNumberOfLinesToLimitTextTo", 3},
                         Case{"emoji", &emoji, "wantsToScaleEmojiToCapHeight", 1}}) {
        SCOPED_TRACE(c.what);
        // A new handler for each case, since the delegate is passed at construction. The pointer
        // goes in untyped and must come back unchanged from getDelegate.
        const QVHostApplicationDelegateHandler handler(c.delegate);
        EXPECT_EQ(handler.getDelegate(), c.delegate);
        const auto all = questions();
        // Guards the table against a lost entry, which the loop below would pass over without
        // notice. The number has to change along with the table.
        EXPECT_EQ(all.size(), 18u);
        // Every question is asked in every case, not just the answered one, so an answer that
        // leaked into another question would fail here under that question's name.
        for (const auto& [name, ask] : all)
            EXPECT_EQ(ask(handler), name == c.answered ? c.answer : 0) << name;
    }
}

} // namespace hostdelegate_test
