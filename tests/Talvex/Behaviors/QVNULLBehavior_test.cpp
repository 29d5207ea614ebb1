// A behaviour whose plug-in is missing: its placeholder shows it under a
// prefix, keeps its element and writes it back so that a later open with the
// plug-in finds its settings.

#include "BehaviorTestKit.h"

#include <Talvex/Behaviors/QVNULLBehavior.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

using namespace behtest;

namespace {

class QVNULLBehaviorTest : public BehaviorFixture {};

const KWUUID kMissingBehavior{0x3A7C51E2u, 0x9B0D4F6Au, 0x8E216D4Bu, 0x0C9F7A13u};
const char* const kMissingChannelUUID = "C4E82F10-5D3B-4A97-B1E6-28F0A7D9C356";

/// A layer with one behaviour of a plug-in that is not installed; its
/// second parameter is of a channel kind that is not known either.
std::string projectWithMissingPlugIn()
{
    // Appended piece by piece: GCC 12 takes a chain of temporaries here for
    // an overflow of the first one (a false -Warray-bounds).
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qvml version=\"5.10\">\n"
                       "<factory id=\"1\" uuid=\"3A7C51E2-9B0D-4F6A-8E21-6D4B0C9F7A13\"/>\n"
                       "<factory id=\"2\" uuid=\"FDC1944B-2291-11D7-B1C3-00039389B702\"/>\n"
                       "<factory id=\"3\" uuid=\"";
    text += kMissingChannelUUID;
    text += "\"/>\n"
           "<scene>\n<layer name=\"Layer\" id=\"10004\">\n"
           "<behavior name=\"First\" id=\"10006\" factoryID=\"1\">\n"
           "<parameter name=\"Scale\" id=\"1\" flags=\"0\" factoryID=\"2\" value=\"7\" default=\"1\"/>\n"
           "</behavior>\n"
           "<behavior name=\"Wobble\" id=\"10005\" factoryID=\"1\">\n"
           "<timing offset=\"0 1 1 0\" start=\"0 1 1 0\" duration=\"0 1 1 0\"/>\n"
           "<parameter name=\"Scale\" id=\"1\" flags=\"0\" factoryID=\"2\" value=\"2.5\" default=\"1\"/>\n"
           "<parameter name=\"Shape\" id=\"9\" flags=\"0\" factoryID=\"3\" value=\"4\" default=\"0\">"
           "<note kind=\"x\">kept &amp; intact</note></parameter>\n"
           "</behavior>\n</layer>\n</scene>\n</qvml>\n";
    return text;
}

QVLayer* firstLayer(QVDocument& document)
{
    for (QVSceneNode* node : document.getScene()->getRootNodes())
        if (auto* layer = dynamic_cast<QVLayer*>(node))
            return layer;
    return nullptr;
}

/// The number the file's factory table gives the identifier, or "".
std::string numberOf(const std::string& file, const std::string& uuid)
{
    const std::size_t at = file.find("uuid=\"" + uuid + "\"");
    if (at == std::string::npos)
        return "";
    const std::size_t id = file.rfind("id=\"", at);
    return file.substr(id + 4, file.find('"', id + 4) - id - 4);
}

} // namespace

TEST_F(QVNULLBehaviorTest, PlaceholdersKeepTheirPlaceNameAndPrefix)
{
    QVDocument& document = read(projectWithMissingPlugIn());
    QVLayer* layer = firstLayer(document);
    ASSERT_NE(layer, nullptr);
    std::vector<QVNULLBehavior*> placeholders;
    for (QVBehavior* behavior : layer->getBehaviors())
        if (auto* placeholder = dynamic_cast<QVNULLBehavior*>(behavior))
            placeholders.push_back(placeholder);
    ASSERT_EQ(placeholders.size(), 2u);
    EXPECT_EQ(placeholders[0]->getOriginalName().toUTF8(), "First") << "written order kept";
    EXPECT_EQ(placeholders[1]->getOriginalName().toUTF8(), "Wobble");
    EXPECT_EQ(placeholders[1]->getName().toUTF8(), "Missing: Wobble");
    EXPECT_EQ(placeholders[1]->getInstanceID(), 10005u);
    EXPECT_EQ(placeholders[1]->getMissingFactory(), kMissingBehavior);
    // A copy does not repeat the prefix.
    QVNULLBehavior copy(*placeholders[1], 0);
    EXPECT_EQ(copy.getName().toUTF8(), "Missing: Wobble");
    EXPECT_EQ(copy.getOriginalName().toUTF8(), "Wobble");
}

TEST_F(QVNULLBehaviorTest, SavedAgainTheMissingBehaviourComesBackWithThePlugIn)
{
    QVDocument& document = read(projectWithMissingPlugIn());
    const std::string saved = save(document);
    // Both unknown identifiers are listed again, and the kept element uses
    // the new numbers.
    const std::string behaviorNumber = numberOf(saved, "3A7C51E2-9B0D-4F6A-8E21-6D4B0C9F7A13");
    const std::string channelNumber = numberOf(saved, kMissingChannelUUID);
    const std::string doubleNumber = numberOf(saved, "FDC1944B-2291-11D7-B1C3-00039389B702");
    ASSERT_FALSE(behaviorNumber.empty()) << saved;
    ASSERT_FALSE(channelNumber.empty()) << saved;
    ASSERT_FALSE(doubleNumber.empty()) << saved;
    EXPECT_NE(saved.find("<behavior name=\"Wobble\" id=\"10005\" factoryID=\"" + behaviorNumber + "\""),
              std::string::npos)
        << saved;
    EXPECT_NE(saved.find("name=\"Shape\" id=\"9\" flags=\"0\" factoryID=\"" + channelNumber + "\""),
              std::string::npos);
    EXPECT_NE(saved.find("name=\"Scale\" id=\"1\" flags=\"0\" factoryID=\"" + doubleNumber + "\" value=\"2.5\""),
              std::string::npos);
    EXPECT_NE(saved.find("<note kind=\"x\">kept &amp; intact</note>"), std::string::npos);
    EXPECT_EQ(saved.find("Missing: "), std::string::npos) << "the file keeps the original name";

    // With the plug-in installed, the behaviour and its settings are back.
    static AffineFactory* plugIn = [] {
        auto* made = new AffineFactory(kMissingBehavior);
        QVFactories::getInstance().addFactory(made);
        return made;
    }();
    QVDocument& reopened = read(saved);
    QVLayer* layer = firstLayer(reopened);
    ASSERT_NE(layer, nullptr);
    AffineBehavior* wobble = nullptr;
    for (QVBehavior* behavior : layer->getBehaviors())
        if (behavior->getName().toUTF8() == "Wobble")
            wobble = dynamic_cast<AffineBehavior*>(behavior);
    ASSERT_NE(wobble, nullptr);
    EXPECT_EQ(wobble->getFactory(), plugIn);
    EXPECT_DOUBLE_EQ(wobble->scale()->getValueAsDouble(kCMTimeZero), 2.5);
    QVFactories::getInstance().removeFactory(plugIn);
}
