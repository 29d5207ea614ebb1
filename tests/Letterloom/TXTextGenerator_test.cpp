// The text generator base: the string of each render comes from the
// subclass, is shown in the first run's style, is not saved and does not
// count as an edit; bounds, preparation and hashes generate for their own
// time; a new generator lasts as long as its scene.

#include "TextLayerFixture.h"

#include <Letterloom/TXChannelString.h>
#include <Letterloom/TXNumberGenerator.h>
#include <Letterloom/TXTextFromFileGenerator.h>
#include <Letterloom/TXTextGenerator.h>
#include <Letterloom/TXTimeDateGenerator.h>
#include <Letterloom/TXTimecodeGenerator.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWXMLWriteStream.h>

#include <cmtime/KWTimeRange.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace txtextgenerator_test {

// Shows whatever its function answers for the render's time.
class ScriptedGenerator : public TXTextGenerator {
public:
    using Script = std::function<std::u16string(const CMTime&)>;

    // Builds the generator directly, without the factory. The finishing calls are left to
    // makeGenerator, so a test can also look at an object that has only been constructed.
    explicit ScriptedGenerator(Script script)
        : TXTextGenerator(nullptr, KWString("Generator"), 0), _script(std::move(script))
    {
    }

    // Counts the call before running the script, so each request shows in the count whatever
    // string comes back.
    void generateString(KWString& out, const QVRenderParams& params) override
    {
        ++calls;
        out = KWString(_script(params.getTime()));
    }

    // Public so that a test can compare the count before and after a step and tell a new
    // generation from a reused string.
    int calls = 0;

private:
    Script _script;
};

// Time of frame n at 30 frames a second, the rate that frameText uses to turn a time back into its
// number.
CMTime frame(int n) { return CMTimeMake(n, 30); }

// Gives "frame 12" for frame(12). The half is added because 12/30 · 30 in floating point may fall
// just under 12, and the cast would cut that to 11. Copying char by char into UTF-16 is enough, as
// the digits are ASCII.
std::u16string frameText(const CMTime& t)
{
    return u"frame " + [](std::string s) { return std::u16string(s.begin(), s.end()); }(
                           std::to_string(static_cast<long long>(CMTimeGetSeconds(t) * 30 + 0.5)));
}

class TXTextGeneratorTest : public txtest::TextLayerFixture {
protected:
    // Makes the two finishing calls in the order the tests rely on before handing the generator
    // over. Without an argument the string names its frame, so different times give different
    // texts.
    static std::unique_ptr<ScriptedGenerator> makeGenerator(ScriptedGenerator::Script script = frameText)
    {
        auto generator = std::make_unique<ScriptedGenerator>(std::move(script));
        generator->finishInitializing();
        generator->didFinishInitializing(true);
        return generator;
    }
    // Uses a new stream, new parameters and a new visited list for each call, so that nothing from
    // an earlier hash can enter the next one and equal results mean equal input.
    static KWHash128 hashAt(TXTextGenerator& generator, const CMTime& t)
    {
        KWHashWriteStream stream;
        QVObjectList visited;
        QVRenderParams params;
        params.setTime(t);
        return generator.getHashForState(stream, params, visited);
    }
};

// Every generator's factory is a kind of the generators' base, which is a
// hidden kind of the text layer: what tells a generator from other text.
TEST_F(TXTextGeneratorTest, EveryGeneratorsFactoryDescendsFromTheHiddenGeneratorBaseUnderTheTextLayer)
{
    QVFactories& registry = QVFactories::getInstance();
    const QVFactory* base = registry.findFactory(TXTextGenerator::kBaseFactoryID);
    ASSERT_NE(base, nullptr);
    EXPECT_TRUE(base->isHidden());
    EXPECT_TRUE(base->isKindOfClass(TXTextLayout::kFactoryID));
    // Checks the link twice for each generator: the parent ID shows that the base is the direct
    // parent, and isKindOfClass follows the chain up to the text layer. Unlike the base, the
    // generators themselves are not hidden.
    for (const KWUUID& id : {TXNumberGenerator::kFactoryID, TXTextFromFileGenerator::kFactoryID,
                             TXTimecodeGenerator::kFactoryID, TXTimeDateGenerator::kFactoryID}) {
        const QVFactory* factory = registry.findFactory(id);
        ASSERT_NE(factory, nullptr);
        SCOPED_TRACE(factory->unlocalizedDescription().toUTF8());
        EXPECT_EQ(factory->getParentID(), TXTextGenerator::kBaseFactoryID);
        EXPECT_TRUE(factory->isKindOfClass(TXTextGenerator::kBaseFactoryID));
        EXPECT_TRUE(factory->isKindOfClass(TXTextLayout::kFactoryID)) << "still a text layer";
        EXPECT_FALSE(factory->isHidden());
    }
    // The relation runs one way. If the text layer also counted as a kind of the base, every plain
    // text would be taken for a generator.
    EXPECT_FALSE(registry.findFactory(TXTextLayout::kFactoryID)->isKindOfClass(TXTextGenerator::kBaseFactoryID))
        << "a plain text layer is no generator";
}

TEST_F(TXTextGeneratorTest, PreparationStoresTheStringOfTheTimeAndCoversItWithTheFirstRun)
{
    auto generator = makeGenerator();
    EXPECT_TRUE(generator->isTextGenerator());
    EXPECT_FALSE(generator->allowReplace());
    // One preparation stores the string, sets the display string, stretches the first run and
    // records the time. The checks below read all four.
    generator->prepareForRender(QVRenderState(frame(12)));
    EXPECT_EQ(generator->getString().utf16(), u"frame 12");
    EXPECT_EQ(generator->getDisplayString().utf16(), u"frame 12");
    ASSERT_FALSE(generator->getStyleRuns().empty());
    EXPECT_EQ(generator->getStyleRuns().front()->getOffset(), 0u);
    // "frame 12" has eight UTF-16 units, and the run must cover each of them.
    EXPECT_EQ(generator->getStyleRuns().front()->getLength(), 8u);
    // This recorded time is what lets a later request for the same time be told from one for
    // another time.
    EXPECT_EQ(CMTimeCompare(generator->getLastGenerationTime(), frame(12)), 0);
}

TEST_F(TXTextGeneratorTest, AnEmptyStringLaysOutAnEmptyLayerWithAnEmptyFirstRun)
{
    auto generator = makeGenerator([](const CMTime&) { return std::u16string(); });
    generator->prepareForRender(QVRenderState(frame(0)));
    EXPECT_TRUE(generator->getString().utf16().empty());
    // The run list keeps its first run even when there is no text. The run has length 0, so the
    // style is still there when a later time brings a string.
    ASSERT_FALSE(generator->getStyleRuns().empty());
    EXPECT_EQ(generator->getStyleRuns().front()->getLength(), 0u);
    EXPECT_TRUE(generator->getTextObjects().empty());
}

TEST_F(TXTextGeneratorTest, SeveralRunsLeaveAllTheTextInTheFirstRun)
{
    auto generator = makeGenerator([](const CMTime&) { return std::u16string(u"abcdef"); });
    // Gives the layer six characters before any rendering, so that the two runs made below each
    // have text to cover.
    generator->setString(KWString("xyzxyz"), false);
    generator->updateDisplayStringAndAffectedState(kCMTimeZero);
    const std::shared_ptr<TXTextStyle> style = generator->getStyleList().front();
    // Splits the text by hand into units 0 to 2 and 3 to 5. Both runs share one style, and the
    // generator takes ownership of the added run.
    generator->getStyleRuns().front()->setRange(0, 3);
    generator->appendStyleRun(std::make_unique<TXTextStyleRun>(style, 3, 3));
    ASSERT_GE(generator->getStyleRuns().size(), 2u);
    generator->prepareForRender(QVRenderState(frame(3)));
    EXPECT_EQ(generator->getStyleRuns().front()->getOffset(), 0u);
    // The generated "abcdef" is also six units long, so the first run grows from 3 back to 6 even
    // though the length of the text has not changed.
    EXPECT_EQ(generator->getStyleRuns().front()->getLength(), 6u);
    ASSERT_EQ(generator->getStyleRuns().size(), 2u);
    EXPECT_EQ(generator->getStyleRuns().back()->getOffset(), 3u) << "the other run stays as it was";
}

TEST_F(TXTextGeneratorTest, TheStringChannelIsNotSavedAndAGeneratedStringIsNoUserEdit)
{
    auto generator = makeGenerator();
    EXPECT_TRUE(generator->getStringChannel().testFlag(kQVChannelFlagNotSaved));
    // Made by the constructor alone, without the finishing calls. The flag must therefore be set
    // during construction, not by a later step.
    std::unique_ptr<TXTextGenerator> copy(new ScriptedGenerator(frameText));
    EXPECT_TRUE(copy->getStringChannel().testFlag(kQVChannelFlagNotSaved));
    const std::uint64_t before = generator->getStringChannel().getFlags();
    // Two different times, so the second preparation really replaces one string with another
    // before the flags are compared.
    generator->prepareForRender(QVRenderState(frame(5)));
    generator->prepareForRender(QVRenderState(frame(6)));
    EXPECT_EQ(generator->getStringChannel().getFlags(), before) << "no user-edit mark on the channel";
}

TEST_F(TXTextGeneratorTest, BoundsOfANeverRenderedGeneratorMatchTheTextOfTheirTime)
{
    auto shortText = makeGenerator([](const CMTime&) { return std::u16string(u"ab"); });
    // The long string belongs to frame 10 exactly, and any other time gives the short one. A
    // layout for the wrong time would therefore show in the width.
    auto longText = makeGenerator([](const CMTime& t) {
        return CMTimeCompare(t, frame(10)) == 0 ? std::u16string(u"abababab") : std::u16string(u"ab");
    });
    KWRect<double> small;
    KWRect<double> wide;
    // Neither generator has been prepared, so getOriginalBounds has to generate and lay out the
    // string by itself.
    shortText->getOriginalBounds(small, QVRenderState(frame(10)));
    longText->getOriginalBounds(wide, QVRenderState(frame(10)));
    EXPECT_EQ(longText->getString().utf16(), u"abababab");
    EXPECT_GT(small.width, 0.0);
    // Eight letters against two should be about four times as wide. The factor 3 leaves room for
    // spacing at the ends, yet fails if the short text was measured.
    EXPECT_GT(wide.width, small.width * 3.0);
    // The parameters' form generates too.
    QVRenderParams params;
    // Another time than the call before, so the string left from frame 10 has to be replaced by
    // "ab".
    params.setTime(frame(11));
    KWRect<double> again;
    longText->getOriginalBounds(again, params);
    EXPECT_EQ(longText->getString().utf16(), u"ab");
}

TEST_F(TXTextGeneratorTest, TwoTimesWithDifferentStringsHashApart)
{
    auto generator = makeGenerator();
    // Taken on a generator that was never prepared, so the hash must generate the string for its
    // own time.
    const KWHash128 at1 = hashAt(*generator, frame(1));
    EXPECT_EQ(hashAt(*generator, frame(1)), at1) << "stable";
    EXPECT_NE(hashAt(*generator, frame(2)), at1);
    // What another render left in the layer does not change the hash.
    generator->prepareForRender(QVRenderState(frame(7)));
    // The layer now holds "frame 7", yet the hash for frame 1 must match the first one. If it read
    // the stored string, the result would depend on the order of renders.
    EXPECT_EQ(hashAt(*generator, frame(1)), at1);
    // Times whose strings are equal may share a frame.
    auto constant = makeGenerator([](const CMTime&) { return std::u16string(u"same"); });
    // Equal strings at two times must hash alike, so the time itself may not enter the hash, or
    // equal frames could not be shared.
    EXPECT_EQ(hashAt(*constant, frame(1)), hashAt(*constant, frame(2)));
}

TEST_F(TXTextGeneratorTest, AHashOnAnotherStreamIsABadCast)
{
    auto generator = makeGenerator();
    std::ostringstream bytes;
    // A stream of another kind, passed where the general stream type is accepted. The call must
    // end in std::bad_cast, as a failed dynamic_cast to a reference does, and not return without a
    // hash.
    KWXMLWriteStream plain(bytes, 5, 0);
    QVObjectList visited;
    QVRenderParams params;
    EXPECT_THROW(generator->calcHashForState(plain, params, visited), std::bad_cast);
}

TEST_F(TXTextGeneratorTest, ANullSceneGivesAnExtentOfZeroAndAScenesDurationOtherwise)
{
    auto generator = makeGenerator();
    // A null scene is allowed here: the extent and the natural duration both become zero.
    generator->didAddToScene(nullptr);
    EXPECT_EQ(CMTimeCompare(generator->getTimeExtent().duration, kCMTimeZero), 0);
    EXPECT_EQ(CMTimeCompare(generator->getNaturalDuration(), kCMTimeZero), 0);

    QVDocument& document = currentDocument();
    QVScene* scene = document.getScene();
    ASSERT_NE(scene, nullptr);
    // A second, fresh generator, so that the zero extent set above cannot influence the result
    // with a real scene.
    auto other = makeGenerator();
    other->didAddToScene(scene);
    EXPECT_EQ(CMTimeCompare(other->getTimeExtent().duration, scene->getTimeRange().duration), 0);
    EXPECT_EQ(CMTimeCompare(other->getNaturalDuration(), scene->getTimeRange().duration), 0);
    // Undoes the insertion while the generator still exists, since it is destroyed when the test
    // ends.
    other->willRemoveFromScene(scene);
}

TEST_F(TXTextGeneratorTest, TheGraphBuildGeneratesAgainOnlyForAnotherTime)
{
    auto generator = makeGenerator();
    generator->prepareForRender(QVRenderState(frame(4)));
    // The count is taken after the preparation and compared relatively, so the test does not fix
    // how many times preparing generates.
    const int calls = generator->calls;
    QVRenderParams params;
    params.setTime(frame(4));
    // The time equals that of the last generation, so the stored string is kept and the script is
    // not run.
    generator->regenerateIfStale(params);
    EXPECT_EQ(generator->calls, calls) << "the string of that time is already there";
    params.setTime(frame(9));
    generator->regenerateIfStale(params);
    // Exactly one more call for the new time. A second one would be wasted work on every graph
    // build.
    EXPECT_EQ(generator->calls, calls + 1);
    EXPECT_EQ(generator->getString().utf16(), u"frame 9");
}

} // namespace txtextgenerator_test
