/*
 * Checks how a document reads, writes and copies project content, records undo steps and passes on
 * notices. Most tests feed it project text, through readXML or from a scratch folder, and then
 * look at its state, its read error or the bytes it saves. The first fixture puts fake scene
 * hooks, scratch preferences and a scripted interaction under the document, while a second one
 * near the end works with the real scene. Several tests also swap process-wide state such as
 * theApp, the scene hooks, the main loop or LANGUAGE. They put it back themselves, and a document
 * made under a swapped theApp or main loop must be destroyed before that is restored.
 */
#include "DocumentTestSupport.h"
#include "ProjectFileFixture.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVFactoryRow.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocumentSceneHooks.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/state/QVCanvasState.h>
#include <Talvex/UI/state/QVInspectorState.h>
#include <Talvex/UI/state/QVProjectPanelState.h>
#include <Talvex/UI/state/QVTimelineState.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <runtime/Bundle.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>
#include <runtime/UndoManager.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWURL.h>

#include <runtime/ManualLoop.h>
#include <runtime/MainLoop.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace doctest;

namespace {

// Takes the whole opening tag, attributes included, and derives the closing tag from it. For
// "<qvml version=\"5.10\">" the first space is at index 5, so substr(1, 4) gives "qvml" and the
// text ends in "</qvml>"; for "<qvml>" the '>' at index 5 gives the same. The root must therefore
// start with '<' and contain a space or '>'.
std::string docProject(const std::string& root, const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + root + "\n" + body + "\n</" +
           root.substr(1, root.find_first_of(" >") - 1) + ">\n";
}

// Returns the raw bytes, opened as binary so that no line ending is translated and byte
// comparisons hold. A file that cannot be opened gives an empty string and no error, so a caller
// has to check separately that the file was written.
std::string docReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// googletest builds a new fixture object for each test, so the alerts, the folder and the saved
// log sink belong to one test alone. A test that swaps anything else global has to restore it
// itself.
class QVDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The interaction is installed by address, so _interaction has to stay at the same place
        // until TearDown uninstalls it.
        rt::Interaction::install(&_interaction);
        // Tests here provoke read failures on purpose; an empty sink drops the log lines, and the
        // earlier sink is kept for TearDown.
        _sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        // mkdtemp overwrites the six X characters in the buffer it is given, which is why pattern
        // is a modifiable string and _folder is assigned only after the call has succeeded.
        std::string pattern = (std::filesystem::temp_directory_path() / "qvdoc-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _folder = pattern;
    }
    void TearDown() override
    {
        // Uninstalled here because _interaction dies with the fixture and the global pointer would
        // otherwise outlive it.
        rt::Interaction::install(nullptr);
        rt::Log::setSink(_sink);
        std::filesystem::remove_all(_folder);
    }
    // Saves into the scratch folder and returns the bytes on disk. A failed save is recorded but
    // does not stop the test, so the returned text may then be empty or come from an earlier save
    // under the same name. Tests that compare two saves use different names.
    std::string save(QVDocument& document, const std::string& name = "p.plxn")
    {
        const std::string path = _folder + "/" + name;
        EXPECT_TRUE(document.save(KWURL(KWString(path)), KWURL(KWString(path))));
        return docReadFile(path);
    }

    ScratchPreferences _preferences;
    FakeSceneHooks _hooks;
    rt::ScriptedInteraction _interaction;
    rt::Log::Sink _sink;
    std::string _folder;
};

// Gives access to the settings, ranges and counters of the fake scene behind a document. It is
// meant for documents made under QVDocumentTest, whose _hooks member supplies that scene, and not
// for the camera fixture, which runs the real one.
FakeScene* docSceneOf(const QVDocument& document)
{
    return fake(document.getScene());
}

} // namespace

// Version 5.10 is the dividing line: a higher version is refused with one alert, while a lower one
// opens and shows "older version" whatever display version it carries. A malformed version is
// refused without an alert. A root without a version, or an xmeml root with any number, is read as
// 5.10.
TEST_F(QVDocumentTest, VersionRulesOfTheRoot)
{
    struct Case {
        const char* root;
        const char* body;
        bool opens;
        std::uint32_t major, minor;
        const char* displayVersion;
        std::size_t alerts;
    };
    // Major and minor are separate integers, not a decimal fraction: 5.9 is older than 5.10
    // because 9 < 10. The row with 99999999999.0 holds a major number too large for 32 bits, which
    // must be refused like garbage and not wrap round to a small version that would open.
    const Case cases[] = {
        {"<qvml version=\"2.3\">", "<displayversion>1.0</displayversion>", true, 2, 3, "older version", 0},
        {"<qvml version=\"3.0\">", "", true, 3, 0, "older version", 0},
        {"<qvml version=\"4.0\">", "", true, 4, 0, "older version", 0},
        {"<qvml version=\"5.9\">", "<displayversion>5.0.1</displayversion>", true, 5, 9, "older version", 0},
        {"<qvml version=\"5.10\">", "<displayversion>5.4</displayversion>", true, 5, 10, "5.4", 0},
        {"<qvml version=\"5.11\">", "<displayversion>6.0</displayversion>", false, 5, 11, "6.0", 1},
        {"<qvml version=\"5.11\">", "<description>x</description>", false, 5, 11, "", 1},
        {"<qvml version=\"5.11\">", "", false, 5, 11, "", 1},
        {"<qvml version=\"6.0\">", "<displayversion>7.0</displayversion>", false, 6, 0, "7.0", 1},
        {"<xmeml version=\"9.9\">", "", true, 5, 10, "", 0},
        {"<qvml>", "", true, 5, 10, "", 0},
        {"<qvml version=\"garbage\">", "", false, 0, 0, "", 0},
        {"<qvml version=\"99999999999.0\">", "", false, 0, 0, "", 0},
        {"<qvml version=\"5\">", "", false, 0, 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.root) + c.body);
        // Assigning a new value empties the alert list but keeps the object at its address, so the
        // pointer installed in SetUp stays valid and c.alerts counts this case alone.
        _interaction = rt::ScriptedInteraction();
        QVDocument document(false);
        const bool opened = readXML(document, docProject(c.root, c.body));
        EXPECT_EQ(opened, c.opens);
        EXPECT_EQ(_interaction.alerts().size(), c.alerts);
        // A malformed version is refused with no alert and yields no numbers to compare, so the
        // zeros in those rows are placeholders and are not checked.
        if (c.opens || c.alerts) {
            EXPECT_EQ(document.getMajorVersion(), c.major);
            EXPECT_EQ(document.getMinorVersion(), c.minor);
            EXPECT_EQ(document.getDisplayVersion().toUTF8(), c.displayVersion);
        }
        if (!c.opens) {
            EXPECT_FALSE(document.getReadError().empty());
            EXPECT_EQ(document.getNotificationManager(), nullptr) << "a failed read leaves no manager behind";
        }
        if (c.alerts) {
            // The alert has to name the display version or, where the file has none, the number in
            // the root. The text before that number, <qvml version=", is 15 characters long, so
            // root + 15 starts at 5.11"> and the cut at the quote leaves 5.11. Rows that raise an
            // alert must keep this exact prefix.
            const std::string named = *c.displayVersion ? c.displayVersion : c.root + 15;
            const std::string version = named.substr(0, named.find('"'));
            EXPECT_NE(_interaction.alerts()[0].informativeText.find(version), std::string::npos) << version;
        }
    }
}

// Load numbers have meaning only within the file that assigned them. If they survived into the
// next read, a number could resolve to a factory from another project.
TEST_F(QVDocumentTest, ReadingAProjectForgetsTheFactoryNumbersOfTheFileReadBefore)
{
    // A number the file being read does not give any factory.
    constexpr std::uint32_t kStale = 987654;
    const KWUUID classID{0x5A17E001u, 0x0B0E4D1Au, 0x9C3F2E11u, 0x7D6A8B42u};
    QVFactory stale(classID, KWUUID(), 0);
    QVFactories& factories = QVFactories::getInstance();
    ASSERT_TRUE(factories.addFactory(&stale));
    // The number is planted by hand and looked up once before the read, so the null result at the
    // end can only come from the read in between.
    factories.setFactoryLoadID(kStale, &stale);
    ASSERT_EQ(factories.lookupFactory(kStale), &stale);
    QVDocument document(false);
    EXPECT_TRUE(readXML(document, docProject("<qvml version=\"5.10\">", "")));
    EXPECT_EQ(factories.lookupFactory(kStale), nullptr);
}

TEST_F(QVDocumentTest, MalformedVersionAndDamagedFilesNameTheLine)
{
    QVDocument document(false);
    EXPECT_FALSE(readXML(document, "<?xml version=\"1.0\"?>\n<qvml version=\"1.x\">\n</qvml>\n"));
    EXPECT_NE(document.getReadError().toUTF8().find("1.x"), std::string::npos);
    EXPECT_EQ(document.getReadErrorLine(), 2u);

    // The description element is never closed, so this fails in the XML parser and not in the
    // document's version check. The exact line is left to the parser, and only a line above zero
    // is asked for.
    QVDocument damaged(false);
    // googletest allows one stderr capture at a time; the GetCapturedStderr call below ends it, so
    // the two must stay paired, with the read between them.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(readXML(damaged, "<?xml version=\"1.0\"?>\n<qvml version=\"5.10\">\n<description>a\n</qvml>\n"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("parse failed\n"), std::string::npos)
        << "a file that does not parse is said on the diagnostics stream";
    EXPECT_NE(damaged.getReadError().toUTF8().find("line"), std::string::npos) << damaged.getReadError().toUTF8();
    EXPECT_GT(damaged.getReadErrorLine(), 0u);

    // This text is well-formed XML, yet the read is refused because of its document type
    // declaration and the entity defined there.
    QVDocument doctype(false);
    EXPECT_FALSE(readXML(doctype, "<?xml version=\"1.0\"?>\n<!DOCTYPE qvml [<!ENTITY a \"b\">]>\n"
                                  "<qvml version=\"5.10\"></qvml>\n"));
    EXPECT_FALSE(doctype.getReadError().empty());
}

// A failed open must not create the file as a side effect, which is why existence is checked again
// afterwards.
TEST_F(QVDocumentTest, MissingFileFailsWithoutTouchingIt)
{
    QVDocument document(false);
    EXPECT_FALSE(document.open(KWURL(KWString(_folder + "/missing.plxn"))));
    EXPECT_FALSE(document.getReadError().empty());
    EXPECT_FALSE(std::filesystem::exists(_folder + "/missing.plxn"));
}

// The file has a scene element but no settings in it, so the size, rate, aspect and duration come
// from the fallback. The preferred duration of 2000000 frames is over the limit and becomes
// 432000, which at 30 frames per second is 14400 seconds.
TEST_F(QVDocumentTest, EmptySettingsTakeTheFallbackPresetAndTheDefaultDuration)
{
    // With this preference on, the number set on the next line counts as frames.
    _preferences.store().setIsDefaultProjectDurInFrames(true);
    _preferences.store().setDefaultProjectDuration(2000000.0);
    QVDocument document(false);
    ASSERT_TRUE(readXML(document, docProject("<qvml version=\"5.10\">", "<scene></scene>")));
    const FakeScene& scene = *docSceneOf(document);
    EXPECT_EQ(scene.settings.width, 720u);
    EXPECT_EQ(scene.settings.height, 486u);
    EXPECT_EQ(scene.settings.frameRate, 30.0);
    EXPECT_EQ(scene.settings.pixelAspectRatio, 10.0 / 11.0);
    EXPECT_EQ(scene.settings.fieldRenderingMode, 2u);
    EXPECT_EQ(scene.settings.duration, 432000u);
    EXPECT_EQ(scene.ranges[0].duration, CMTimeMake(432000, 30));
    EXPECT_EQ(scene.ranges[1].duration, CMTimeMake(432000, 30)) << "the play range follows the docProject range";
}

TEST_F(QVDocumentTest, DefaultDurationConversionHasNoUndefinedCases)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double frames;
        std::uint32_t expected;
    } cases[] = {{300.0, 300}, {299.9, 299}, {0.0, 0}, {2000000.0, 432000}, {432000.0, 432000},
                 {431999.5, 431999}, {-5.0, 432000}, {std::nan(""), 432000}, {inf, 432000}, {-inf, 432000}};
    for (const auto& c : cases)
        EXPECT_EQ(QVDocumentDefaultDurationInFrames(c.frames), c.expected) << c.frames;
}

// Levels 1 to 3 are kept, correct the scene once and turn on the aspect ratio preference. Levels 0
// and 4 sit just outside that range and must leave the level at 0, the scene uncorrected and the
// preference off.
TEST_F(QVDocumentTest, HostCorrectionLevels)
{
    for (int level = 0; level <= 4; ++level) {
        SCOPED_TRACE(level);
        // Reset in each round because a corrected level turns the preference on, and level 4 would
        // otherwise find it still set by level 3.
        _preferences.store().setCompensateAspectRatio(false);
        QVDocument document(false);
        ASSERT_TRUE(readXML(document, docProject("<qvml version=\"5.10\">",
                                              "<RLTOriginated>" + std::to_string(level) + "</RLTOriginated>")));
        const bool corrected = level >= 1 && level <= 3;
        EXPECT_EQ(document.getHostCorrectionLevel(), corrected ? std::uint32_t(level) : 0u);
        EXPECT_EQ(docSceneOf(document)->corrections, corrected ? 1 : 0);
        EXPECT_EQ(_preferences.store().getCompensateAspectRatio(), corrected);
    }
}

// Follows how missing viewer settings are filled in by file version. At 2.0 the scene's
// antialiasing value 6 becomes the render and text quality of the four viewers. At 3.0 the text
// quality of a viewer in the file follows that viewer's own render quality. At 4.0 the text
// quality is read from its own element.
TEST_F(QVDocumentTest, ViewerQualitiesOfOldFiles)
{
    const std::string settings2 = "<scene><sceneSettings><antialiasing>6</antialiasing>"
                                  "<parameterColorSpaceID>1</parameterColorSpaceID></sceneSettings></scene>";
    QVDocument old(false);
    ASSERT_TRUE(readXML(old, docProject("<qvml version=\"2.0\">", settings2)));
    for (std::uint32_t i = 0; i < 4; ++i) {
        const QVViewerState& v = *old.getViewerState(i);
        EXPECT_EQ(v.getRenderQuality(), 6u);
        EXPECT_EQ(v.getTextRenderQuality(), 6u);
        EXPECT_TRUE(v.getHighQualityResampling());
        EXPECT_TRUE(v.getShapeAntialiasing());
        EXPECT_TRUE(v.get3DIntersectionAntialiasing());
    }
    // The stored colour space 1 is turned into 2 for the 2.0 and 3.0 files below and stays 1 for
    // the 4.0 file, so the shift must not be applied to newer files.
    EXPECT_EQ(docSceneOf(old)->settings.parameterColorSpaceID, 2u);

    QVDocument v3(false);
    ASSERT_TRUE(readXML(v3, docProject("<qvml version=\"3.0\">",
                                    "<viewer subview=\"1\"><renderQuality>0</renderQuality></viewer>" + settings2)));
    // Viewer 1 gives a render quality of 0, and its text quality and shape antialiasing follow it
    // down. Viewer 0 has no element in this file and ends with a text quality of 2, so the scene's
    // 6 is no longer spread over the viewers at this version.
    EXPECT_EQ(v3.getViewerState(1)->getRenderQuality(), 0u);
    EXPECT_EQ(v3.getViewerState(1)->getTextRenderQuality(), 0u);
    EXPECT_FALSE(v3.getViewerState(1)->getShapeAntialiasing());
    EXPECT_EQ(v3.getViewerState(0)->getTextRenderQuality(), 2u);
    EXPECT_EQ(docSceneOf(v3)->settings.parameterColorSpaceID, 2u);

    QVDocument v4(false);
    ASSERT_TRUE(readXML(v4, docProject("<qvml version=\"4.0\">",
                                    "<viewer subview=\"1\"><renderQuality>0</renderQuality>"
                                    "<textRenderQuality>6</textRenderQuality></viewer>" + settings2)));
    EXPECT_EQ(v4.getViewerState(1)->getTextRenderQuality(), 6u);
    EXPECT_EQ(docSceneOf(v4)->settings.parameterColorSpaceID, 1u);
}

// Optional elements are written only when there is something to say: a template element needs
// flags or a theme and holds just the one that is set, and a viewer is written only if it is
// shown. Each case gets its own document, so one setUp cannot affect the next.
TEST_F(QVDocumentTest, RowsWrittenOrNot)
{
    struct Case {
        const char* name;
        std::function<void(QVDocument&)> setUp;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // Some search strings are left open on purpose: "<viewer" has no closing bracket so that it
    // matches a viewer element with any subview attribute.
    const Case cases[] = {
        {"plain", [](QVDocument&) {}, {"<build>", "<description>", "<canvas>", "<scene>", "<timeline>"},
         {"<template>", "<isEncodraDoc>", "<viewer"}},
        {"flags only", [](QVDocument& d) { d.setTemplateFlags(4); }, {"<template>", "<flags>4</flags>"}, {"<theme>"}},
        {"theme only", [](QVDocument& d) { d.setTheme("Sky"); }, {"<theme>Sky</theme>"}, {"<flags>"}},
        {"token", [](QVDocument& d) { d.setExportToken(77); }, {"<isEncodraDoc>77</isEncodraDoc>"}, {}},
        {"loaded viewer 2", [](QVDocument& d) { d.getViewerState(2)->setShownInViewer(true); }, {"<viewer subview=\"2\">"},
         {"subview=\"0\"", "subview=\"1\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVDocument document(false);
        c.setUp(document);
        const std::string text = save(document);
        for (const std::string& s : c.present)
            EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
        for (const std::string& s : c.absent)
            EXPECT_EQ(text.find(s), std::string::npos) << s << "\n" << text;
    }
}

// In a hosted application the timeline and inspector states are null, so saving and reading both
// have to cope without them. A timeline element in the file is passed over, the read still
// succeeds and no state is created.
TEST_F(QVDocumentTest, HostedDocumentsHaveNoPanelStates)
{
    QVApplication app;
    app.hosted = true;
    QVApplication* previous = theApp;
    // The document is built after theApp is switched, and the inner block destroys it before the
    // old pointer comes back, so it lives wholly under the hosted application.
    theApp = &app;
    {
        QVDocument document(false);
        EXPECT_EQ(document.getTimelineState(), nullptr);
        EXPECT_EQ(document.getInspectorState(), nullptr);
        const std::string text = save(document);
        EXPECT_EQ(text.find("<timeline>"), std::string::npos);
        EXPECT_EQ(text.find("<inspector>"), std::string::npos);
        EXPECT_EQ(text.find("<curveeditor>"), std::string::npos);
        // Reading skips them too.
        ASSERT_TRUE(readXML(document, docProject("<qvml version=\"5.10\">", "<timeline><displayVideo>0</displayVideo>"
                                                                        "</timeline>")));
        EXPECT_EQ(document.getTimelineState(), nullptr);
    }
    theApp = previous;
}

// Saves, reads and saves again, and compares the two texts byte for byte. A value that is written
// but not read back, or is formatted differently the second time, shows up here without a check of
// its own.
TEST_F(QVDocumentTest, WriteReadWriteKeepsTheBytes)
{
    QVDocument document(false);
    // The angle brackets, ampersand and quotes have to be escaped on writing and restored on
    // reading, or the file would not parse or the text would change.
    document.setDescription("A <small> & \"quoted\" docProject");
    document.setTheme("Sky");
    document.setIsTemplateDesignedFor4k(true);
    document.getViewerState(0)->setShownInViewer(true);
    // Viewer 3 has to be shown, because viewers that are not shown are left out of the file and
    // its zoom of 0.5 would be lost.
    document.getViewerState(3)->setShownInViewer(true);
    document.getViewerState(3)->setZoom(0.5);
    document.getCanvasState()->setLayout(2);
    document.getInspectorState()->setIsExpandedForChannel(true, KWString("./1/300"));
    document.getTimelineState()->setDisplayRange(CMTimeMake(10, 30), CMTimeMake(90, 30));
    docSceneOf(document)->settings.width = 1920;
    docSceneOf(document)->settings.height = 1080;
    docSceneOf(document)->settings.duration = 300;
    docSceneOf(document)->settings.frameRate = 25.0;
    docSceneOf(document)->settings.pixelAspectRatio = 1.0;
    const std::string first = save(document, "a.plxn");

    QVDocument reread(false);
    ASSERT_TRUE(reread.open(KWURL(KWString(_folder + "/a.plxn")))) << reread.getReadError().toUTF8();
    EXPECT_EQ(reread.getDescription(), document.getDescription());
    EXPECT_EQ(reread.getTheme().toUTF8(), "Sky");
    EXPECT_TRUE(reread.getIsTemplateDesignedFor4k());
    EXPECT_EQ(reread.getViewerState(3)->getZoom(), 0.5);
    const std::string second = save(reread, "b.plxn");
    EXPECT_EQ(first, second);
}

// The panel state starts from the preferences and the file then overrides what it mentions. Those
// overrides belong to the open project and must not flow back into the preferences; only a change
// made through the state's setter does that.
TEST_F(QVDocumentTest, ReadingLeavesProjectPanelPreferencesAlone)
{
    _preferences.store().setLayersPreviewColumn(true);
    _preferences.store().setMediaVerticalZoom(1.5);
    QVDocument document(false);
    // The element name mediaDileModifiedColumn is the spelling the reader accepts, and it sets the
    // value returned by getMediaFileModifiedColumn. Changing the letters here would make it an
    // unknown element.
    ASSERT_TRUE(readXML(document, docProject("<qvml version=\"5.10\">",
                                          "<projectPanel><layersPreviewColumn>0</layersPreviewColumn>"
                                          "<mediaDileModifiedColumn>1</mediaDileModifiedColumn></projectPanel>")));
    QVProjectPanelState* state = document.peekProjectPanelState();
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(state->getLayersPreviewColumn());
    EXPECT_TRUE(state->getMediaFileModifiedColumn());
    EXPECT_EQ(state->getMediaVerticalZoom(), 1.5) << "elements the file lacks keep the preference";
    EXPECT_TRUE(_preferences.store().getLayersPreviewColumn());
    // The state already holds false from the file while the preference is still true. The setter
    // therefore has to write the preference even when its own value does not change; an early
    // return on an equal value would break this.
    state->setLayersPreviewColumn(false);
    EXPECT_FALSE(_preferences.store().getLayersPreviewColumn()) << "a change in the panel is remembered";
}

// A viewer element without a subview belongs to viewer 0. A subview of 7, an unknown element and
// an unknown factory do not fail the read; the last two are noted in the load report so that the
// loss can be told to the user.
TEST_F(QVDocumentTest, ViewerSubviewsAndUnknownContent)
{
    QVDocument document(false);
    ASSERT_TRUE(readXML(document, docProject("<qvml version=\"5.10\">",
                                          "<viewer><zoom>2</zoom></viewer><viewer subview=\"7\"><zoom>3</zoom></viewer>"
                                          "<mystery/><factory id=\"4\" uuid=\"00000000-0000-0000-0000-0000000000ab\"/>")));
    EXPECT_EQ(document.getViewerState(0)->getPanZoomSettings(0).zoom, 2.0);
    // The flags are gathered with |= because the report may hold other problems, and neither their
    // number nor their order matters here.
    bool unknownElement = false, unknownFactory = false;
    for (const QVLoadProblem& p : document.getLoadReport()) {
        unknownElement |= p.kind == QVLoadProblem::unknownElement;
        unknownFactory |= p.kind == QVLoadProblem::unknownFactory;
    }
    EXPECT_TRUE(unknownElement);
    EXPECT_TRUE(unknownFactory);
}

// A copy takes over the template flags, the export token, the document type and the scene
// settings, but starts with an empty description and theme. Its viewers keep their subview
// numbers, while the zoom of 4.0 goes back to 1.0.
TEST_F(QVDocumentTest, CopiesKeepFlagsAndTokenButNotTexts)
{
    QVDocument source(false);
    source.setDescription("d");
    source.setTheme("t");
    source.setTemplateFlags(5);
    source.setExportToken(99);
    source.setDocumentType(kQVDocumentTypeTitle);
    source.getViewerState(2)->setZoom(4.0);
    docSceneOf(source)->settings.width = 640;
    QVDocument copy(source, false);
    EXPECT_TRUE(copy.getDescription().empty());
    EXPECT_TRUE(copy.getTheme().empty());
    EXPECT_EQ(copy.getTemplateFlags(), 5u);
    EXPECT_EQ(copy.getExportToken(), 99u);
    EXPECT_EQ(copy.getDocumentType(), kQVDocumentTypeTitle);
    EXPECT_EQ(copy.getViewerState(2)->getZoom(), 1.0) << "a copied viewer starts its pan and zoom afresh";
    EXPECT_EQ(copy.getViewerState(2)->getSubview(), 2u);
    EXPECT_EQ(docSceneOf(copy)->settings.width, 640u);
}

namespace {

// Counts its swaps through a pointer to an int in the test, so the count can still be read after
// the undo manager or the document has deleted the action. The int must outlive any undo or redo.
struct DocCountingAction : QVUndoAction {
    int* swaps;
    explicit DocCountingAction(int* s) : swaps(s) {}
    void Swap() override { ++*swaps; }
};

} // namespace

// Captures nest by depth: only the outermost start opens an undo group and sets its name, and only
// the matching last end closes it. An action added with a name of its own inside the capture still
// appears under "Undo Outer".
TEST_F(QVDocumentTest, CaptureNestingOpensOneGroupNamedAtTheOutermostLevel)
{
    QVObjCDocument window;
    QVDocument& document = *window.getDocument();
    rt::UndoManager& undo = *window.undoManager();
    document.startCaptureModifiedChannels("Undo Outer");
    // One level is the event group and the second is the capture's own group. That is why the
    // level falls to 1, and not 0, when the outer capture ends, and the event group has to be
    // closed by hand below.
    EXPECT_EQ(undo.groupingLevel(), 2);
    document.startCaptureModifiedChannels("Undo Inner");
    EXPECT_EQ(undo.groupingLevel(), 2) << "an inner capture opens no group";
    EXPECT_EQ(document.getCaptureName().toUTF8(), "Undo Outer");
    int swaps = 0;
    document.addToUndo(new DocCountingAction(&swaps), "Undo Thing");
    document.endCaptureModifiedChannels();
    EXPECT_EQ(undo.groupingLevel(), 2);
    document.endCaptureModifiedChannels();
    EXPECT_EQ(undo.groupingLevel(), 1);
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoActionName(), "Undo Outer");
    EXPECT_TRUE(document.isUndoRegistered());
    undo.undo();
    EXPECT_EQ(swaps, 1);
    EXPECT_TRUE(undo.canRedo());
    undo.redo();
    EXPECT_EQ(swaps, 2) << "undo and redo are the same swap";
}

// Filling the scene from a file changes channels without being an edit. A capture started
// meanwhile must leave the depth at 0 and must not even open an event group, hence the grouping
// level of 0.
TEST_F(QVDocumentTest, CapturesWhileTheSceneIsReadAreIgnored)
{
    QVObjCDocument window;
    QVDocument& document = *window.getDocument();
    document.setSceneBeingRead(true);
    document.startCaptureModifiedChannels("Undo X");
    EXPECT_EQ(document.getCaptureDepth(), 0u);
    EXPECT_EQ(window.undoManager()->groupingLevel(), 0);
    document.setSceneBeingRead(false);
}

// addToUndo takes ownership of the action in this case too: with no window there is no undo
// manager to hold it, so the document deletes it. The caller must not touch the pointer after the
// call.
TEST_F(QVDocumentTest, UndoWithoutAWindowDocumentDeletesTheAction)
{
    QVDocument document(false);
    int swaps = 0;
    document.addToUndo(new DocCountingAction(&swaps), "Undo Thing");
    EXPECT_FALSE(document.isUndoRegistered());
    EXPECT_FALSE(document.isUndoing());
    EXPECT_TRUE(document.getUndoDescription().empty());
}

// An item counts as temporary according to the flag at the time it is added. The flag is already
// off again when the items are cleared, yet the second action goes and the first stays.
TEST_F(QVDocumentTest, TemporaryUndoItemsAreClearedTogether)
{
    QVObjCDocument window;
    QVDocument& document = *window.getDocument();
    rt::UndoManager& undo = *window.undoManager();
    int kept = 0, temporary = 0;
    document.addToUndo(new DocCountingAction(&kept), "Undo Kept");
    // Closing the event group after each action makes two separate undo steps. In one shared group
    // the kept and the temporary action could not be counted apart.
    undo.closeEventGroup();
    document.setTemporaryUndo(true);
    document.addToUndo(new DocCountingAction(&temporary), "Undo Temporary");
    undo.closeEventGroup();
    document.setTemporaryUndo(false);
    document.clearTemporaryUndoItems();
    EXPECT_EQ(undo.undoCount(), 1u);
    undo.undo();
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(temporary, 0);
}

// Zero means that no export is running, so a token handed out by modalExportBegin must never be
// zero. The end puts the token back to zero, and a second document shows that the export state is
// not shared.
TEST_F(QVDocumentTest, ExportTokensAreNeverZeroAndEndWithTheExport)
{
    QVDocument a(false), b(false);
    EXPECT_FALSE(a.isEncodraDoc());
    a.modalExportBegin();
    EXPECT_NE(a.getExportToken(), 0u);
    EXPECT_TRUE(a.isEncodraDoc());
    EXPECT_FALSE(b.isEncodraDoc()) << "a document outside the export";
    a.modalExportEnd();
    EXPECT_EQ(a.getExportToken(), 0u);
    EXPECT_FALSE(a.isEncodraDoc());
}

// Asks for the export state on one thread while two documents begin and end exports on two others,
// which gives a thread sanitizer something to watch. The check inside the loop also proves that
// the other document's begin and end never take away this document's running export.
TEST_F(QVDocumentTest, IsEncodraDocOnRenderThreadsWhileExportsStartAndEnd)
{
    QVDocument document(false);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        // The answer is discarded because true and false are both right while exports come and go;
        // only the concurrent access matters.
        while (!done.load())
            (void)document.isEncodraDoc();
    });
    std::thread other([&] {
        QVDocument second(false);
        for (int i = 0; i < 200; ++i) {
            second.modalExportBegin();
            second.modalExportEnd();
        }
    });
    for (int i = 0; i < 200; ++i) {
        document.modalExportBegin();
        EXPECT_TRUE(document.isEncodraDoc());
        document.modalExportEnd();
    }
    // The exporting thread is joined before done is set, so the reader keeps asking during all of
    // its exports and only then leaves its loop.
    other.join();
    done = true;
    reader.join();
}

TEST_F(QVDocumentTest, DocumentTypeFromExtensionAndPath)
{
    const struct {
        const char* path;
        QVDocumentType type;
    } cases[] = {
        {"/a/b.plxn", kQVDocumentTypeComposition},
        {"/x/Generators.localized/Sky/Sky.plxn", kQVDocumentTypeGenerator},
        {"/x/Generators.localized/Sky/Sky.plxi", kQVDocumentTypeTitle},
        {"/a/b.PLXT", kQVDocumentTypeTransition},
        {"/a/b.plxe", kQVDocumentTypeEffect},
        {"/a.plxe/b", kQVDocumentTypeComposition},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QVDocument::documentTypeForPath(c.path), c.type) << c.path;
}

// The switch set by setLocalizesContent governs the reading only. The direct calls to
// localizeContent below still act on the package although the switch is off.
TEST_F(QVDocumentTest, ReadingWithoutLocalisingLeavesThePackageAlone)
{
    const std::string package = _folder + "/T.plxn";
    std::filesystem::create_directories(package);
    std::ofstream(package + "/.translateMe") << "";
    QVDocument document(false);
    document.getViewerState(0)->setShownInViewer(true);
    save(document, "plain.plxn");
    QVDocument reader(false);
    reader.setLocalizesContent(false);
    ASSERT_TRUE(reader.open(KWURL(KWString(_folder + "/plain.plxn"))));
    // The language is pinned: English localises nothing and deletes nothing;
    // another language deletes the package's marker.
    const char* old = std::getenv("LANGUAGE");
    // The value is copied because the string returned by getenv may be changed or freed by the
    // setenv calls that follow. The old pointer is used afterwards only to tell an unset variable
    // from an empty one.
    const std::string saved = old ? old : "";
    setenv("LANGUAGE", "en", 1);
    reader.localizeContent(KWURL(KWString(package)));
    EXPECT_TRUE(std::filesystem::exists(package + "/.translateMe"));
    setenv("LANGUAGE", "fr", 1);
    reader.localizeContent(KWURL(KWString(package)));
    EXPECT_FALSE(std::filesystem::exists(package + "/.translateMe"));
    if (old)
        setenv("LANGUAGE", saved.c_str(), 1);
    else
        unsetenv("LANGUAGE");
}

namespace {

// What a read of a project to be localised did, in order.
std::vector<std::string> gLoadEvents;
// The scene hook below captures nothing and receives only a scene, so it finds the document being
// read through this pointer. It must be set before the read starts.
QVDocument* gLocalisedReader = nullptr;

// Adds an event only when all the bits of 0x33 arrive in one notice; a notice with flags 0x13, for
// instance, adds nothing. Partial notices during the read therefore do not disturb the recorded
// order.
class LoadedNoticeRecorder : public QVNotificationManager::QVInterfaceObserver {
public:
    void notify(std::uint32_t flags) override
    {
        if ((flags & 0x33u) == 0x33u)
            gLoadEvents.emplace_back("loaded");
    }
};

} // namespace

// Observers told that a project is loaded must find its text already localised. The hook delivers
// pending notices in the middle of localising, so a loaded notice posted too early would put
// "loaded" ahead of "localised" in the list.
TEST_F(QVDocumentTest, ContentIsLocalisedBeforeTheLoadedNoticeGoesOut)
{
    QVDocument document(false);
    save(document, "plain.plxn");
    const std::string package = _folder + "/T.plxn";
    std::filesystem::create_directories(package);
    std::ofstream(package + "/.translateMe") << "";

    const QVDocumentSceneHooks previous = QVDocument::getSceneHooks();
    // The hooks are copied and one entry is replaced, so the rest of the fake scene keeps working
    // during the read.
    QVDocumentSceneHooks hooks = previous;
    // Localising delivers whatever is pending: a loaded notice posted
    // before it would reach the observer first.
    hooks.localizeContent = [](QVScene*) {
        gLoadEvents.emplace_back("localised");
        gLocalisedReader->getNotificationManager()->processNotifications();
    };
    QVDocument::setSceneHooks(hooks);
    const char* old = std::getenv("LANGUAGE");
    const std::string saved = old ? old : "";
    setenv("LANGUAGE", "fr", 1);

    QVApplication app;
    app.noUI = true;
    QVApplication* previousApp = theApp;
    theApp = &app;
    auto reader = std::make_unique<QVDocument>(true);
    gLocalisedReader = reader.get();
    gLoadEvents.clear();
    LoadedNoticeRecorder recorder;
    ASSERT_NE(reader->getNotificationManager(), nullptr);
    // With automatic processing off, notices are delivered only where processNotifications is
    // called, in the hook and after the read, which makes the order of events repeatable.
    reader->getNotificationManager()->setIsProcessingAutomatically(false);
    reader->getNotificationManager()->addObserver(static_cast<QVNotificationManager::QVInterfaceObserver*>(&recorder),
                                                 0, QVNotificationManager::QVObserver::interfaceObserver);
    KWXMLReadStream stream{KWURL(KWString(_folder + "/plain.plxn"))};
    // The content is read from plain.plxn, but readFrom is told that it comes from the package
    // folder. That folder holds the .translateMe marker, so localising takes place there and
    // deletes it.
    const KWURL from{KWString(package)};
    const bool read = reader->readFrom(stream, &from);
    reader->getNotificationManager()->processNotifications();
    // Removed through the same base pointer it was added with, while both the recorder and the
    // manager still exist.
    reader->getNotificationManager()->removeObserver(static_cast<QVNotificationManager::QVInterfaceObserver*>(&recorder));

    if (old)
        setenv("LANGUAGE", saved.c_str(), 1);
    else
        unsetenv("LANGUAGE");
    QVDocument::setSceneHooks(previous);
    // The reader is destroyed while the application it was built under is still the current one;
    // only then are the global pointers changed back.
    reader.reset();
    gLocalisedReader = nullptr;
    theApp = previousApp;
    EXPECT_TRUE(read);
    EXPECT_EQ(gLoadEvents, (std::vector<std::string>{"localised", "loaded"}));
    EXPECT_FALSE(std::filesystem::exists(package + "/.translateMe"));
}

// The two saved texts are compared with each other and not with the fixture, so a fixture need not
// already be in the form the document writes. What counts is that one save reaches a stable form
// that the next read and save reproduce.
TEST_F(QVDocumentTest, FixturesWriteReadWriteTheSameBytes)
{
    for (const char* name : {"current.plxn", "older.plxn", "host-corrected.plxn"}) {
        SCOPED_TRACE(name);
        const std::string path = (std::filesystem::path(PLEXA_TEST_DATA_DIR) / "Document" / name).string();
        const std::string original = docReadFile(path);
        QVDocument first(false);
        // Localising can change a project's text and delete its marker, so it is switched off to
        // keep the result independent of the machine's language.
        first.setLocalizesContent(false);
        ASSERT_TRUE(first.open(KWURL(KWString(path)))) << first.getReadError().toUTF8();
        const std::string a = save(first, "a.plxn");
        QVDocument second(false);
        ASSERT_TRUE(second.open(KWURL(KWString(_folder + "/a.plxn")))) << second.getReadError().toUTF8();
        EXPECT_EQ(save(second, "b.plxn"), a);
        EXPECT_EQ(docReadFile(path), original) << "reading never touches the input";
    }
}

// These line numbers are tied to the fixtures' contents, so adding or removing a line near the top
// of one of them means changing its number here.
TEST_F(QVDocumentTest, RefusedFixturesNameTheirLine)
{
    const struct {
        const char* name;
        std::uint64_t line;
    } cases[] = {{"damaged.plxn", 4}, {"doctype.plxn", 2}, {"bad-version.plxn", 2}, {"truncated.plxn", 4}};
    for (const auto& c : cases) {
        QVDocument document(false);
        const std::filesystem::path path = std::filesystem::path(PLEXA_TEST_DATA_DIR) / "Document" / c.name;
        EXPECT_FALSE(document.open(KWURL(KWString(path.string()))));
        EXPECT_EQ(document.getReadErrorLine(), c.line) << c.name << ": " << document.getReadError().toUTF8();
    }
}

TEST_F(QVDocumentTest, AFileThatBreaksOffInsideAnElementReaderLeavesNothingBehind)
{
    // Every reader the document pushes for its own elements, cut off inside
    // the element; under the address sanitizer a reader left unowned shows
    // as a leak when the program ends.
    const char* cuts[] = {
        "<template><theme>Sky</theme><flags>1",
        "<template><theme>Sky</theme></template><template><flags>2",
        "<canvas><layout>1",
        "<viewer subview=\"1\"><renderQuality>2",
        "<projectPanel><mediaVerticalZoom>1",
        "<timeline><x>1",
        "<curveeditor><x>1",
        "<inspector><x>1",
        "<scene><sceneSettings><width>640",
    };
    // Neither the root nor the cut element is ever closed, so the reader of that element is still
    // active when the input ends. The second cut breaks off in a repeated template element, after
    // a first one was read in full.
    for (const char* cut : cuts) {
        SCOPED_TRACE(cut);
        QVDocument document(false);
        EXPECT_FALSE(readXML(document, std::string("<qvml version=\"5.10\">") + cut));
        EXPECT_FALSE(document.getReadError().empty());
        EXPECT_EQ(document.getNotificationManager(), nullptr);
    }
    // What a template element gives is kept up to the break.
    QVDocument document(false);
    // The theme element was closed before the text broke off, so its value has been stored even
    // though the read as a whole fails.
    EXPECT_FALSE(readXML(document, "<qvml version=\"5.10\"><template><theme>Sky</theme><flags>1"));
    EXPECT_EQ(document.getTheme().toUTF8(), "Sky");
    // A second template element adds to the first and does not replace it: it has no theme, and
    // the theme read earlier must remain.
    QVDocument twice(false);
    ASSERT_TRUE(readXML(twice, docProject("<qvml version=\"5.10\">", "<template><theme>Sky</theme></template>"
                                                                    "<template><flags>2</flags></template>")));
    EXPECT_EQ(twice.getTheme().toUTF8(), "Sky");
    EXPECT_EQ(twice.getTemplateFlags(), 2u);
}

// The adjustment does nothing and returns false until the scene is marked as a 360 project,
// leaving the layout at 1. After that it returns true, switches to layout 2, gives viewers 0 and 1
// different camera types and marks viewer 1's camera type as loaded.
TEST_F(QVDocumentTest, ThreeSixtyProjectsGetTheirCanvasLayout)
{
    QVDocument document(false);
    EXPECT_FALSE(document.adjustCanvasStateFor360Projection());
    EXPECT_EQ(document.getCanvasState()->getLayout(), 1u);
    docSceneOf(document)->settings.is360Project = true;
    EXPECT_TRUE(document.adjustCanvasStateFor360Projection());
    EXPECT_EQ(document.getCanvasState()->getLayout(), 2u);
    EXPECT_EQ(document.getViewerState(0)->getCameraType(), 10u);
    EXPECT_EQ(document.getViewerState(1)->getCameraType(), 9u);
    EXPECT_TRUE(document.getViewerState(1)->getCameraTypeLoaded());
    EXPECT_EQ(document.getViewerState(0)->getZoomMode(), 2u);
}

TEST_F(QVDocumentTest, PreferencePostsReachOpenDocuments)
{
    QVApplication app;
    app.noUI = true;
    QVApplication* previous = theApp;
    theApp = &app;
    {
        QVDocument document(true);
        // Automatic processing has to be off, or the notice could be delivered and cleared before
        // the test asks whether it is pending.
        document.setIsProcessingNotificationsAutomatically(false);
        // Drains what creating the document left pending, so a pending 0x40 afterwards can only
        // come from the preferences' post.
        document.getNotificationManager()->processNotifications();
        _preferences.store().postNotification(0x40);
        EXPECT_TRUE(document.isNotificationPending(0x40));
    }
    theApp = previous;
}

namespace {

// An object root that counts the undo steps asked of it.
struct DocCountingRoot : QVChannelObjectRootBase {
    mutable std::vector<std::string> recorded;
    DocCountingRoot() : QVChannelObjectRootBase(QVChannelFolder_Factory::getInstance(), KWString("Root"), 500u) {}
    void addToUndo(const QVChannelBase* channel, const KWString& name) const override
    {
        recorded.push_back(channel->getName().toUTF8() + ":" + name.toUTF8());
    }
};

} // namespace

// Within a capture a channel is recorded at its first change only, since one undo step needs just
// the state before the edit. The second change of width, the channel flagged as not saved and the
// null pointer add nothing, so one entry remains. Ending the capture empties the set, so the next
// capture can record the same channel again.
TEST_F(QVDocumentTest, ACaptureRecordsEachSavedChannelOnce)
{
    QVObjCDocument window;
    QVDocument& document = *window.getDocument();
    DocCountingRoot root;
    auto* width = new QVChannelDouble(1.0, KWString("Width"), &root, 10, 0);
    auto* hidden = new QVChannelDouble(1.0, KWString("Hidden"), &root, 11, kQVChannelFlagNotSaved);
    // This call comes before any capture and must leave no trace. If it marked the channel as
    // captured, the real capture below would skip it.
    document.willModifyChannel(width, 0);
    EXPECT_TRUE(root.recorded.empty()) << "nothing is recorded outside a capture";
    document.startCaptureModifiedChannels("Undo Width");
    document.willModifyChannel(width, 0);
    document.willModifyChannel(width, 0);
    document.willModifyChannel(hidden, 0);
    document.willModifyChannel(nullptr, 0);
    EXPECT_EQ(root.recorded, (std::vector<std::string>{"Width:Undo Width"}));
    EXPECT_EQ(document.getCapturedChannels().size(), 1u);
    document.endCaptureModifiedChannels();
    EXPECT_TRUE(document.getCapturedChannels().empty());
}

// A render job that brings an object up to its frame changes channels on a
// render thread: with a main loop installed, that is no edit of the
// document: nothing is recorded in an open capture and nothing is marked
// modified for the next notification pass; the same change on the main
// thread is.
TEST_F(QVDocumentTest, AChannelChangedOnARenderThreadIsNoEditOfTheDocument)
{
    rt::ManualLoop loop;
    // Installed before the document is made and removed after the inner block has destroyed it,
    // because the loop is a local object and the global pointer must not outlive it.
    rt::MainLoop::install(&loop);
    {
        QVObjCDocument window;
        QVDocument& document = *window.getDocument();
        DocCountingRoot root;
        auto* width = new QVChannelDouble(1.0, KWString("Width"), &root, 10, 0);
        document.startCaptureModifiedChannels("Undo Width");
        std::thread render([&] { document.willModifyChannel(width, 0); });
        // Joining first means that the list and the captured set are read only after the other
        // thread has finished, so the checks do not race with it.
        render.join();
        EXPECT_TRUE(root.recorded.empty()) << "a render thread's change is not captured";
        EXPECT_TRUE(document.getCapturedChannels().empty());
        if (QVNotificationManager* manager = document.getNotificationManager()) {
            EXPECT_FALSE(manager->wasChannelModified(width));
        }
        // The same channel in the same open capture is now recorded, which shows that the thread
        // made the difference and that the render thread's call did not use up the channel's one
        // recording.
        document.willModifyChannel(width, 0);
        EXPECT_EQ(root.recorded, (std::vector<std::string>{"Width:Undo Width"})) << "the main thread's is";
        document.endCaptureModifiedChannels();
    }
    rt::MainLoop::install(nullptr);
}

namespace {

// Finds a built-in class identifier by factory name, comparing the text and not the pointers. An
// unknown name gives a default KWUUID, so a mistyped name shows up only later, when the node made
// from it is null or of the wrong type.
KWUUID docClassOf(const char* factoryName)
{
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == factoryName)
            return row.classID;
    return KWUUID();
}

/// Documents with the real scene and the built-in factories.
class QVDocumentCameraTest : public doctest::ProjectFileFixture {
protected:
    QVDocumentCameraTest() : ProjectFileFixture("plexa-document-camera") {}

    // Walks the scene with its typed iterator, which also reaches cameras nested in groups. The
    // root nodes alone would miss them.
    static std::vector<QVCamera*> cameras(QVScene& scene)
    {
        std::vector<QVCamera*> found;
        for (auto it = scene.begin_t<QVCamera>(); it != scene.end_t<QVCamera>(); ++it)
            found.push_back(*it);
        return found;
    }
};

} // namespace

// The first call adds a camera as a root node with the scene's start and duration; the second
// finds that camera and changes nothing.
TEST_F(QVDocumentCameraTest, ADefaultCameraSpansTheSceneAndComesOnlyOnce)
{
    QVDocument document(false);
    QVScene& scene = *document.getScene();
    // At 153600 ticks per second, 5120 ticks are 1/30 second, so the range starts at frame 10 and
    // lasts 90 frames. The start is not zero, so a camera that ignored it and began at 0 would be
    // caught.
    const KWTimeRange range{CMTimeMake(5120 * 10, 153600), CMTimeMake(5120 * 90, 153600)};
    scene.setTimeRange(range);
    const std::size_t roots = scene.getRootNodes().size();
    // Numbers drawn from the counter before and after the call enclose the camera's identifier. A
    // fixed identifier or one from another counter would most likely fall outside the two.
    const std::uint32_t before = QVChannelBase::nextID();

    document.addDefaultCamera();
    const std::uint32_t after = QVChannelBase::nextID();
    const std::vector<QVCamera*> made = cameras(scene);
    ASSERT_EQ(made.size(), 1u);
    QVCamera* camera = made.front();
    EXPECT_EQ(scene.getRootNodes().size(), roots + 1) << "added as a root node";
    EXPECT_EQ(camera->getParent(), nullptr);
    EXPECT_EQ(camera->getName(), QVLocalizedString("Camera Name"));
    EXPECT_EQ(camera->getName().toUTF8(), "Camera");
    EXPECT_GT(camera->getInstanceID(), before) << "numbered from the channel identifier counter";
    EXPECT_LT(camera->getInstanceID(), after);
    EXPECT_EQ(scene.getNode(camera->getInstanceID()), camera);
    EXPECT_EQ(camera->getTimeExtent().start, range.start);
    EXPECT_EQ(camera->getTimeExtent().duration, range.duration);

    document.addDefaultCamera();
    EXPECT_EQ(cameras(scene).size(), 1u) << "a scene with a camera gets none";
    EXPECT_EQ(scene.getRootNodes().size(), roots + 1);
}

// The search for an existing camera must cover the whole tree. If it looked at root nodes only, a
// project whose camera sits in a group would get a second one.
TEST_F(QVDocumentCameraTest, ACameraInsideAGroupCounts)
{
    QVDocument document(false);
    QVScene& scene = *document.getScene();
    auto* group = dynamic_cast<QVGroup*>(_app.createSceneNode(docClassOf("QVGroup_Factory"), KWString("Group"), 0));
    ASSERT_NE(group, nullptr);
    scene.addRootNode(group);
    QVSceneNode* inner = _app.createSceneNode(docClassOf("QVCamera_Factory"), KWString("Inner"), 0);
    ASSERT_NE(dynamic_cast<QVCamera*>(inner), nullptr);
    group->addDescendantAfter(inner, nullptr);
    // Counted after the group has been added, so an unchanged number means that addDefaultCamera
    // added nothing.
    const std::size_t roots = scene.getRootNodes().size();

    document.addDefaultCamera();
    EXPECT_EQ(scene.getRootNodes().size(), roots);
    ASSERT_EQ(cameras(scene).size(), 1u);
    EXPECT_EQ(cameras(scene).front(), inner);
}

TEST_F(QVDocumentTest, OpeningHandsTheHostsLoadCallbackToTheReading)
{
    // A document that notes the load callback its reading carries.
    class NotingDocument : public QVDocument {
    public:
        NotingDocument() : QVDocument(false) {}
        bool parseBegin(KWSerializerReadStream& stream) override
        {
            // The base class passes a general stream, and the callback exists on the XML stream,
            // hence the cast. If the cast fails, the address of seen is stored instead, which
            // matches neither expected value; a null there would wrongly satisfy the case that
            // expects null.
            const auto* reading = dynamic_cast<const KWXMLReadStream*>(&stream);
            seen.push_back(reading ? reading->getLoadCallback() : &seen);
            // The base parseBegin still has to run so that the document is read normally; the
            // description check below depends on it.
            return QVDocument::parseBegin(stream);
        }
        std::vector<void*> seen;
    };
    const std::string path = _folder + "/callback.plxn";
    {
        std::ofstream out(path, std::ios::binary);
        out << docProject("<qvml version=\"5.10\">", "<description>d</description>");
    }
    QVApplication* previous = theApp;
    QVApplication app(nullptr);
    theApp = &app;
    int hostCallback = 0;
    struct Case {
        void* callback;
    };
    for (const Case c : {Case{&hostCallback}, Case{nullptr}}) {
        // Set before open, because the callback has to travel from theApp to the stream while the
        // document is being opened. The address of a local int is enough, as it is only compared
        // and never called.
        app.loadCallback = c.callback;
        NotingDocument document;
        EXPECT_TRUE(document.open(KWURL(KWString(path))));
        ASSERT_EQ(document.seen.size(), 1u);
        EXPECT_EQ(document.seen[0], c.callback);
        EXPECT_EQ(document.getDescription().toUTF8(), "d");
    }
    theApp = previous;
}
