// Plug-in generators: golden channel tables of the system filter generator
// and the legacy replacement generator, and how their elements are read.

#include "../Effects/EffectTestKit.h"
#include "GeneratorTestKit.h"

#include <Talvex/CompositorObject/QVCIPluginGenerator.h>
#include <Talvex/CompositorObject/QVCrystineReplacementGenerator.h>
#include <Talvex/CompositorObject/QVScene.h>

namespace {

class QVCIPluginGeneratorTest : public fxtest::EffectTest {};

// Each generator is checked twice against one golden section, first as its factory makes it and
// then as a copy, so a channel lost or renumbered in copying shows up separately from one built
// wrongly.
TEST_F(QVCIPluginGeneratorTest, GoldenChannelTables)
{
    for (const char* section : {"QVCIPluginGenerator", "QVCrystineReplacementGenerator"}) {
        const std::string factory = std::string(section) + "_Factory";
        std::unique_ptr<QVSceneNode> node(_app.createSceneNode(fxtest::classOf(factory.c_str()), KWString("Node"), 0));
        ASSERT_NE(node, nullptr) << section;
        const std::vector<std::string> expected = gentest::goldenSection(section);
        // Stops here when the section has no rows, so that an empty expectation cannot stand in
        // for a table.
        ASSERT_FALSE(expected.empty()) << section;
        gentest::expectSameTable(expected, gentest::channelTable(node->getObjectFolder()), section);
        std::unique_ptr<QVSceneNode> copy(gentest::copyNode(node.get(), 0));
        ASSERT_NE(copy, nullptr);
        gentest::expectSameTable(expected, gentest::channelTable(copy->getObjectFolder()),
                                 std::string(section) + " (copy)");
        auto* generator = dynamic_cast<QVFxGenerator*>(copy.get());
        ASSERT_NE(generator, nullptr);
        // Pointer equality matters here: a handler still bound to the source node would answer a
        // channel with the same ID but another address.
        EXPECT_EQ(generator->getParameterHandler().hostChannel(QVExtendaParameterHandler::kFlipID),
                  generator->getGeneratorFolder().getChildWithID(10002))
            << "the copy's handler finds its own channels";
    }
}

// Builds a one-node project. The attributes are pasted unescaped into the start tag, so they must
// be well-formed XML. The test relies on node id 10 and on the name "Stripes", which the row
// without a plug-in name falls back on.
std::string cgProject(const std::string& attributes)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qvml version=\"5.10\">\n<factory id=\"1\" uuid=\"" +
           fxtest::classOf("QVCrystineReplacementGenerator_Factory").getUTF8String() +
           "\"/>\n<scene>\n<scenenode name=\"Stripes\" id=\"10\" factoryID=\"1\" " + attributes +
           ">\n</scenenode>\n</scene>\n</qvml>\n";
}

// The first two rows carry the same name and UUID, which lead to different plug-ins, so the class
// name tells which one was used: version 0.5 goes by the name to KOLStripes, version 1.0 by the
// UUID to KOLOther.
TEST_F(QVCIPluginGeneratorTest, AnOldReplacementGeneratorIsMadeFromItsLegacyName)
{
    addPlugIn("99999999-0000-0000-0000-000000000001", "KOLStripes");
    addPlugIn("99999999-0000-0000-0000-000000000002", "KOLOther");
    addPlugIn("99999999-0000-0000-0000-000000000003", "KOLStripesFilter");
    const struct {
        const char* what;
        const char* attributes;
        const char* plugIn;
    } cases[] = {
        {"version 0.5: the legacy name",
         "pluginName=\"CIStripesOld\" pluginUUID=\"99999999-0000-0000-0000-000000000002\" version=\"0.5\"",
         "KOLStripes"},
        {"version 1.0: the UUID", 
         "pluginName=\"CIStripesOld\" pluginUUID=\"99999999-0000-0000-0000-000000000002\" version=\"1.0\"",
         "KOLOther"},
        {"version 1.0 without UUID: the name", "pluginName=\"CIStripesOld\" version=\"1\"", "KOLStripes"},
        // "Stripes" is in the legacy-name table.
        {"no plug-in name: the node's name, under the host's new name", "version=\"0.9\"", "KOLStripesFilter"},
    };
    for (const auto& c : cases) {
        QVDocument& document = read(cgProject(c.attributes));
        auto* generator = dynamic_cast<QVCrystineReplacementGenerator*>(document.getScene()->getNode(10));
        ASSERT_NE(generator, nullptr) << c.what;
        EXPECT_EQ(generator->getPlugIn() ? generator->getPlugIn()->className() : "(none)", c.plugIn) << c.what;
        // The node keeps its own name, whichever way the plug-in was found.
        EXPECT_EQ(generator->getName().toUTF8(), "Stripes") << c.what;
    }
}

TEST_F(QVCIPluginGeneratorTest, ASystemFilterGeneratorIsWrittenBackWithTheSameBytes)
{
    // Registered before the node is created, because the node finds its plug-in by this name.
    addPlugIn("99999999-0000-0000-0000-000000000003", "KOLCheckerboard");
    QVDocument document(false);
    QVSceneNode* node =
        _app.createSceneNode(fxtest::classOf("QVCIPluginGenerator_Factory"), KWString("KOLCheckerboard"), 0);
    ASSERT_NE(node, nullptr);
    document.getScene()->addRootNodeBefore(node, nullptr);
    const std::string first = save(document);
    // Checked before reading back, since two saves without the UUID could also match each other.
    ASSERT_NE(first.find("pluginUUID=\"99999999-0000-0000-0000-000000000003\""), std::string::npos) << first;
    QVDocument& copy = read(first);
    auto* generator = dynamic_cast<QVCIPluginGenerator*>(copy.getScene()->getNode(node->getInstanceID()));
    ASSERT_NE(generator, nullptr);
    ASSERT_NE(generator->getPlugIn(), nullptr);
    // The comparison covers order as well as content: 300 to 302 come before 1, 10002 and 10004.
    EXPECT_EQ(fxtest::childIDs(generator->getGeneratorFolder()),
              (std::vector<std::uint32_t>{300, 301, 302, 1, 10002, 10004}));
    EXPECT_EQ(fxtest::firstDifference(fxtest::nodesPart(save(copy)), fxtest::nodesPart(first)), "");
}

} // namespace
