/*
 * Drives the document controller against a scratch folder: reopening and recent lists, new
 * projects from pending settings or imported media, autosave copies and their restoring, and batch
 * runs over template folders. The fixture installs a manual loop and a scripted interaction, so
 * panel and choice answers are queued before the call that asks for them. Preferences are the
 * shared state: tests write them through the store, and the controller's static methods read and
 * write the lists without an instance. Hooks set on classes outlive a test, so the tests that set
 * them put them back at their end.
 */
#include <Talvex/Document/QVAutosaveVault.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/Document/QVDocumentImportHooks.h>
#include <Talvex/Document/QVDocumentController.h>
#include <Talvex/Document/QVNewDocumentSettings.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include "DocumentTestSupport.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>

#include <footloom/FLClip.h>
#include <paramlink/QVFactories.h>

#include <runtime/Interaction.h>
#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string dataFile(const char* name)
{
    return std::string(PLEXA_TEST_DATA_DIR "/Document/").append(name);
}

// A file that can't be opened gives an empty string and no error, so two missing files would
// compare as equal.
std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The application's controller over a scratch folder, with the engine's
/// factories, a scripted interaction and a manual loop.
class DocumentControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so the string must be writable and holds
        // the real folder name afterwards.
        std::string pattern = (fs::temp_directory_path() / "qvdoccontroller-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        _scratch = pattern;
        // Set before any document exists, so that autosave copies land in the scratch folder and
        // go away with it.
        _preferences.store().setAutosaveVaultPath(KWString(_scratch + "/Projects"));
        rt::MainLoop::install(&_loop);
        rt::Interaction::install(&_interaction);
        // An application that already exists is used as it is; otherwise one without UI is made
        // for this test. TearDown puts the old pointer back in both cases, so theApp never points
        // to a destroyed _app.
        _previousApp = theApp;
        if (!theApp) {
            _app = std::make_unique<QVApplication>(nullptr);
            _app->noUI = true;
            _app->factories = &QVFactories::getInstance();
            registerBuiltInFactories(*_app->factories);
            theApp = _app.get();
        }
        // Made last, when preferences, loop, interaction and application are all in place.
        _controller = std::make_unique<QVDocumentController>();
    }
    void TearDown() override
    {
        // Documents close first, while the application, the interaction and the loop are still
        // there for them. The rest is then taken down from the controller outwards.
        _controller->closeAllDocuments();
        _controller->purgeClosedDocuments();
        _controller.reset();
        theApp = _previousApp;
        _app.reset();
        rt::Interaction::install(nullptr);
        rt::MainLoop::install(nullptr);
        std::error_code error;
        // The form with an error code doesn't throw, so a leftover file can't turn a passed test
        // into a failure.
        fs::remove_all(_scratch, error);
    }
    /// A copy of the test project at NAME in the scratch folder.
    std::string project(const std::string& name)
    {
        const std::string path = _scratch + "/" + name;
        // NAME may hold folders and any extension: the template tests use it for .plxe and .plxi
        // files, which all get the same contents.
        fs::create_directories(fs::path(path).parent_path());
        fs::copy_file(dataFile("scene.plxn"), path, fs::copy_options::overwrite_existing);
        return path;
    }
    rt::UserDefaults& defaults() { return _preferences.store().userDefaults(); }

    // Members are destroyed in reverse order, so the preferences outlive everything declared below
    // them.
    doctest::ScratchPreferences _preferences;
    rt::ManualLoop _loop;
    rt::ScriptedInteraction _interaction;
    std::unique_ptr<QVApplication> _app;
    QVApplication* _previousApp = nullptr;
    std::unique_ptr<QVDocumentController> _controller;
    std::string _scratch;
};

TEST_F(DocumentControllerTest, FileURLStrings)
{
    // Covers a space, a percent sign and a letter outside ASCII. The slashes stay, the percent
    // sign becomes %25 so that it can't be read as an escape, and é becomes its two UTF-8 bytes,
    // C3 and A9.
    const std::string path = "/a b/c%d/é.plxn";
    EXPECT_EQ(QVDocumentController::fileURLString(path), "file:///a%20b/c%25d/%C3%A9.plxn");
    EXPECT_EQ(QVDocumentController::pathFromURLString(QVDocumentController::fileURLString(path)), path);
    EXPECT_EQ(QVDocumentController::pathFromURLString("/plain/path.plxn"), "/plain/path.plxn");
    // An empty result is the sign of failure. The rows are an empty string, relative paths with
    // and without the scheme, an escape cut short, an escape that isn't hexadecimal, and a scheme
    // other than file.
    for (const char* bad : {"", "relative.plxn", "file://relative", "file:///bad%2", "file:///x%zz", "http://x/y"})
        EXPECT_EQ(QVDocumentController::pathFromURLString(bad), "") << bad;
}

TEST_F(DocumentControllerTest, ReopeningFollowsTheListThenTheLastClosedProject)
{
    const std::string a = project("A.plxn");
    const std::string b = project("B.plxn");
    const std::string gone = _scratch + "/Gone.plxn";
    const std::string urlA = QVDocumentController::fileURLString(a);
    const std::string urlB = QVDocumentController::fileURLString(b);
    const std::string urlGone = QVDocumentController::fileURLString(gone);

    // The last closed project counts only when the list is empty. In the second row Gone.plxn
    // doesn't exist, so only A opens and B, though it is the last one, stays closed. In the third
    // an entry that is no URL is skipped without stopping the ones after it.
    const struct {
        std::vector<std::string> atExit;
        std::string last;
        std::vector<std::string> opened;
    } cases[] = {
        {{}, urlB, {urlB}},
        {{urlGone, urlA}, urlB, {urlA}},
        {{"not a url", urlA, urlB}, "", {urlA, urlB}},
        {{}, "", {}},
    };
    for (const auto& c : cases) {
        rt::PropertyList::Array list;
        for (const std::string& url : c.atExit)
            list.emplace_back(url);
        defaults().setObject(QVDocumentController::kDocumentsOpenAtExitKey, rt::PropertyList(list));
        // Both keys are written or removed in every round, so no value of an earlier case can
        // decide this one.
        if (c.last.empty())
            defaults().removeObject(QVDocumentController::kDocumentOpenLastKey);
        else
            defaults().setString(QVDocumentController::kDocumentOpenLastKey, c.last);
        EXPECT_EQ(_controller->openPreviouslyOpenDocuments(), c.opened);
        EXPECT_EQ(_controller->documents().size(), c.opened.size());
        // The next round counts the open documents, so it has to start with none.
        _controller->closeAllDocuments();
        _controller->purgeClosedDocuments();
    }
}

TEST_F(DocumentControllerTest, OpenDocumentsAreRememberedInOrder)
{
    const std::string a = project("A.plxn");
    const std::string b = project("sub dir/B.plxn");
    std::string error;
    ASSERT_NE(_controller->openDocumentWithContentsOfURL(b, false, &error), nullptr) << error;
    ASSERT_NE(_controller->openUntitledDocumentAndDisplay(false, &error), nullptr) << error;
    ASSERT_NE(_controller->openDocumentWithContentsOfURL(a, false, &error), nullptr) << error;
    _controller->savePathsOfOpenDocuments();
    // B was opened before A, so the result shows the order of opening and not of names. The
    // untitled document between them has no file and leaves no entry.
    EXPECT_EQ(QVDocumentController::previouslyOpenDocumentsOrLastOpenDocument(),
              (std::vector<std::string>{QVDocumentController::fileURLString(b),
                                        QVDocumentController::fileURLString(a)}));
}

TEST_F(DocumentControllerTest, RecentProjectsAreTheOpenedAndClosedOnesNewestFirstOnceEachAtMostTen)
{
    // The exact lists compared below need an empty start.
    QVDocumentController::clearRecentDocuments();
    const std::string a = project("A.plxn");
    const std::string b = project("sub dir/B.plxn");
    const std::string url = QVDocumentController::fileURLString(a);
    std::string error;
    rt::Document* opened = _controller->openDocumentWithContentsOfURL(b, false, &error);
    ASSERT_NE(opened, nullptr) << error;
    ASSERT_NE(_controller->openUntitledDocumentAndDisplay(false, &error), nullptr) << error; // no file: not listed
    ASSERT_NE(_controller->openDocumentWithContentsOfURL(a, false, &error), nullptr) << error;
    EXPECT_EQ(QVDocumentController::recentDocumentURLs(),
              (std::vector<std::string>{url, QVDocumentController::fileURLString(b)}));
    // Closing B makes it the newest again, listed once.
    opened->close();
    EXPECT_EQ(QVDocumentController::recentDocumentURLs(),
              (std::vector<std::string>{QVDocumentController::fileURLString(b), url}));

    // Twelve new entries on top of A and B make fourteen. The ten newest stay, P11 down to P2, and
    // P1, P0, A and B drop out. None of the P files exists: noting an entry doesn't need the file.
    for (int i = 0; i < 12; ++i)
        QVDocumentController::noteNewRecentDocumentURL(_scratch + "/P" + std::to_string(i) + ".plxn");
    const std::vector<std::string> recent = QVDocumentController::recentDocumentURLs();
    ASSERT_EQ(recent.size(), QVDocumentController::kMaximumRecentDocumentCount);
    EXPECT_EQ(recent.front(), QVDocumentController::fileURLString(_scratch + "/P11.plxn"));
    EXPECT_EQ(recent.back(), QVDocumentController::fileURLString(_scratch + "/P2.plxn"));
    QVDocumentController::clearRecentDocuments();
    EXPECT_TRUE(QVDocumentController::recentDocumentURLs().empty());
}

TEST_F(DocumentControllerTest, TheNextUntitledDocumentTakesThePendingSettings)
{
    using rt::PropertyList;
    // The dictionary is kept by the controller until the next untitled document made with pending
    // settings takes it.
    _controller->setDictionaryForPendingDocument({
        {kNewDocumentCreateBlankDocument, PropertyList(true)},
        {kNewDocumentPresetTag, PropertyList(kNewDocumentCustomPresetIdentifier)},
        {kNewDocumentWidth, PropertyList(std::int64_t(1280))},
        {kNewDocumentHeight, PropertyList(std::int64_t(720))},
        {kNewDocumentFieldOrder, PropertyList(std::int64_t(1))},
        {kNewDocumentPAR, PropertyList(1.5)},
        {kNewDocumentFrameRate, PropertyList(29.97)},
        {kNewDocumentIsNTSC, PropertyList(true)},
        {kNewDocumentDuration, PropertyList(std::int64_t(240))},
        {kNewDocumentType, PropertyList(std::int64_t(4))},
        {kNewDocument360ProjectMode, PropertyList(std::int64_t(1))},
    });
    std::string error;
    QVObjCDocument* made = _controller->openUntitledDocumentWithPendingSettings(false, &error);
    ASSERT_TRUE(made && made->getDocument()) << error;
    QVScene* scene = made->getDocument()->getScene();
    ASSERT_NE(scene, nullptr);
    const QVSceneSettings& settings = scene->getSettings();
    EXPECT_EQ(settings.width, 1280);
    EXPECT_EQ(settings.height, 720);
    EXPECT_EQ(settings.fieldRenderingMode, 1);
    EXPECT_DOUBLE_EQ(scene->getPixelAspectRatio(), 1.5);
    // The tolerance is tight enough to tell 29.97 from 30000/1001, which is about 0.00003 more:
    // the rate shown is the one entered, even with the NTSC flag set.
    EXPECT_NEAR(settings.getDisplayFrameRate(), 29.97, 1e-6);
    EXPECT_EQ(settings.duration, 240u);
    EXPECT_EQ(settings.get360ProjectMode(), 1);
    EXPECT_EQ(made->getDocument()->getDocumentType(), kQVDocumentTypeTitle);
    EXPECT_FALSE(_controller->dictionaryForPendingDocument().has_value()); // used up

    // Out-of-range values leave the settings as they are; the next one is plain.
    _controller->setDictionaryForPendingDocument({{kNewDocumentWidth, PropertyList(std::int64_t(0))},
                                                  {kNewDocumentFrameRate, PropertyList(-25.0)},
                                                  {kNewDocumentType, PropertyList(std::int64_t(1))}});
    // A width of 0 and a rate of -25 are each passed over on their own. The type in the same
    // dictionary still applies, so one bad value doesn't discard the others.
    QVObjCDocument* second = _controller->openUntitledDocumentWithPendingSettings(false, &error);
    ASSERT_TRUE(second && second->getDocument()) << error;
    EXPECT_GT(second->getDocument()->getScene()->getSettings().width, 0);
    EXPECT_GT(second->getDocument()->getScene()->getSettings().getDisplayFrameRate(), 0);
    EXPECT_EQ(second->getDocument()->getDocumentType(), kQVDocumentTypeEffect);
    // No dictionary is pending any more, so this document gets the plain type, and nothing of the
    // two before it carries over.
    QVObjCDocument* third = _controller->openUntitledDocumentWithPendingSettings(false, &error);
    ASSERT_TRUE(third && third->getDocument());
    EXPECT_EQ(third->getDocument()->getDocumentType(), kQVDocumentTypeComposition);
}

TEST_F(DocumentControllerTest, ImportAsProjectTakesTheFormatOfTheMediaItIsMadeFrom)
{
    const std::string media = std::string(PLEXA_TEST_DATA_DIR "/../../samples/media/");
    struct Case {
        const char* file;
        std::int32_t width;
        std::int32_t height;
        bool movie; // a movie also brings its rate
    };
    // The movie decides size and rate. The still decides only the size, so its project just needs
    // some positive rate.
    for (const Case& c : {Case{"count24.mov", 256, 64, true}, Case{"frame.png", 192, 108, false}}) {
        SCOPED_TRACE(c.file);
        // The scripted interaction answers the open panel with this path, so it must be queued
        // before importAsDocument runs.
        _interaction.queueOpenPanelPaths({media + c.file});
        std::string error;
        QVObjCDocument* made = _controller->importAsDocument(false, &error);
        ASSERT_TRUE(made && made->getDocument()) << error;
        EXPECT_TRUE(error.empty()) << error;
        const QVSceneSettings& settings = made->getDocument()->getScene()->getSettings();
        EXPECT_EQ(settings.width, c.width);
        EXPECT_EQ(settings.height, c.height);
        if (c.movie)
            EXPECT_NEAR(settings.getDisplayFrameRate(), 24.0, 1e-9);
        else
            EXPECT_GT(settings.getDisplayFrameRate(), 0.0);
    }
    // A file that gives no picture leaves the new project's format alone.
    const std::string text = _scratch + "/notes.txt";
    std::ofstream(text) << "no picture";
    _interaction.queueOpenPanelPaths({text});
    std::string error;
    QVObjCDocument* made = _controller->importAsDocument(false, &error);
    ASSERT_TRUE(made && made->getDocument());
    // More than 256 is wider than either medium imported above, so the size can't be one left over
    // from them.
    EXPECT_GT(made->getDocument()->getScene()->getSettings().width, 256);
    // A project and an error come back together here. A non-empty error therefore doesn't mean
    // that the result is null.
    EXPECT_FALSE(error.empty());
}

// What the media panel of the window answers for one import as a project.
QVImportOpenPanelResult gPanelAnswer;
// Ignores what the panel was asked and returns a copy of the answer the test has set, so the
// answer must be filled in before each import.
QVImportOpenPanelResult answerFromPanel(const QVImportOpenPanel&) { return gPanelAnswer; }

TEST_F(DocumentControllerTest, ImportAsProjectTakesTheMediaPanelsSettingsForAStillOnly)
{
    const std::string media = std::string(PLEXA_TEST_DATA_DIR "/../../samples/media/");
    // The hooks are static and shared by all documents. Starting from a copy changes just the
    // panel and leaves the other hooks working.
    const QVDocumentImportHooks saved = QVDocument::getImportHooks();
    QVDocumentImportHooks hooks = saved;
    hooks.runImportAsDocumentPanel = &answerFromPanel;
    QVDocument::setImportHooks(hooks);
    const std::map<std::string, double> settings = {{kNewDocumentFrameRate, 25.0},
                                                    {kNewDocumentPAR, 2.0},
                                                    {kNewDocumentIsNTSC, 0.0},
                                                    {kNewDocumentFieldOrder, 1.0}};
    struct Case {
        const char* what;
        const char* file;
        // Whether the panel's sequence switch is on. The last two cases import the same frame and
        // differ only here: 8 frames under a pattern name against 1 frame under its own name.
        bool sequenceSearch;
        double rate, aspect;
        // Not compared when negative.
        std::int32_t fields; // -1: the movie's own
        std::string footage; // the file (or a sequence's pattern) of the footage made
        std::uint64_t frames; // of its clip
    };
    const Case cases[] = {
        {"a still takes the panel's rate, aspect and fields", "frame.png", false, 25.0, 2.0, 1, "frame.png", 1},
        {"a movie keeps its own", "count24.mov", false, 24.0, 1.0, -1, "count24.mov", 48},
        {"a sequence frame with the switch on brings the sequence", "count_0002.png", true, 25.0, 2.0, 1,
         "count_[0001-0008].png", 8},
        {"a sequence frame with the switch off brings itself", "count_0002.png", false, 25.0, 2.0, 1,
         "count_0002.png", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for every case, so that paths and settings of the one before can't leak in.
        gPanelAnswer = {};
        gPanelAnswer.ok = true;
        gPanelAnswer.paths = {media + c.file};
        gPanelAnswer.doSequenceSearch = c.sequenceSearch;
        // For the movie the panel brings no settings, so the rate of 24 and the aspect of 1 have
        // to come from elsewhere than the panel.
        gPanelAnswer.documentSettings = std::string(c.file).ends_with(".mov") ? std::map<std::string, double>{} : settings;
        std::string error;
        QVObjCDocument* made = _controller->importAsDocument(false, &error);
        ASSERT_TRUE(made && made->getDocument()) << error;
        EXPECT_TRUE(error.empty()) << error;
        QVScene& scene = *made->getDocument()->getScene();
        const QVSceneSettings& values = scene.getSettings();
        EXPECT_NEAR(values.getDisplayFrameRate(), c.rate, 1e-9);
        EXPECT_NEAR(scene.getPixelAspectRatio(), c.aspect, 1e-9);
        if (c.fields >= 0) {
            EXPECT_EQ(values.fieldRenderingMode, c.fields);
        }
        // With the switch on a frame brings its whole sequence.
        std::vector<std::pair<std::string, std::uint64_t>> footage;
        // Collects name and frame count of all footage in the scene, with 0 frames where there is
        // no clip. Comparing the whole list also catches a second footage object made by mistake.
        for (auto it = scene.begin_t<QVFootage>(); it != scene.end_t<QVFootage>(); ++it)
            footage.emplace_back((*it)->getURL().getFilename().toUTF8(),
                                 (*it)->getClip() ? (*it)->getClip()->getFrameCount() : 0);
        EXPECT_EQ(footage, (std::vector<std::pair<std::string, std::uint64_t>>{{c.footage, c.frames}}));
    }
    // Cancelled: no project.
    gPanelAnswer = {};
    // An answer with its default values, without ok set, stands for a cancelled panel and must
    // give null.
    std::string error;
    EXPECT_EQ(_controller->importAsDocument(false, &error), nullptr);
    QVDocument::setImportHooks(saved);
}

TEST_F(DocumentControllerTest, TheAutosaveSettingsWriteACopyOfEveryChangedDocument)
{
    const std::string a = project("A.plxn");
    std::string error;
    auto* opened = dynamic_cast<QVObjCDocument*>(_controller->openDocumentWithContentsOfURL(a, false, &error));
    auto* untitled = dynamic_cast<QVObjCDocument*>(_controller->openUntitledDocumentAndDisplay(false, &error));
    ASSERT_TRUE(opened && untitled) << error;
    // Both documents are marked as changed, as the copies are meant for changed documents, with or
    // without a file of their own.
    opened->updateChangeCount(rt::Document::Change::done);
    untitled->updateChangeCount(rt::Document::Change::done);

    // Changing the interval is the preference store's signal.
    _preferences.store().setAutosaveInterval(10);
    // The loop isn't run in between: the copies must be on disk by the time the setter returns.
    const std::string vault = QVAutosaveVault::vaultPath();
    // A saved project gets a vault folder named after its file without the extension, an untitled
    // one a folder with its autosave name. One copy in each shows that the change of interval
    // wrote once.
    EXPECT_EQ(QVAutosaveVault::getDatedContentsOf(vault + "/A", false).size(), 1u);
    EXPECT_EQ(QVAutosaveVault::getDatedContentsOf(vault + "/" + untitled->getAutosaveUntitledName(), false).size(),
              1u);
    // The last-save dates were reset with the copies.
    EXPECT_EQ(opened->getLastSaveDate(), _loop.now());
}

TEST_F(DocumentControllerTest, RestoringPicksACopyNewestFirstAndOpensItInPlace)
{
    const std::string a = project("A.plxn");
    std::string error;
    auto* document = dynamic_cast<QVObjCDocument*>(_controller->openDocumentWithContentsOfURL(a, false, &error));
    ASSERT_NE(document, nullptr) << error;
    const std::string folder = QVAutosaveVault::vaultPath() + "/A";
    fs::create_directories(folder);
    // The time is part of the name, here a quarter of an hour apart. They are created oldest
    // first, while the list shown to the user must begin with the newest.
    const char* names[] = {"A_2026-03-07_0900.plxn", "A_2026-03-07_0915.plxn", "A_2026-03-07_0930.plxn"};
    for (const char* name : names)
        fs::copy_file(dataFile("scene.plxn"), folder + "/" + name);
    // The copies were put there without the document, so any history it already holds is released
    // before it has to list them.
    document->releaseAutosaveHistory();

    // Cancelled: nothing opens.
    _interaction.queueChoice(std::nullopt);
    // An empty choice means the user cancelled: the call returns false, but the list was still
    // shown and can be examined.
    EXPECT_FALSE(document->restoreDocumentFromAutosave());
    ASSERT_EQ(_interaction.choicesShown().size(), 1u);
    const rt::Choice& shown = _interaction.choicesShown().front();
    ASSERT_EQ(shown.items.size(), 3u);
    // The 0930 in the file name has to appear as 09:30. Checking the first and the last item is
    // enough to fix the direction of the order.
    EXPECT_NE(shown.items[0].find("09:30"), std::string::npos) << shown.items[0];
    EXPECT_NE(shown.items[2].find("09:00"), std::string::npos) << shown.items[2];
    EXPECT_EQ(_controller->documents().size(), 1u);

    // The second newest: a new document on A's file, changed, of A's type.
    _interaction.queueChoice(1);
    // Set on the open document only, not in any file, so the restored document can have this type
    // only by taking it over from this one.
    document->setType(kQVDocumentTypeTitle);
    ASSERT_TRUE(document->restoreDocumentFromAutosave());
    ASSERT_EQ(_controller->documents().size(), 2u);
    // A newly opened document is added at the end of the controller's list; the original stays
    // open in front of it.
    auto* restored = dynamic_cast<QVObjCDocument*>(_controller->documents().back());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->fileURL(), a);
    EXPECT_EQ(restored->getType(), kQVDocumentTypeTitle);
    EXPECT_TRUE(restored->isDocumentEdited());
    // The date is that of A's file and not of the copy the contents came from, in keeping with the
    // file URL, which is A's as well.
    EXPECT_EQ(restored->fileModificationDate(), rt::Document::modificationDateOfFile(a));
}

TEST_F(DocumentControllerTest, BatchResaveWalksTheTreeAndSkipsSvnFolders)
{
    const std::string root = _scratch + "/Templates";
    const std::string kept = project("Templates/Effects/Glow.plxe");
    // Has .svn in its file name but not as a folder, so it must still be opened. Together with
    // Glow.plxe it makes the 2 opened below.
    const std::string named = project("Templates/Titles/Old.svn.plxi");
    const std::string hidden = project("Templates/.svn/text-base/Hidden.plxn");
    const std::string ignored = _scratch + "/Templates/notes.txt";
    std::ofstream(ignored) << "not a template";
    // Has a template's extension but no readable contents, so it counts as failed and must not
    // stop the run. The text file counts nowhere.
    std::ofstream(_scratch + "/Templates/Broken.plxt") << "<damaged";

    const std::string before = bytesOf(kept);
    // Set to false so that the check after the run can tell whether the run left the user's choice
    // changed.
    _preferences.store().setShouldSuppressOlderVersionWarning(false);

    const QVDocumentController::BatchResult previewsOnly = _controller->generateTemplatePreviewsInDirectory(root, 0);
    EXPECT_EQ(previewsOnly.opened, 2);
    EXPECT_EQ(previewsOnly.failed, 1);
    EXPECT_EQ(previewsOnly.resaved, 0);
    // Option 0 must not write: the template keeps its exact bytes.
    EXPECT_EQ(bytesOf(kept), before);
    EXPECT_TRUE(_controller->documents().empty());
    EXPECT_FALSE(_preferences.store().getShouldSuppressOlderVersionWarning());

    const QVDocumentController::BatchResult resave = _controller->generateTemplatePreviewsInDirectory(root, 1);
    EXPECT_EQ(resave.opened, 2);
    EXPECT_EQ(resave.resaved, 2);
    // The file below the .svn folder is still the same as its source even after the run that
    // resaves.
    EXPECT_EQ(bytesOf(hidden), bytesOf(dataFile("scene.plxn")));
    EXPECT_TRUE(_controller->documents().empty());
    (void)named;
}

TEST_F(DocumentControllerTest, BatchRunsRemakePreviewsForEveryOptionButOne)
{
    const std::string root = _scratch + "/Templates";
    const std::string glow = project("Templates/Effects/Glow.plxe");
    const std::string title = project("Templates/Titles/Big.plxi");
    std::vector<std::string> previewed;
    // The hook is static and holds a reference to previewed, so it has to be removed before the
    // test ends.
    QVDocumentController::setTemplatePreviewHook([&](QVObjCDocument& document, const std::string& path) {
        EXPECT_EQ(document.fileURL(), path) << "the open template itself";
        previewed.push_back(path);
    });
    struct Case {
        long option;
        bool previews;
        int resaved;
    };
    // Option 0 makes previews only, option 1 resaves only, and option 2 does both.
    for (const Case c : {Case{0, true, 0}, Case{1, false, 2}, Case{2, true, 2}}) {
        SCOPED_TRACE(c.option);
        previewed.clear();
        const QVDocumentController::BatchResult run = _controller->generateTemplatePreviewsInDirectory(root, c.option);
        EXPECT_EQ(run.opened, 2);
        EXPECT_EQ(run.resaved, c.resaved);
        // The order in which a folder walk finds files isn't fixed. After sorting,
        // Effects/Glow.plxe comes before Titles/Big.plxi, as in the expected list.
        std::sort(previewed.begin(), previewed.end());
        const std::vector<std::string> expected = c.previews ? std::vector<std::string>{glow, title}
                                                             : std::vector<std::string>{};
        EXPECT_EQ(previewed, expected);
    }
    QVDocumentController::setTemplatePreviewHook({});
}

} // namespace
