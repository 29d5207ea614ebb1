// A text layer's media calls passed on to its styles, token lists remapped
// once for all of them, and the fonts it misses.

#include "TextLayerFixture.h"

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <footloom/FLFrameRequest.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace txtextlayoutmedia_test {

/// A style that records the media calls it gets.
class RecordingStyle : public TXTextStyle {
public:
    // The log is kept by reference and the three recorders of a test share one vector, so their
    // calls land in a single sequence that shows the order across styles. The vector is the
    // caller's; the style only appends to it.
    explicit RecordingStyle(const TXTextStyle& from, std::vector<std::string>& log, std::int64_t answer)
        : TXTextStyle(from), _log(log), _answer(answer)
    {
    }
    std::int64_t prerollBegin(const QVRenderParams&, FLFrameRequest&, double rate, RBPrerollSync*) override
    {
        // std::to_string prints a double with six decimals, so a rate of 2.0 is logged as "preroll
        // 2.000000"; the expected strings depend on that form.
        _log.push_back("preroll " + std::to_string(rate));
        return _answer;
    }
    std::int64_t getTokensImage(const QVRenderParams&, const QVTokenRequestList& requests, FLFrameRequest&) override
    {
        // Logs the number of requests and the first time of the first one. The two emptiness tests
        // come before the indexing, so an empty list logs -1 instead of reading past its end; one
        // request holding 0.5 s logs "tokens 1 0.500000".
        _log.push_back("tokens " + std::to_string(requests.size()) + " " +
                       std::to_string(requests.empty() || requests[0].second.empty()
                                          ? -1.0
                                          : CMTimeGetSeconds(requests[0].second[0])));
        return _answer;
    }
    void pruneAllTokens(const char* reason) override { _log.push_back(std::string("prune ") + reason); }

private:
    std::vector<std::string>& _log;
    std::int64_t _answer;
};

class TXTextLayoutMediaTest : public txtest::TextLayerFixture {
protected:
    // The string goes in before the display string is updated, and the run is then stretched over
    // both characters (0 to 2). The font is set last, on the layer's first style, which the tests
    // copy for the styles they add.
    std::unique_ptr<TXTextLayout> makeLayer()
    {
        std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
        layer->setString(KWString(u"ab"), false);
        layer->updateDisplayStringAndAffectedState(kCMTimeZero);
        layer->getStyleRuns().front()->setRange(0, 2);
        layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
        return layer;
    }
};

TEST_F(TXTextLayoutMediaTest, MediaCallsReachEveryStyleInOrder)
{
    auto layer = makeLayer();
    std::vector<std::string> log;
    // Holding the shared pointer keeps this style alive after the runs are cleared, since the
    // three recorders are copied from it.
    const std::shared_ptr<TXTextStyle> first = layer->getStyleList().front();
    layer->clearStyleRunsWithoutAbort();
    layer->addStyle(std::make_shared<RecordingStyle>(*first, log, 0), false);
    layer->addStyle(std::make_shared<RecordingStyle>(*first, log, 7), true);
    layer->addStyle(std::make_shared<RecordingStyle>(*first, log, 9), true);
    ASSERT_EQ(layer->getStyleList().size(), 3u);
    QVRenderParams params{QVRenderState(kCMTimeZero)};
    FLFrameRequest request;
    // The styles answer 0, 7 and 9: the 0 is passed over and the 9 does not replace the 7. The log
    // still has three entries, so an answer does not stop the call from reaching the styles behind
    // it.
    EXPECT_EQ(layer->prerollBegin(params, request, 2.0, nullptr), 7) << "the first answer that is not 0";
    const QVTokenRequestList tokens = {{CMTimeMakeWithSeconds(1.0, 600), {CMTimeMakeWithSeconds(0.5, 600)}}};
    EXPECT_EQ(layer->getTokensImage(params, tokens, request), 7);
    EXPECT_EQ(layer->remapTokenList(tokens), tokens) << "an element that is not retimed keeps its times";
    layer->pruneAllTokens("done");
    // The entries come in groups of three, one group for each call: a call has reached all the
    // styles before the next one starts.
    const std::vector<std::string> expected = {
        "preroll 2.000000", "preroll 2.000000", "preroll 2.000000", "tokens 1 0.500000", "tokens 1 0.500000",
        "tokens 1 0.500000", "prune done",      "prune done",       "prune done"};
    EXPECT_EQ(log, expected);
}

TEST_F(TXTextLayoutMediaTest, MissingFontsAreCountedAndNamedInStyleOrder)
{
    auto layer = makeLayer();
    EXPECT_EQ(layer->getNumberOfMissingFonts(), 0);
    int counter = 0;
    KWString name;
    EXPECT_FALSE(layer->getMissingFontName(0, counter, name));

    // Two copies of the present style get fonts that do not exist. The index of the queries below
    // counts missing fonts and not styles: index 0 is this style, although it stands second in the
    // layer.
    auto absent = std::make_shared<TXTextStyle>(*layer->getStyleList().front());
    absent->setFont(KWString("NoSuchFontAnywhere-Bold"));
    ASSERT_TRUE(absent->isMissingFont());
    layer->addStyle(absent, true);
    auto another = std::make_shared<TXTextStyle>(*layer->getStyleList().front());
    another->setFont(KWString("NeitherThisOne"));
    layer->addStyle(another, true);
    EXPECT_EQ(layer->getNumberOfMissingFonts(), 2);
    // The query moves the counter on, so it is put back to 0 before each lookup. The failed lookup
    // of index 2 below leaves it at 2, the number of missing fonts it went past.
    counter = 0;
    ASSERT_TRUE(layer->getMissingFontName(1, counter, name));
    EXPECT_EQ(name, another->getMissingFontName());
    counter = 0;
    ASSERT_TRUE(layer->getMissingFontName(0, counter, name));
    EXPECT_EQ(name, absent->getMissingFontName());
    counter = 0;
    KWString kind;
    ASSERT_TRUE(layer->getMissingFontKind(0, counter, kind));
    EXPECT_EQ(kind.toUTF8(), "Missing font");
    counter = 0;
    EXPECT_FALSE(layer->getMissingFontName(2, counter, name));
    EXPECT_EQ(counter, 2);

    // The missing-media list asks every element through the element's own
    // queries: a text layer answers them as itself.
    QVElement& element = *layer;
    EXPECT_EQ(element.getNumberOfMissingFonts(), 2);
    counter = 0;
    ASSERT_TRUE(element.getMissingFontName(1, counter, name));
    EXPECT_EQ(name, another->getMissingFontName());
    counter = 0;
    ASSERT_TRUE(element.getMissingFontKind(0, counter, kind));
    EXPECT_EQ(kind.toUTF8(), "Missing font");
}

} // namespace txtextlayoutmedia_test
