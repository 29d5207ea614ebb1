/*
 * Feeds short project XML texts held in memory to the readers of project files and checks what
 * each one extracts. parseProbe pushes a reader onto an XML stream and returns the outcome, while
 * the fixture registers the built-in factories and points theApp at its own application object for
 * the length of a test. The readers covered are the project information reader, the two factory
 * readers and the pasteboard reader, whose results land in a QVPasteList. Version limits, unusable
 * frame rates, links between pasted objects and plug-in names are checked as well.
 */
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/Effects/FxFilter/QVFxGenerator.h>

#include <paramlink/QVChannelObjectRootBase.h>
#include <Talvex/Document/XMLGetProjectInfo.h>
#include <Talvex/Document/XMLtoFactoryBase.h>
#include <Talvex/Document/XMLtoFactoryIDs.h>
#include <Talvex/Document/XMLtoPasteBoard.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>

#include <kernwell/KWXMLReadStream.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The stream gets a pointer and length into the caller's string and the address of the probe, so
// both must live until the parse ends, which it does before the return. The result is the stream's
// own verdict, and the version test relies on it to see a refusal.
bool parseProbe(KWSerializer& probe, const std::string& xml)
{
    KWXMLReadStream stream(xml.data(), xml.size());
    stream.pushHandler(&probe);
    return stream.parse();
}

// Puts a member application behind the global theApp and restores the earlier pointer afterwards,
// so theApp is not left pointing at _app once the fixture is destroyed.
class QVProbesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetUp runs for each test, so registration is repeated on the shared getInstance() object
        // and has to cope with factories that are already there.
        registerBuiltInFactories(QVFactories::getInstance());
        _previous = theApp;
        theApp = &_app;
    }
    void TearDown() override { theApp = _previous; }

    // Gives the class id as text, in the form the uuid attribute of a factory element takes. A
    // factory that is not found yields an empty string, which a test can assert on before it
    // builds XML from the result.
    std::string uuidOf(const char* factoryName)
    {
        QVFactory* factory = QVXMLHelpers::builtInFactory(factoryName);
        return factory ? factory->getClassID().getUTF8String() : std::string();
    }

    QVApplication _app;
    QVApplication* _previous = nullptr;
};

// An entry whose object is missing or is no QVObjectManipulator gives an empty name, so a
// comparison with the expected name fails instead of going through a null pointer.
std::string pasteEntryName(const QVPasteEntry& entry)
{
    auto* object = dynamic_cast<QVObjectManipulator*>(entry.getObject());
    return object ? object->getName().toUTF8() : std::string();
}

} // namespace

TEST_F(QVProbesTest, ProjectInfoReadsDescriptionTemplateAndSettings)
{
    XMLGetProjectInfo info;
    // The settings are nested in the scene and followed by a layer. The parse has to succeed with
    // that layer present, though no expectation reads it.
    ASSERT_TRUE(parseProbe(info, "<qvml version=\"5.10\"><description>Hello</description>"
                            "<template><theme>Sky</theme><flags>5</flags></template>"
                            "<scene><sceneSettings><width>1920</width><height>1080</height>"
                            "<frameRate>25</frameRate></sceneSettings><layer name=\"x\" id=\"9\"/></scene></qvml>"));
    EXPECT_EQ(info.description.toUTF8(), "Hello");
    EXPECT_EQ(info.theme.toUTF8(), "Sky");
    EXPECT_EQ(info.templateFlags, 5u);
    EXPECT_EQ(info.sceneSettings.width, 1920u);
    EXPECT_EQ(info.sceneSettings.height, 1080u);
    // 25 has an exact binary form, so the double can be compared with plain equality.
    EXPECT_EQ(info.sceneSettings.frameRate, 25.0);
}

TEST_F(QVProbesTest, EveryProbeRefusesNewerAndMalformedVersions)
{
    const char* roots[] = {"<qvml version=\"5.11\">", "<qvml version=\"6.0\">", "<xmeml version=\"5.11\">",
                           "<qvml version=\"five\">", "<qvml version=\"5.\">"};
    for (const char* root : roots) {
        SCOPED_TRACE(root);
        // The closing tag has to match the opening one, or the parse would fail for bad nesting
        // and prove nothing about versions. root[1] is the first letter after the angle bracket,
        // so 'x' picks the xmeml ending and 'q' the qvml one.
        const std::string xml = std::string(root) + "<description>d</description></" +
                                (root[1] == 'x' ? "xmeml>" : "qvml>");
        XMLGetProjectInfo info;
        EXPECT_FALSE(parseProbe(info, xml));
        std::vector<KWUUID> ids;
        XMLtoFactoryIDs factoryIDs(&ids);
        EXPECT_FALSE(parseProbe(factoryIDs, xml));
        XMLtoFactoryBase base;
        EXPECT_FALSE(parseProbe(base, xml));
        QVPasteList list;
        XMLtoPasteBoard paste(&list, "", "");
        EXPECT_FALSE(parseProbe(paste, xml));
    }
    // Control for the loop: an empty root at 5.10 is accepted, so this reader's refusals come from
    // the version text and not from failing on everything.
    XMLGetProjectInfo current;
    EXPECT_TRUE(parseProbe(current, "<qvml version=\"5.10\"/>"));
}

// The factory element ties the number 3 to the group's uuid, and primaryFactories then lists 3 and
// the layer's uuid. The result is group then layer, with the group present once.
TEST_F(QVProbesTest, FactoryIDsTakesIdsAndUuidsAndStopsAtTheScene)
{
    const std::string group = uuidOf("QVGroup_Factory");
    const std::string layer = uuidOf("QVLayer_Factory");
    ASSERT_FALSE(group.empty());
    std::vector<KWUUID> ids;
    XMLtoFactoryIDs probe(&ids);
    // The second description stands behind the scene on purpose, since reading on would let it
    // come out as the description. The parse still returns true, so ending at the scene counts as
    // success.
    ASSERT_TRUE(parseProbe(probe, "<qvml version=\"5.10\"><factory id=\"3\" uuid=\"" + group +
                                 "\"/><description>D</description><theme>T</theme>"
                                 "<primaryFactories><id>3</id><uuid>" + layer +
                                 "</uuid></primaryFactories><scene><layer/></scene><description>late</description>"
                                 "</qvml>"));
    EXPECT_TRUE(probe.hasScene);
    EXPECT_EQ(probe.description.toUTF8(), "D") << "reading ends at the scene";
    EXPECT_EQ(probe.theme.toUTF8(), "T");
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0].getUTF8String(), group);
    EXPECT_EQ(ids[1].getUTF8String(), layer);
}

// The second element refers to factory 77, which no factory element here declares. The parse still
// succeeds and the result stays the group that was read first.
TEST_F(QVProbesTest, FactoryBaseKeepsTheFirstObject)
{
    XMLtoFactoryBase probe;
    ASSERT_TRUE(parseProbe(probe, "<qvml version=\"5.10\"><group name=\"G\" id=\"12\"/>"
                             "<scenenode factoryID=\"77\" name=\"unknown\" id=\"13\"/></qvml>"));
    auto* object = dynamic_cast<QVObjectManipulator*>(probe.getResult());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->getName().toUTF8(), "G");
    EXPECT_EQ(object->getObjectID(), 12u);
}

// Shows how objects are shared between the two lists. In version 2.0 content without
// primaryObjects both layers go to the main list, at 5.10 the unlisted layer goes to the secondary
// list, and layers inside a scene go to the main list.
TEST_F(QVProbesTest, PasteListsByVersionAndScene)
{
    {
        QVPasteList list;
        XMLtoPasteBoard paste(&list, "a", "b");
        ASSERT_TRUE(parseProbe(paste, "<qvml version=\"2.0\"><layer name=\"L1\" id=\"1\"/><layer name=\"L2\" id=\"2\"/>"
                                 "</qvml>"));
        EXPECT_EQ(list.getMainList().size(), 2u);
        EXPECT_TRUE(list.getSecondaryList().empty());
        EXPECT_FALSE(list.isFrameRateKnown()) << "old content without scene settings";
    }
    {
        QVPasteList list;
        XMLtoPasteBoard paste(&list, "a", "b");
        ASSERT_TRUE(parseProbe(paste, "<qvml version=\"5.10\"><primaryObjects><id>1</id></primaryObjects>"
                                 "<layer name=\"L1\" id=\"1\"/><layer name=\"L2\" id=\"2\"/></qvml>"));
        ASSERT_EQ(list.getMainList().size(), 1u);
        ASSERT_EQ(list.getSecondaryList().size(), 1u);
        EXPECT_EQ(pasteEntryName(*list.getMainList()[0]), "L1");
        EXPECT_EQ(pasteEntryName(*list.getSecondaryList()[0]), "L2");
        // The first of the two strings given to XMLtoPasteBoard comes back as the entry's name1.
        EXPECT_EQ(list.getMainList()[0]->getName1().toUTF8(), "a");
        EXPECT_TRUE(list.isFrameRateKnown());
        // The primary ids live on the application and not on the reader, so ids left behind would
        // still be there when the next reader starts.
        EXPECT_TRUE(_app.primaryObjectIDs.empty()) << "cleared at the end";
    }
    {
        QVPasteList list;
        XMLtoPasteBoard paste(&list, "", "");
        ASSERT_TRUE(parseProbe(paste, "<qvml version=\"5.10\"><scene><layer name=\"A\" id=\"1\"/>"
                                 "<layer name=\"B\" id=\"2\"/><layer name=\"C\" id=\"3\"/></scene></qvml>"));
        // With three layers the two ends are enough to show the order: C at index 0 and A at index
        // 2 leave B in the middle.
        ASSERT_EQ(list.getMainList().size(), 3u);
        EXPECT_EQ(pasteEntryName(*list.getMainList()[0]), "C") << "objects of a scene come out in reverse order";
        EXPECT_EQ(pasteEntryName(*list.getMainList()[2]), "A");
    }
}

// The stored number and the known flag are separate results. 0.5 passes both, 0.3 is stored but
// not known, and zero, negative, infinite, not-a-number or huge rates are stored as 0. 8388607 is
// still taken and 2222222222 is not, so the upper limit lies between those two.
TEST_F(QVProbesTest, FrameRatesThatCannotStandGiveNoTimeScale)
{
    struct Case {
        const char* text;
        double rate;    // the record's number; 0 when none can stand
        bool known;     // old pasted content then counts its frames in it
    };
    const Case cases[] = {
        {"25", 25, true},         {"29.97", 29.97, true},   {"0.5", 0.5, true},      {"0.3", 0.3, false},
        {"0", 0, false},          {"8388607", 8388607, true}, {"2222222222", 0, false}, {"1e300", 0, false},
        {"-30", 0, false},        {"nan", 0, false},        {"inf", 0, false},       {"-inf", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string settings = std::string("<sceneSettings><frameRate>") + c.text + "</frameRate></sceneSettings>";
        XMLGetProjectInfo info;
        ASSERT_TRUE(parseProbe(info, "<qvml version=\"4.0\"><scene>" + settings + "</scene></qvml>"));
        // Exact equality on 29.97 asks the reader to arrive at the same double as the literal in
        // the table, so a reader that went through float would fail here.
        EXPECT_EQ(info.sceneSettings.frameRate, c.rate);
        // For 1e300 the rate is 0 while values still holds the string 1e300, so a refused rate is
        // not lost from the settings.
        EXPECT_EQ(info.sceneSettings.values["frameRate"], c.text) << "the file's text as it stands";

        QVPasteList list;
        XMLtoPasteBoard paste(&list, "", "");
        // Here the settings stand directly under the root, beside the layer, and not inside a
        // scene. The version matters too: at 5.10 a paste without settings already reports a known
        // rate, so only older content such as 4.0 lets the rate decide.
        ASSERT_TRUE(parseProbe(paste, "<qvml version=\"4.0\">" + settings + "<layer name=\"L\" id=\"1\"/></qvml>"));
        EXPECT_EQ(paste.getSceneSettings().frameRate, c.rate);
        EXPECT_EQ(list.isFrameRateKnown(), c.known);
    }
}

// Either spelling stays the key it was read under and is not turned into the other. The file holds
// one setting, so begin() is that setting.
TEST_F(QVProbesTest, HostDurationFlagUnderEitherSpellingKeepsItsName)
{
    for (const char* spelling : {"shouldOverrideRltDuration", "shouldOverrideRNDuration"}) {
        SCOPED_TRACE(spelling);
        XMLGetProjectInfo info;
        ASSERT_TRUE(parseProbe(info, std::string("<qvml version=\"5.10\"><scene><sceneSettings><") + spelling +
                                         ">1</" + spelling + "></sceneSettings></scene></qvml>"));
        ASSERT_EQ(info.sceneSettings.values.size(), 1u);
        EXPECT_EQ(info.sceneSettings.values.begin()->first, spelling);
        EXPECT_EQ(info.sceneSettings.values.begin()->second, "1");
    }
}

// A names 50042 in its linkedobjects before B appears in the text, so the link has to be carried
// along until B's new identifier is known.
TEST_F(QVProbesTest, PastedLinksFollowTheNewIdentifiers)
{
    QVPasteList list;
    XMLtoPasteBoard paste(&list, "", "");
    // Both ids are listed as primary so that both layers reach the main list, A at index 0 and B
    // at index 1.
    ASSERT_TRUE(parseProbe(paste, "<qvml version=\"5.10\"><primaryObjects><id>50041</id><id>50042</id></primaryObjects>"
                                  "<layer name=\"A\" id=\"50041\">"
                                  "<linkedobjects>50042</linkedobjects></layer>"
                                  "<layer name=\"B\" id=\"50042\"/></qvml>"));
    ASSERT_EQ(list.getMainList().size(), 2u);
    auto* a = dynamic_cast<QVSceneNode*>(list.getMainList()[0]->getObject());
    auto* b = dynamic_cast<QVSceneNode*>(list.getMainList()[1]->getObject());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Had B kept 50042, a link left untouched would match it as well, and the last check would
    // prove nothing.
    ASSERT_NE(b->getInstanceID(), 50042u) << "pasted objects take new identifiers";
    ASSERT_EQ(a->getLinkedIDs().size(), 1u);
    EXPECT_EQ(a->getLinkedIDs()[0], b->getInstanceID()) << "the link names the pasted B, not the copied one";
}

// The two names of a plug-in object stay apart. The name attribute becomes the object's own name
// and pluginName its internal name, read from the root channel for the filter and from the node
// itself for the generator.
TEST_F(QVProbesTest, PastedPlugInObjectsAreMadeWithTheirPlugInAndKeepItsName)
{
    const std::string filters = uuidOf("QVFxFilter_Factory");
    const std::string generators = uuidOf("QVFxGenerator_Factory");
    ASSERT_FALSE(filters.empty());
    ASSERT_FALSE(generators.empty());
    const std::string plugIn = "pluginUUID=\"7C2F0F52-3B33-4E6B-9E52-0D1C4A6F1E01\" pluginVersion=\"1\"";
    QVPasteList list;
    XMLtoPasteBoard paste(&list, "", "");
    // The numbers have meaning only within this text: 5 is bound to the filter factory's uuid and
    // 6 to the generator's, and factoryID picks the factory through them.
    ASSERT_TRUE(parseProbe(paste, "<qvml version=\"5.10\"><factory id=\"5\" uuid=\"" + filters +
                                      "\"/><factory id=\"6\" uuid=\"" + generators + "\"/>"
                                      "<filter factoryID=\"5\" name=\"Soft Copy\" id=\"9\" " + plugIn +
                                      " pluginName=\"Soft Focus\"/>"
                                      "<scenenode factoryID=\"6\" name=\"Stripes Copy\" id=\"10\" " + plugIn +
                                      " pluginName=\"Stripes\"/></qvml>"));
    // The effect goes to the main list; the node, not a primary object, to
    // the secondary one.
    ASSERT_EQ(list.getMainList().size(), 1u) << "the plug-in filter is pasted";
    ASSERT_EQ(list.getSecondaryList().size(), 1u) << "the plug-in generator is pasted";
    // The casts check the class that was made, because an object from another factory would give
    // null here.
    auto* filter = dynamic_cast<QVFxFilter*>(list.getMainList()[0]->getObject());
    auto* generator = dynamic_cast<QVFxGenerator*>(list.getSecondaryList()[0]->getObject());
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(filter->getName().toUTF8(), "Soft Copy");
    EXPECT_EQ(filter->getRootChannel()->getInternalName().toUTF8(), "Soft Focus");
    EXPECT_EQ(generator->getName().toUTF8(), "Stripes Copy");
    EXPECT_EQ(generator->getInternalName().toUTF8(), "Stripes");
}
