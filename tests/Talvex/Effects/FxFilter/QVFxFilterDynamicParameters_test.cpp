// A plug-in filter with dynamic parameters in a project file: written, read
// and written again byte for byte, with its plug-in and without it.

#include "../EffectTestKit.h"

#include <Talvex/Application/Factories/QVFxFilter_Factory.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Effects/FxFilter/QVChannelColorCorrection.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>

#include <extenda/ADNAddonry.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelHistogram.h>
#include <paramlink/QVFactories.h>
#include <kernwell/KWSerializerWriteStream.h>

#include <map>
#include <stdexcept>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <cstdlib>
#include <fstream>

namespace dynamicparamstest {

// The identifier the tests hand to the filter factory. It also turns up as text: a filter made
// from it saves it as its pluginName, and a filter read without the plug-in reports it as the
// missing name, so the file edits and checks below search for this exact spelling.
constexpr const char* kDynamicUUID = "8C4E9B21-0A6F-4D3C-B7E5-19F2D6A3C802";

// Holds the plug-in registry steady around each test. The registry is one object shared by the
// whole process, so it is emptied and scanned again before a test and emptied after it; a test
// that empties it halfway, to play a machine without the plug-in, therefore leaves nothing behind
// for the next one.
class DynamicParametersTest : public fxtest::EffectTest {
protected:
    void SetUp() override
    {
        // Emptied before the scan, so that what an earlier test registered or removed has no part
        // in what this test finds.
        ADNAddonry::sharedAddonry().reset();
        ADNAddonry::sharedAddonry().scanFolders({PLEXA_EXTENDA_TEST_PLUGINS});
    }
    void TearDown() override { ADNAddonry::sharedAddonry().reset(); }

    /// A project whose layer holds the dynamic test filter with a slider, a
    /// menu, a group with a slider, and a colour declared after its set-up.
    std::string project(QVDocument& document, std::uint32_t& layerID)
    {
        QVScene& scene = *document.getScene();
        QVSceneNode* layer = _app.createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("Layer"), 0);
        scene.addRootNodeBefore(layer, nullptr);
        layerID = layer->getInstanceID();
        auto* factory = dynamic_cast<QVFxFilter_Factory*>(
            QVFactories::getInstance().findFactory(fxtest::classOf("QVFxFilter_Factory")));
        auto* filter = dynamic_cast<QVFxFilter*>(factory->createEffect(KWString(kDynamicUUID), 0, -1, false));
        EXPECT_NE(filter->getPlugInObject(), nullptr);
        // From here the layer holds the filter and nothing in the fixture deletes it. Adding it
        // before the parameters are declared also means that those come after the filter's own
        // set-up, which is what turns on getUsesDynamicParams() below.
        layer->addEffect(filter, nullptr);
        QVExtendaParameterHandler& handler = filter->getParameterHandler();
        const char* const entries[] = {"Soft", "Hard", "Off"};
        EXPECT_TRUE(handler.addFloatSlider("Radius", 5, 2.5, 0, 10, 0, 8, 0.5, 0));
        EXPECT_TRUE(handler.addPopupMenu("Edge", 6, 1, entries, 3, 0));
        // Between the start and the end of the group the handler puts new parameters inside it, so
        // 8 becomes a child of 7. The histogram 10 and the colour 9 are declared after the end and
        // are siblings of the group. The IDs are out of order on purpose of position: 10 stands
        // before 9 in the file.
        EXPECT_TRUE(handler.startParameterSubGroup("More", 7, 0));
        EXPECT_TRUE(handler.addFloatSlider("Inner", 8, 0.25, 0, 1, 0, 1, 0.1, 0));
        handler.endParameterSubGroup();
        EXPECT_TRUE(handler.addHistogram("Balance", 10, 0));
        EXPECT_TRUE(handler.addColorParameterWithAlpha("Tint", 9, 0.5, 0.25, 1.0, 0.75, 0));
        EXPECT_TRUE(filter->getUsesDynamicParams());
        // The value differs from the default of 2.5 and lies inside both ranges, 0 to 10 and 0 to
        // 8. A reader that finds 7.0 must have taken it from the saved value, since a channel
        // built from the description alone would hold 2.5.
        dynamic_cast<QVChannel*>(handler.channelWithID(5))->setValue(kCMTimeZero, 7.0);
        return save(document);
    }
};

TEST_F(DynamicParametersTest, WrittenReadAndWrittenAgainByteForByte)
{
    QVDocument document(false);
    std::uint32_t layerID = 0;
    const std::string first = project(document, layerID);
    // With this variable set, the project text is also written to the path it names, for a look at
    // the whole file. Unset, getenv gives null and nothing is written.
    if (const char* dump = std::getenv("PLEXA_DUMP_DYNAMIC_PROJECT"))
        std::ofstream(dump) << first;
    // These three checks come before the round trip because the comparison at the end can't
    // replace them: a writer that dropped the descriptions would drop them both times, and the two
    // texts would still agree.
    ASSERT_NE(first.find("<dynamicChannels>"), std::string::npos) << fxtest::nodesPart(first);
    ASSERT_NE(first.find("<menuOption>Hard</menuOption>"), std::string::npos) << fxtest::nodesPart(first);
    ASSERT_NE(first.find("<groupEnd>"), std::string::npos);

    // The layer is looked up in the copy by the instance ID it had in the first document, so this
    // also relies on node IDs surviving the read.
    QVDocument& copy = read(first);
    QVSceneNode* layer = copy.getScene()->getNode(layerID);
    ASSERT_NE(layer, nullptr);
    auto* filter = dynamic_cast<QVFxFilter*>(layer->getEffects().front());
    ASSERT_NE(filter, nullptr);
    // The mark has to come back with the file. It decides whether the parameters belong to the
    // project, and without it the second save would have no reason to write the descriptions
    // again.
    EXPECT_TRUE(filter->getUsesDynamicParams());
    const QVExtendaParameterHandler& handler = filter->getParameterHandler();
    double radius = 0;
    ASSERT_TRUE(handler.getFloatValue(&radius, 5, kCMTimeZero));
    EXPECT_EQ(radius, 7.0);
    auto* menu = dynamic_cast<QVChannelEnum*>(handler.channelWithID(6));
    ASSERT_NE(menu, nullptr);
    // The channel keeps its entries as one string joined by semicolons, so this single comparison
    // covers their number, their text and their order.
    EXPECT_EQ(menu->getStrings().toUTF8(), "Soft;Hard;Off");
    ASSERT_NE(handler.channelWithID(8), nullptr);
    EXPECT_EQ(handler.channelWithID(8)->getParent(), handler.channelWithID(7));
    // The slider's steps come back from the file: the plug-in's 0.5 and a
    // tenth of it.
    const auto* radiusChannel = dynamic_cast<const QVChannel*>(handler.channelWithID(5));
    ASSERT_NE(radiusChannel, nullptr);
    EXPECT_DOUBLE_EQ(radiusChannel->getCoarseStep(), 0.5);
    EXPECT_DOUBLE_EQ(radiusChannel->getFineStep(), 0.05);
    // A histogram is one parameter: the colour after it is not inside it.
    ASSERT_NE(dynamic_cast<QVChannelHistogram*>(handler.channelWithID(10)), nullptr);
    ASSERT_NE(handler.channelWithID(9), nullptr);
    EXPECT_EQ(handler.channelWithID(9)->getParent(), handler.channelWithID(10)->getParent());
    ASSERT_NE(handler.hostChannel(QVExtendaParameterHandler::kMixID), nullptr);
    // The helper returns an empty string when the texts agree, so a failure prints the place where
    // they part rather than two whole projects. Only the nodes part of each file is compared.
    EXPECT_EQ(fxtest::firstDifference(fxtest::nodesPart(save(copy)), fxtest::nodesPart(first)), "");
}

namespace {

/// The element tags and attributes a stream is given, one line each.
class RecordingStream : public KWSerializerWriteStream {
public:
    // The flag is what isHashStream() answers. It lets one test drive the same writing code as a
    // file save and as a hash, and compare what each is given.
    explicit RecordingStream(bool hash) : _hash(hash) {}
    using KWSerializerWriteStream::writeAttribute;
    using KWSerializerWriteStream::writeValue;
    bool isHashStream() const override { return _hash; }
    // An element is recorded as an opening mark with its tag, then its content, then a bare
    // closing mark. The calls startElement(21001), writeValue(0.0), endElement() give "<21001 0>".
    // The end carries no tag, so nesting is read from the position of the marks.
    void startElement(std::uint32_t tag) override { lines.push_back("<" + std::to_string(tag)); }
    void endElement() override { lines.push_back(">"); }
    void writeAttribute(std::uint32_t code, const KWString& value) override
    {
        lines.push_back(" " + std::to_string(code) + "=" + value.toUTF8());
    }
    void writeAttribute(std::uint32_t code, std::uint32_t value) override
    {
        lines.push_back(" " + std::to_string(code) + "=" + std::to_string(value));
    }
    void writeValue(double value) override
    {
        // A stream prints a double in its short form, so 1.0 becomes "1" and 0.1 stays "0.1".
        // std::to_string would give "1.000000" and "0.100000", and the expected texts below would
        // no longer match.
        std::ostringstream text;
        text << value;
        lines.push_back(" " + text.str());
    }
    // Quotes set text apart from numbers: a menu entry A is recorded as 'A', while a value 1 has
    // none.
    void writeValue(const KWString& value) override { lines.push_back(" '" + value.toUTF8() + "'"); }
    void writeBlankLine() override {}
    void close() override {}
    std::string text() const
    {
        std::string all;
        for (const std::string& line : lines)
            all += line;
        return all;
    }
    std::vector<std::string> lines;

protected:
    // What the base class passes to these two hooks is not recorded. An overload that is not
    // overridden above and ends up here leaves no trace in text(), so a new kind of value needs an
    // override of its own before a test can see it.
    void writeValueText(std::string_view) override {}
    void writeAttributeText(std::uint32_t, std::string_view) override {}

private:
    bool _hash;
};

} // namespace

// Calls the writer directly with a recording stream, so that the exact elements, their order and
// their nesting can be compared with a text put together by hand. The steps depend on each other:
// factory numbers are given first, the file form is checked with them, and only then are they
// changed for the hash.
TEST_F(DynamicParametersTest, EachKindIsWrittenWithItsOwnDetailsAndGroupsNest)
{
    auto* factory = dynamic_cast<QVFxFilter_Factory*>(
        QVFactories::getInstance().findFactory(fxtest::classOf("QVFxFilter_Factory")));
    // This filter is never put on a layer, so the test owns it and deletes it at the end.
    std::unique_ptr<QVFxFilter> filter(
        dynamic_cast<QVFxFilter*>(factory->createEffect(KWString(kDynamicUUID), 0, -1, false)));
    ASSERT_NE(filter->getPlugInObject(), nullptr);
    QVExtendaParameterHandler& handler = filter->getParameterHandler();
    // Its own "Level" (1) came first; then the host's channels, never written.
    const char* const entries[] = {"A", "B"};
    ASSERT_TRUE(handler.addToggleButton("On", 20, true, 0));
    ASSERT_TRUE(handler.addPopupMenu("Pick", 21, 1, entries, 2, 0));
    ASSERT_TRUE(handler.addColorParameterWithAlpha("Tint", 22, 0.5, 0.25, 1.0, 0.75, 0));
    ASSERT_TRUE(handler.addGradient("Ramp", 23, 0));
    ASSERT_TRUE(handler.addHistogram("Balance", 27, 0));
    ASSERT_TRUE(handler.startParameterSubGroup("Outer", 24, 0));
    ASSERT_TRUE(handler.startParameterSubGroup("Inner", 25, 0));
    ASSERT_TRUE(handler.addPointParameter("Spot", 26, 0.25, 0.75, 0));
    handler.endParameterSubGroup();
    handler.endParameterSubGroup();

    EXPECT_TRUE(filter->getUsesDynamicParams()) << "declared after its set-up";

    // Factory numbers as a file writing gives them (put back at the end).
    std::map<QVFactory*, std::uint32_t> numbers;
    // Counts up from 40 with an increment before use, so the first factory without a number gets
    // 41. Factories that already have one keep it.
    std::uint32_t number = 40;
    for (QVChannelBase* channel : filter->getRootChannel()->getAllDescendantsFlattened())
        if (QVFactory* made = channel->getFactory(); made && !numbers.count(made)) {
            // The old number is noted once per factory, before it is changed. Several channels can
            // share a factory; without the count() test a second visit would note the new number,
            // 41 say, as the old one, and the clean-up at the end would restore the wrong value.
            numbers[made] = made->fileRefID();
            if (made->fileRefID() == 0)
                made->setFileRefID(++number);
        }
    // Looks the number up at the moment of the call. The expected text must therefore be built
    // before the factories are renumbered further down.
    auto ref = [&](std::uint32_t id) {
        return std::to_string(handler.channelWithID(id)->getFactory()->fileRefID());
    };
    RecordingStream stream(false);
    filter->writeDynamicParams(stream, filter->getRootChannel());
    // The plug-in's own slider, declared during its set-up, is written along with the later ones,
    // and first. Its attributes are the name, the ID and the factory number; its two last step
    // values are 0.1 and a tenth of that, 0.01.
    const std::string level = "<20000 110=Level 111=1 113=" + ref(1) + "<21001 0><21002 2><21003 0><21004 2>"
                              "<21005 0.1><21006 0.01><21008 1>>";
    // The nesting shows in the closing marks. Spot ends with ">>", its last value and itself; then
    // "<21015 0>>" ends Inner and the same again ends Outer, so each group end is written as the
    // last child of its group. The last ">" closes the enclosing 21000. The gradient and the
    // histogram carry nothing beyond name, ID and factory number.
    const std::string expected =
        "<21000" + level + "<20000 110=On 111=20 113=" + ref(20) + "<21008 1>>" +
        "<20000 110=Pick 111=21 113=" + ref(21) + "<21007 'A'><21007 'B'><21008 1>>" +
        "<20000 110=Tint 111=22 113=" + ref(22) + "<21009 0.5><21010 0.25><21011 1><21012 0.75>>" +
        "<20000 110=Ramp 111=23 113=" + ref(23) + ">" + "<20000 110=Balance 111=27 113=" + ref(27) + ">" +
        "<20000 110=Outer 111=24 113=" + ref(24) + "<20000 110=Inner 111=25 113=" + ref(25) +
        "<20000 110=Spot 111=26 113=" + ref(26) + "<21013 0.25><21014 0.75>><21015 0>><21015 0>>" + ">";
    EXPECT_EQ(stream.text(), expected);

    // A hash leaves the factory numbers out: renumbered, it is the same.
    RecordingStream hash(true);
    filter->writeDynamicParams(hash, filter->getRootChannel());
    // Moves each noted number by 100, so 41 becomes 141. If the hash form held any of them, the
    // text recorded after this would differ from the one before. A hash that depended on them
    // would change with the order in which a save happens to number its factories.
    for (const auto& [made, before] : numbers)
        made->setFileRefID(made->fileRefID() + 100);
    RecordingStream renumbered(true);
    filter->writeDynamicParams(renumbered, filter->getRootChannel());
    EXPECT_EQ(hash.text(), renumbered.text());
    EXPECT_EQ(hash.text().find(" 113="), std::string::npos);

    // Marked for the file's factory table only when the parameters are the
    // file's to keep.
    QVFactories::getInstance().clearNeedsSaving();
    // The marks are cleared just before, so one found now was set by the call under test. With the
    // flag off the plug-in is expected to declare its parameters itself, and their factories need
    // no entry in the file.
    filter->setUsesDynamicParams(false);
    filter->markDynamicParameterFactoriesForSerialization();
    EXPECT_FALSE(handler.channelWithID(22)->getFactory()->needsSaving()) << "the plug-in declares its own";
    filter->setUsesDynamicParams(true);
    filter->markDynamicParameterFactoriesForSerialization();
    for (std::uint32_t id : {1u, 20u, 21u, 22u, 23u, 24u, 26u})
        EXPECT_TRUE(handler.channelWithID(id)->getFactory()->needsSaving()) << id;
    // Marks and numbers live in factories shared with the other tests, so both are put back here.
    // A factory that had no number gets its 0 again.
    QVFactories::getInstance().clearNeedsSaving();
    for (const auto& [made, before] : numbers)
        made->setFileRefID(before);

    // No parameters of its own: an empty element.
    QVChannelFolder empty(nullptr, KWString("Parameters"), 1);
    RecordingStream none(false);
    filter->writeDynamicParams(none, &empty);
    EXPECT_EQ(none.text(), "<21000>");
}

TEST_F(DynamicParametersTest, AColourCorrectionParameterComesBackAsItsOwnKindThroughItsFactory)
{
    QVDocument document(false);
    QVScene& scene = *document.getScene();
    QVSceneNode* layer = _app.createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("Layer"), 0);
    scene.addRootNodeBefore(layer, nullptr);
    const std::uint32_t layerID = layer->getInstanceID();
    auto* factory = dynamic_cast<QVFxFilter_Factory*>(
        QVFactories::getInstance().findFactory(fxtest::classOf("QVFxFilter_Factory")));
    auto* filter = dynamic_cast<QVFxFilter*>(factory->createEffect(KWString(kDynamicUUID), 0, -1, false));
    ASSERT_NE(filter, nullptr);
    layer->addEffect(filter, nullptr);
    QVExtendaParameterHandler& handler = filter->getParameterHandler();
    // In this mode the handler makes a colour correction channel for a custom parameter; the cast
    // two steps below confirms it. The mode belongs to the handler and is off again in the filter
    // that is read, which is why the saved factory has to carry the kind.
    handler.setColorCorrection(true);
    // Four different bytes, so a value cut short or put back in another order would not compare
    // equal.
    const std::uint32_t bytes = 0x0A0B0C0D;
    ASSERT_TRUE(handler.addCustomParameter("Correction", 8888, &bytes, sizeof bytes, 0));
    ASSERT_NE(dynamic_cast<QVChannelColorCorrection*>(handler.channelWithID(8888)), nullptr);
    ASSERT_TRUE(filter->getUsesDynamicParams());
    const std::string first = save(document);

    QVDocument& copy = read(first);
    QVSceneNode* readLayer = copy.getScene()->getNode(layerID);
    ASSERT_NE(readLayer, nullptr);
    auto* readFilter = dynamic_cast<QVFxFilter*>(readLayer->getEffects().front());
    ASSERT_NE(readFilter, nullptr);
    QVExtendaParameterHandler& readHandler = readFilter->getParameterHandler();
    EXPECT_FALSE(readHandler.isColorCorrection()) << "the kind comes from the file, not from the mode";
    auto* correction = dynamic_cast<QVChannelColorCorrection*>(readHandler.channelWithID(8888));
    ASSERT_NE(correction, nullptr);
    // The kind is checked a second way: the channel must also report the factory it was read
    // through, since that is what the next save refers to.
    EXPECT_EQ(correction->getFactory()->getClassID(), QVChannelColorCorrection::kFactoryID);
    std::uint32_t value = 0;
    ASSERT_TRUE(readHandler.getCustomParameterValue(&value, sizeof value, nullptr, 8888, FxTime{0.0}));
    EXPECT_EQ(value, bytes);
    EXPECT_EQ(fxtest::firstDifference(fxtest::nodesPart(save(copy)), fxtest::nodesPart(first)), "");
}

TEST_F(DynamicParametersTest, WithoutItsPlugInTheFilterKeepsAndSavesItsParameters)
{
    QVDocument document(false);
    std::uint32_t layerID = 0;
    const std::string first = project(document, layerID);
    // The order matters. The project is built while the plug-in is registered, so the file holds
    // its full descriptions; the registry is emptied next, so the read has to build the channels
    // from those descriptions alone.
    ADNAddonry::sharedAddonry().reset();
    // Keeps the messages of the read out of the test's output. The captured text is dropped, and
    // no check depends on it.
    testing::internal::CaptureStderr();
    QVDocument& copy = read(first);
    testing::internal::GetCapturedStderr();
    auto* filter = dynamic_cast<QVFxFilter*>(copy.getScene()->getNode(layerID)->getEffects().front());
    ASSERT_NE(filter, nullptr);
    KWString name;
    EXPECT_TRUE(filter->isPluginMissing(&name));
    EXPECT_EQ(name.toUTF8(), kDynamicUUID);
    EXPECT_EQ(fxtest::firstDifference(fxtest::nodesPart(save(copy)), fxtest::nodesPart(first)), "");
}

// A filter made from its plug-in identifier keeps the plug-in name it was
// saved under, and writes it again.
TEST_F(DynamicParametersTest, AFilterMadeFromItsIdentifierKeepsTheSavedPlugInName)
{
    QVDocument document(false);
    std::uint32_t layerID = 0;
    std::string saved = project(document, layerID);
    // Matches the whole attribute, not just the identifier, so the replacement leaves the
    // identifier alone wherever else the file holds it. That remaining copy is what the filter is
    // made from; the name is merely carried along.
    const std::string from = std::string("pluginName=\"") + kDynamicUUID + "\"";
    const std::size_t at = saved.find(from);
    ASSERT_NE(at, std::string::npos) << fxtest::nodesPart(saved);
    saved.replace(at, from.size(), "pluginName=\"Soft Glow\"");

    QVDocument& copy = read(saved);
    auto* filter = dynamic_cast<QVFxFilter*>(copy.getScene()->getNode(layerID)->getEffects().front());
    ASSERT_NE(filter, nullptr);
    EXPECT_NE(filter->getPlugInObject(), nullptr) << "made from its identifier";
    EXPECT_EQ(filter->getInternalName().toUTF8(), "Soft Glow");
    EXPECT_NE(save(copy).find("pluginName=\"Soft Glow\""), std::string::npos);
}

/// A plug-in filter factory whose plug-ins fail while they are made.
class FailingFilterFactory : public QVFxFilter_Factory {
public:
    // The same number as the uuid text the test below puts in the factory table: the words
    // 504C4E4B, 00020000, 00000000 and 000000F1 are written there as
    // 504C4E4B-0002-0000-0000-0000000000F1. Change one and the other must follow, or the read
    // won't find this factory.
    static constexpr KWUUID kClassID{0x504C4E4Bu, 0x00020000u, 0x00000000u, 0x000000F1u};
    FailingFilterFactory() : QVFxFilter_Factory(kClassID, QVFxFilter_Factory::kParentID, QVFxFilter_Factory::kFlags)
    {
        QVFactories::getInstance().addFactory(this);
    }
    // Fails at the point where a real plug-in would be started, so the read gets an exception
    // instead of a filter. Overriding one overload hides the others of that name, hence the using
    // declaration after it.
    QVEffect* createEffect(const KWString&, std::uint32_t, int, bool) override
    {
        throw std::runtime_error("the plug-in could not start");
    }
    using QVFxFilter_Factory::createEffect;
};

// A filter whose plug-in throws while it is made is left out with its
// content; the rest of the project is read.
TEST_F(DynamicParametersTest, AFilterWhosePlugInFailsIsLeftOutAndTheReadGoesOn)
{
    FailingFilterFactory failing;
    QVDocument document(false);
    std::uint32_t layerID = 0;
    std::string saved = project(document, layerID);
    const std::size_t filter = saved.find("<filter ");
    ASSERT_NE(filter, std::string::npos);
    // Searched from the filter's own tag, because other elements have a factoryID as well. The
    // text between its quotes becomes 999, a number that the next edit adds to the table.
    const std::size_t number = saved.find("factoryID=\"", filter);
    ASSERT_NE(number, std::string::npos);
    const std::size_t from = number + std::string("factoryID=\"").size();
    saved.replace(from, saved.find('"', from) - from, "999");
    const std::size_t table = saved.find("<factory ");
    ASSERT_NE(table, std::string::npos);
    // Placed ahead of the first table entry, so 999 leads to the failing factory. The position was
    // searched after the replacement above, so the change in length there does no harm.
    saved.insert(table, "<factory id=\"999\" uuid=\"504C4E4B-0002-0000-0000-0000000000F1\"/>\n\t");

    testing::internal::CaptureStderr();
    QVDocument& copy = read(saved);
    testing::internal::GetCapturedStderr();
    QVSceneNode* layer = copy.getScene()->getNode(layerID);
    ASSERT_NE(layer, nullptr) << "the read went on";
    EXPECT_TRUE(layer->getEffects().empty());
    // Checked besides the effect list, so that a half-made filter can't stay behind in the folder
    // either.
    EXPECT_EQ(layer->getEffectsFolder().getChildren().size(), 0u);
}

TEST_F(DynamicParametersTest, AGroupLeftOpenEndsWithTheDescriptionsAndTheValuesFindTheirChannels)
{
    QVDocument document(false);
    std::uint32_t layerID = 0;
    std::string damaged = project(document, layerID);
    const std::string groupEnd = "<groupEnd>0</groupEnd>";
    const std::size_t at = damaged.find(groupEnd);
    ASSERT_NE(at, std::string::npos);
    // The project has one group, so removing this one element leaves "More" open up to the end of
    // the descriptions. Everything declared after it, and the values that follow, would fall
    // inside it if the reader did not close it.
    damaged.erase(at, groupEnd.size());
    // The pass with the plug-in must come first: the second one empties the registry, and nothing
    // fills it again within this test.
    for (bool installed : {true, false}) {
        SCOPED_TRACE(installed ? "with its plug-in" : "without it");
        if (!installed)
            ADNAddonry::sharedAddonry().reset();
        testing::internal::CaptureStderr();
        QVDocument& copy = read(damaged);
        testing::internal::GetCapturedStderr();
        auto* filter = dynamic_cast<QVFxFilter*>(copy.getScene()->getNode(layerID)->getEffects().front());
        ASSERT_NE(filter, nullptr);
        // Before, the values were read into new channels inside the open
        // group, and the saved ones were lost.
        double radius = 0;
        ASSERT_TRUE(filter->getParameterHandler().getFloatValue(&radius, 5, kCMTimeZero));
        EXPECT_EQ(radius, 7.0);
        int fives = 0;
        // Each comparison adds 0 or 1. A value read into a new channel inside the open group would
        // leave two channels with this ID and name, and a sum of 2.
        for (QVChannelBase* channel : filter->getRootChannel()->getAllDescendantsFlattened())
            fives += channel->getID() == 5 && channel->getName().toUTF8() == "Radius";
        EXPECT_EQ(fives, 1) << "one Radius";
        const std::string once = save(copy);
        // The damaged text itself can't be the reference, since reading it repairs the group. The
        // test saves once, reads that and saves again: from the first save on, the text must stay
        // the same.
        EXPECT_EQ(fxtest::firstDifference(fxtest::nodesPart(save(read(once))), fxtest::nodesPart(once)), "");
    }
}

TEST_F(DynamicParametersTest, AVersion4FileWithTheMixUnderAnotherIDReadsItUnder10001)
{
    QVDocument document(false);
    std::uint32_t layerID = 0;
    const std::string first = project(document, layerID);
    const std::string mix = "<parameter name=\"Mix\" id=\"10001\" flags=\"4294967296\" factoryID=\"2\" value=\"1\"";
    const std::size_t at = first.find(mix);
    ASSERT_NE(at, std::string::npos) << fxtest::nodesPart(first);
    ASSERT_NE(first.find("<qvml version=\"5."), std::string::npos);
    std::string moved = first;
    // Both the ID and the value change. The 0.5 differs from the 1 written before, so a mix of 0.5
    // found under 10001 later must be the moved parameter and not a fresh one with its default.
    moved.replace(at, mix.size(), "<parameter name=\"Mix\" id=\"10007\" flags=\"4294967296\" factoryID=\"2\" value=\"0.5\"");

    struct Case {
        const char* version;
        bool movedBack;
    };
    for (const Case& c : {Case{"4", true}, Case{"5", false}}) {
        SCOPED_TRACE(c.version);
        std::string text = moved;
        // The offset 15 is the length of the text up to and including the opening quote, so just
        // the leading digit is replaced: "5." becomes "4." and the rest of the version stays. The
        // second case puts 5 over 5 and serves as the control.
        text.replace(text.find("<qvml version=\"5.") + 15, 1, c.version);
        QVDocument& copy = read(text);
        QVSceneNode* layer = copy.getScene()->getNode(layerID);
        ASSERT_NE(layer, nullptr);
        auto* filter = dynamic_cast<QVFxFilter*>(layer->getEffects().front());
        ASSERT_NE(filter, nullptr);
        const QVExtendaParameterHandler& handler = filter->getParameterHandler();
        // The same answer in both cases, so it can't tell whether the channel was moved. The
        // lookups by ID below do that.
        EXPECT_EQ(filter->getMixChannelID(), QVExtendaParameterHandler::kMixID);
        if (c.movedBack) {
            QVChannelBase* channel = handler.channelWithID(QVExtendaParameterHandler::kMixID);
            ASSERT_NE(channel, nullptr);
            EXPECT_EQ(channel->getID(), QVExtendaParameterHandler::kMixID);
            // The old ID must be free again: the parameter is moved, not copied.
            EXPECT_EQ(handler.channelWithID(10007), nullptr);
            double amount = 0;
            ASSERT_TRUE(handler.getFloatValue(&amount, QVExtendaParameterHandler::kMixID, kCMTimeZero));
            EXPECT_EQ(amount, 0.5);
            EXPECT_EQ(filter->getMixAmount(kCMTimeZero), 0.5);
        } else {
            // In a version 5 file the ID is taken as it stands, so 10001 has no channel.
            EXPECT_EQ(handler.channelWithID(QVExtendaParameterHandler::kMixID), nullptr);
        }
    }
}

} // namespace dynamicparamstest
