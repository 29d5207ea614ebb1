/*
 * Drives the window document class QVObjCDocument and its link to the core QVDocument through real
 * project files written under the fixture's folder. Most tests write a file, open it, change the
 * file or the document, run the loop and then look at state, notifications and alerts. The fixture
 * installs a hand-driven main loop and a document controller as process-wide objects, so queued
 * work runs only when a test advances the loop. Expectations about notifications therefore come
 * after runUntilIdle, and recorded flags are cleared between phases so that an earlier one can't
 * satisfy a later check.
 */
#include "ProjectFileFixture.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocumentInterfaceHooks.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <footloom/FLMediaManager.h>
#include <footloom/FLTestClip.h>
#include <paramlink/QVChannelBase.h>
#include <reelbase/RBPMR.h>
#include <reelbase/RBPerformanceController.h>
#include <runtime/Log.h>
#include <runtime/DocumentController.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <runtime/NotificationCenter.h>
#include <runtime/UndoManager.h>
#include <runtime/UserDefaults.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

using namespace doctest;

namespace {

// Keeps every flag word it is sent, in order. A test must remove the recorder from the document
// before it goes out of scope, since the document is handed its address.
class FlagRecorder : public QVCPPObserver {
public:
    void notify(unsigned int flags) override { words.push_back(flags); }
    // True only if a single word carries all the asked bits. After a word 0x8, saw(0x8) holds but
    // saw(0x18) doesn't, and separate words 0x8 and 0x10 don't add up to 0x18.
    bool saw(unsigned int flags) const
    {
        for (unsigned int word : words)
            if ((word & flags) == flags)
                return true;
        return false;
    }
    std::vector<unsigned int> words;
};

class QVObjCDocumentTest : public ProjectFileFixture {
protected:
    // The loop and controller are installed before a test body runs, so documents made there find
    // both. The document types are registered with the controller afterwards.
    QVObjCDocumentTest() : ProjectFileFixture("qvobjc")
    {
        rt::MainLoop::install(&_loop);
        rt::DocumentController::install(&_controller);
        QVObjCDocument::installInDocumentController(_controller);
    }
    ~QVObjCDocumentTest() override
    {
        // Hooks go first: those set by a test capture its local variables by reference, and these
        // are gone by now. Closing the documents below could otherwise call into them.
        QVObjCDocument::setInterfaceHooks({});
        _controller.closeAllDocuments();
        _controller.purgeClosedDocuments();
        rt::DocumentController::install(nullptr);
        // Work queued by the closing documents is run while the loop is still installed and both
        // members are alive.
        _loop.runUntilIdle();
        rt::MainLoop::install(nullptr);
    }

    /// A project file saved from a new document with description text.
    std::string writeProject(const std::string& relativePath, const std::string& description)
    {
        // The relative path may name folders that don't exist yet. Writing to the same path again
        // replaces the content, which the revert tests use. A failed save is reported by the
        // EXPECT, but the path is still returned.
        const std::string path = _folder + "/" + relativePath;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        QVDocument document(false);
        document.setDescription(description);
        EXPECT_TRUE(document.save(KWURL(KWString(path)), KWURL(KWString(path))));
        return path;
    }
    /// Moves the file's modification date (a change by another program).
    static void touchLater(const std::string& path, long seconds)
    {
        // UTIME_OMIT leaves the access time alone. The second entry is an absolute time in seconds
        // since 1970, not an offset: 4000000 is a day in February 1970, older than the file just
        // written. The tests thus need a date that differs, not one that is newer.
        struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }

    // The process-wide pointers refer to these two members from constructor to destructor. The
    // loop is declared first, so it is destroyed last.
    rt::ManualLoop _loop;
    rt::DocumentController _controller;
};

} // namespace

TEST(QVObjCDocumentTypes, TypeFromIdentifierAndPath)
{
    struct Case {
        const char* identifier;
        const char* path;
        QVDocumentType type;
    };
    // The folder name turns only the project and package identifiers into generators; titles,
    // transitions and effects keep their type wherever they lie. The match is case-sensitive and
    // also accepts the text at the start of a file name, as in Generators.localized.plxn. An
    // unknown identifier gives a composition, even with the extension of an effect.
    const Case cases[] = {
        {kQVProjectTypeIdentifier, "/p/a.plxn", kQVDocumentTypeComposition},
        {kQVProjectTypeIdentifier, "/Library/Generators.localized/Sky/Sky.plxn", kQVDocumentTypeGenerator},
        {kQVProjectTypeIdentifier, "/x/Generators.localized.plxn", kQVDocumentTypeGenerator},
        {kQVProjectTypeIdentifier, "/x/generators.localized/a.plxn", kQVDocumentTypeComposition},
        {kQVTitleTypeIdentifier, "/p/a.plxi", kQVDocumentTypeTitle},
        {kQVTitleTypeIdentifier, "/Generators.localized/a.plxi", kQVDocumentTypeTitle},
        {kQVTransitionTypeIdentifier, "/Generators.localized/a.plxt", kQVDocumentTypeTransition},
        {kQVEffectTypeIdentifier, "/p/a.plxe", kQVDocumentTypeEffect},
        {kQVProjectPackageTypeIdentifier, "/Generators.localized/a.plxb", kQVDocumentTypeGenerator},
        {"something.else", "/p/a.plxe", kQVDocumentTypeComposition},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QVObjCDocument::documentTypeForTypeIdentifier(c.identifier, c.path), c.type) << c.path;

    // Indexed by the numeric document type, 0 to 6. Several types share an extension, so the type
    // can't be recovered from the extension alone.
    const char* const extensions[] = {"plxn", "plxn", "plxt", "plxe", "plxi", "plxe", "plxe"};
    for (std::uint32_t type = 0; type < 7; ++type)
        EXPECT_EQ(QVObjCDocument::fileExtensionForDocumentType(type), extensions[type]) << type;
    EXPECT_EQ(QVObjCDocument::typeIdentifierForDocumentType(1), kQVProjectTypeIdentifier);
    EXPECT_EQ(QVObjCDocument::typeIdentifierForDocumentType(2), kQVTransitionTypeIdentifier);
    // 9 lies outside the types 0 to 6 and falls back to the project identifier.
    EXPECT_EQ(QVObjCDocument::typeIdentifierForDocumentType(9), kQVProjectTypeIdentifier);
    // Packages can be written but not read; OpeningSetsTypeAndMediaFolderAndReenablesUndo checks
    // that reading one is refused.
    EXPECT_TRUE(QVObjCDocument::isWritableTypeIdentifier(kQVProjectPackageTypeIdentifier));
    EXPECT_FALSE(QVObjCDocument::isReadableTypeIdentifier(kQVProjectPackageTypeIdentifier));
    EXPECT_FALSE(QVObjCDocument::localizedNameForDocumentType(5));
    EXPECT_TRUE(QVObjCDocument::localizedNameForDocumentType(4));

    rt::DocumentController controller;
    QVRegisterDocumentTypes(controller);
    // The second registration must not add duplicates: the count below stays at 5, not 10.
    QVRegisterDocumentTypes(controller);
    EXPECT_EQ(controller.documentTypes().size(), 5u);
    EXPECT_EQ(controller.typeForPath("/a/b.plxi"), kQVTitleTypeIdentifier);
    EXPECT_EQ(controller.fileExtensionsFromType(kQVDocumentPackageTypeName), std::vector<std::string>{"plxb"});
}

TEST_F(QVObjCDocumentTest, ANewProjectIsMadeByTheApplicationWithItsOwnNotificationsAndTimedWhenMeasured)
{
    for (const bool measuring : {true, false}) {
        SCOPED_TRACE(measuring ? "measuring" : "not measuring");
        // The switch source and the enabled flag are both process-wide, so each pass sets the two
        // together and puts them back at its end.
        RBPerformanceController::setSwitchSource([measuring] { return measuring; });
        const bool wasEnabled = RBPMR::isEnabled();
        RBPMR::setEnabled(measuring);
        // The capture has to exist before newDocument is called, because the timing line is logged
        // during that call.
        rt::LogCapture log;
        std::unique_ptr<QVDocument> made(theApp->newDocument());
        ASSERT_NE(made, nullptr);
        ASSERT_NE(made->getNotificationManager(), nullptr);
        EXPECT_TRUE(made->getNotificationManager()->isProcessingAutomatically());
        // Comparing with measuring checks both directions: the line must appear when measuring is
        // on and must be absent when it is off.
        EXPECT_EQ(log.contains("PMR [Plexa Effect] QVApplication::newDocument: "), measuring);
        EXPECT_EQ(log.contains(" milliseconds"), measuring);
        // The window document's project is made the same way.
        QVObjCDocument window;
        ASSERT_NE(window.getDocument()->getNotificationManager(), nullptr);
        RBPMR::setEnabled(wasEnabled);
        RBPerformanceController::setSwitchSource({});
    }
}

TEST_F(QVObjCDocumentTest, MediaFolderRule)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* file;
        const char* media; // created beside the file: "dir", "file" or none
        // Three outcomes: true for a project with its media folder, false for one without, and no
        // value when the names match but Media is a plain file.
        std::optional<bool> state;
    };
    // The file name without its last extension must equal the name of the enclosing folder.
    // Show6.v2.plxn gives Show6.v2, which is not Show6, while the folder Show7.v2 matches. The
    // name decides first: Show5 gives false although Media is a file there.
    const Case cases[] = {
        {"Show/Show.plxn", "dir", true},
        {"Show2/Other.plxn", "dir", false},
        {"Show3/Show3.plxn", nullptr, false},
        {"Show4/Show4.plxn", "file", std::nullopt},
        {"Show5/Other.plxn", "file", false},
        {"Show6/Show6.v2.plxn", "dir", false},
        {"Show7.v2/Show7.v2.plxn", "dir", true},
    };
    for (const Case& c : cases) {
        const fs::path file = fs::path(_folder) / c.file;
        fs::create_directories(file.parent_path());
        // One character is enough content, since the rule depends on names and directory entries
        // and not on a readable project.
        std::ofstream(file) << "x";
        if (c.media && std::string(c.media) == "dir")
            fs::create_directories(file.parent_path() / "Media");
        else if (c.media)
            std::ofstream(file.parent_path() / "Media") << "x";
        EXPECT_EQ(QVObjCDocument::mediaFolderStateForPath(file.string()), c.state) << c.file;
    }
}

TEST_F(QVObjCDocumentTest, OpeningSetsTypeAndMediaFolderAndReenablesUndo)
{
    struct Case {
        const char* relativePath;
        const char* identifier;
        QVDocumentType type;
        bool mediaFolder;
    };
    const Case cases[] = {
        {"Generators.localized/Sky/Sky.plxn", kQVProjectTypeIdentifier, kQVDocumentTypeGenerator, false},
        {"plain/Show.plxn", kQVProjectTypeIdentifier, kQVDocumentTypeComposition, false},
        {"Generators.localized/Sky.plxi", kQVTitleTypeIdentifier, kQVDocumentTypeTitle, false},
        {"Show/Show.plxn", kQVProjectTypeIdentifier, kQVDocumentTypeComposition, true},
    };
    // Made before the files are opened, as the media folder state is expected to be right straight
    // after opening. Of the four cases only Show/Show.plxn has both a matching folder name and a
    // Media folder.
    std::filesystem::create_directories(_folder + "/Show/Media");
    for (const Case& c : cases) {
        const std::string path = writeProject(c.relativePath, "d");
        std::string error;
        std::unique_ptr<QVObjCDocument> document = QVObjCDocument::makeWithContentsOfURL(path, c.identifier, &error);
        ASSERT_NE(document, nullptr) << error;
        EXPECT_EQ(document->getType(), c.type) << c.relativePath;
        EXPECT_EQ(document->hasMediaFolder(), c.mediaFolder) << c.relativePath;
        // A document read from disk is neither untouched, as a fresh one is, nor edited. Undo
        // registration must be on again, or later edits couldn't be undone.
        EXPECT_FALSE(document->isUntouched());
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_TRUE(document->undoManager()->isUndoRegistrationEnabled());
        EXPECT_EQ(document->getDocument()->getDescription().toUTF8(), "d");
    }

    // The file itself is a good project, so the refusal below comes from the package identifier
    // alone.
    const std::string path = writeProject("pkg.plxn", "d");
    QVObjCDocument document;
    std::string error;
    EXPECT_FALSE(document.readFromURL(path, kQVProjectPackageTypeIdentifier, &error)) << "packages are not read";
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(document.undoManager()->isUndoRegistrationEnabled());
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read. The XML stops inside a tag, so parsing fails, and undo must be on
    // again on this path too.
    std::ofstream(_folder + "/broken.plxn") << "<?xml version=\"1.0\"?><scene";
    EXPECT_FALSE(document.readFromURL(_folder + "/broken.plxn", kQVProjectTypeIdentifier, &error));
    EXPECT_TRUE(document.undoManager()->isUndoRegistrationEnabled());
}

TEST_F(QVObjCDocumentTest, ControllerOpensProjectsAsWindowDocuments)
{
    const std::string path = writeProject("Generators.localized/G/G.plxn", "generator");
    std::string error;
    // No type identifier is passed: the controller finds it from the extension, and the folder
    // then makes the project a generator. The result is a plain pointer, and the fixture's
    // destructor closes the document through the controller.
    rt::Document* opened = _controller.openDocumentWithContentsOfURL(path, true, &error);
    ASSERT_NE(opened, nullptr) << error;
    auto* document = dynamic_cast<QVObjCDocument*>(opened);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->getType(), kQVDocumentTypeGenerator);
    EXPECT_EQ(document->fileType(), kQVProjectTypeIdentifier);
    EXPECT_EQ(document->getDocument()->getDescription().toUTF8(), "generator");
    EXPECT_EQ(theApp->currentDocument, document->getDocument());
}

TEST_F(QVObjCDocumentTest, RevertNotifications)
{
    const std::string path = writeProject("r.plxn", "saved");
    std::string error;
    std::unique_ptr<QVObjCDocument> document =
        QVObjCDocument::makeWithContentsOfURL(path, kQVProjectTypeIdentifier, &error);
    ASSERT_NE(document, nullptr) << error;
    FlagRecorder recorder;
    document->getDocument()->addCPPObserver(&recorder, 0);
    // Whatever opening the document queued is delivered and dropped here, so the first case counts
    // only its own notifications.
    _loop.runUntilIdle();
    recorder.words.clear();

    struct Case {
        bool viaMenu;
        bool fileReadable;
        bool reverted;
        bool posted;
    };
    // A successful revert posts 0x80000 on both routes. A failed one posts it only when it came
    // through revertDocumentToSaved; revertToContentsOfURL fails without it.
    const Case cases[] = {
        {true, true, true, true},
        {false, true, true, true},
        {true, false, false, true},
        {false, false, false, false},
    };
    for (const Case& c : cases) {
        // Each pass starts from an edited description and a change count of 1, so the checks can
        // tell replaced content ("saved", 0) from kept content ("edited", 1).
        document->getDocument()->setDescription("edited");
        document->updateChangeCount(rt::Document::Change::done);
        if (!c.fileReadable)
            std::ofstream(path, std::ios::trunc) << "<?xml version=\"1.0\"?><notAProject";
        else
            writeProject("r.plxn", "saved");
        const bool reverted = c.viaMenu ? document->revertDocumentToSaved()
                                        : document->revertToContentsOfURL(path, kQVProjectTypeIdentifier, &error);
        _loop.runUntilIdle();
        EXPECT_EQ(reverted, c.reverted) << c.viaMenu << c.fileReadable;
        EXPECT_EQ(recorder.saw(0x80000), c.posted) << c.viaMenu << c.fileReadable;
        EXPECT_EQ(document->getDocument()->getDescription().toUTF8(), c.reverted ? "saved" : "edited");
        EXPECT_EQ(document->changeCount(), c.reverted ? 0 : 1);
        recorder.words.clear();
        // A failed revert leaves the count at 1. Without this reset the fourth case, which follows
        // a failed one, would reach 2 instead of the expected 1.
        document->updateChangeCount(rt::Document::Change::cleared);
    }
    document->getDocument()->removeCPPObserver(&recorder);
}

TEST_F(QVObjCDocumentTest, FailedRevertKeepsTheProjectWhereASuccessReplacesIt)
{
    const std::string path = writeProject("k.plxn", "on disk");
    std::string error;
    std::unique_ptr<QVObjCDocument> document =
        QVObjCDocument::makeWithContentsOfURL(path, kQVProjectTypeIdentifier, &error);
    ASSERT_NE(document, nullptr) << error;
    QVDocument* core = document->getDocument();
    FlagRecorder recorder;
    core->addCPPObserver(&recorder, 0);
    core->setDescription("my edits");
    // Two changes, so that the later check for 2 shows the count was kept as it was and not merely
    // left nonzero.
    document->updateChangeCount(rt::Document::Change::done);
    document->updateChangeCount(rt::Document::Change::done);
    QVScene* scene = core->getScene();
    ASSERT_NE(scene, nullptr);

    // A file that breaks off after the scene began: reading it into this
    // project would have left a half-read scene behind.
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::size_t sceneAt = text.find("<scene");
    ASSERT_NE(sceneAt, std::string::npos) << text;
    // Keeps everything before the scene and half of the rest. With the scene at 100 in a text of
    // 1100 characters, 100 + 1000 / 2 = 600 are written, so the file ends after the scene has
    // begun.
    std::ofstream(path, std::ios::trunc | std::ios::binary) << text.substr(0, sceneAt + (text.size() - sceneAt) / 2);
    EXPECT_FALSE(document->revertToContentsOfURL(path, kQVProjectTypeIdentifier, &error));
    EXPECT_FALSE(error.empty());
    // The pointers are compared, not just the content: a failed revert must leave the very same
    // core document and scene in place.
    EXPECT_EQ(document->getDocument(), core);
    EXPECT_EQ(core->getScene(), scene) << "the project keeps its scene";
    EXPECT_EQ(core->getDescription().toUTF8(), "my edits");
    EXPECT_EQ(document->changeCount(), 2);
    EXPECT_TRUE(document->undoManager()->isUndoRegistrationEnabled());

    writeProject("k.plxn", "on disk again");
    EXPECT_TRUE(document->revertToContentsOfURL(path, kQVProjectTypeIdentifier, &error)) << error;
    EXPECT_EQ(document->getDocument(), core) << "the core document object stays";
    // Only the presence of a scene is checked, because a successful revert may put a new one in;
    // pointers to the old scene shouldn't be used after it.
    EXPECT_NE(core->getScene(), nullptr);
    EXPECT_EQ(core->getDescription().toUTF8(), "on disk again");
    EXPECT_EQ(document->changeCount(), 0);
    _loop.runUntilIdle();
    EXPECT_TRUE(recorder.saw(0x80000)) << "observers registered before the revert hear of it";
    EXPECT_TRUE(core->hasCPPObserver(&recorder));
    core->removeCPPObserver(&recorder);
}

TEST_F(QVObjCDocumentTest, ExternalChangeIsKeptOrReverted)
{
    const std::string path = writeProject("e.plxn", "first");
    std::string error;
    std::unique_ptr<QVObjCDocument> document =
        QVObjCDocument::makeWithContentsOfURL(path, kQVProjectTypeIdentifier, &error);
    ASSERT_NE(document, nullptr) << error;
    rt::NotificationCenter& center = rt::NotificationCenter::defaultCenter();
    // Mimics the user leaving the application and coming back. The clock is moved by 0.1 before
    // the loop is drained, so that work scheduled with a short delay also falls due.
    const auto activate = [&] {
        center.post(kQVApplicationDidResignActiveNotification);
        center.post(kQVApplicationDidBecomeActiveNotification);
        _loop.advance(0.1);
        _loop.runUntilIdle();
    };

    // Unchanged on disk: nothing happens.
    activate();
    EXPECT_TRUE(_interaction.alerts().empty());

    // Changed on disk, no unsaved edits: reverted without asking.
    writeProject("e.plxn", "second");
    // Sets a date that surely differs from the recorded one, as two writes in quick succession
    // might carry the same time stamp.
    touchLater(path, 4000000);
    activate();
    EXPECT_TRUE(_interaction.alerts().empty());
    EXPECT_EQ(document->getDocument()->getDescription().toUTF8(), "second");

    // With unsaved edits: the sheet asks; keeping adopts the new date.
    document->getDocument()->setDescription("mine");
    document->updateChangeCount(rt::Document::Change::done);
    writeProject("e.plxn", "third");
    touchLater(path, 5000000);
    // The answer is queued first because the alert is raised and answered inside activate. The
    // first button keeps the edits.
    _interaction.queueAnswer(rt::kAlertFirstButton);
    activate();
    ASSERT_EQ(_interaction.alerts().size(), 1u);
    EXPECT_EQ(_interaction.alerts()[0].buttons.size(), 2u);
    EXPECT_EQ(document->getDocument()->getDescription().toUTF8(), "mine");
    activate();
    EXPECT_EQ(_interaction.alerts().size(), 1u) << "not asked again for the same change";

    // Asked again for a new change; the second button reverts.
    touchLater(path, 6000000);
    // Only the date has changed since the last question; the file still holds "third". The second
    // button therefore brings in that text and drops "mine" along with the edited state.
    _interaction.queueAnswer(rt::kAlertSecondButton);
    activate();
    EXPECT_EQ(_interaction.alerts().size(), 2u);
    EXPECT_EQ(document->getDocument()->getDescription().toUTF8(), "third");
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST_F(QVObjCDocumentTest, NewDocumentsAndChangeCounts)
{
    std::unique_ptr<QVObjCDocument> document = QVObjCDocument::makeNew();
    EXPECT_TRUE(document->isUntouched());
    EXPECT_EQ(document->saveTemplateMethod(), 1u);
    EXPECT_EQ(theApp->currentDocument, document->getDocument());
    ASSERT_NE(document->getDocument()->getScene(), nullptr);
    EXPECT_NE(document->getDocument()->getScene()->getActiveLayer(), nullptr) << "a new project has a layer";
    document->updateChangeCount(rt::Document::Change::done);
    EXPECT_FALSE(document->isUntouched());
    EXPECT_TRUE(document->touchedSinceLastAutosave());
    // The second argument decides the media folder: 1 turns it on and 0 turns it off, although the
    // first argument is true both times.
    document->setSaveTemplateRan(true, 1);
    EXPECT_TRUE(document->hasMediaFolder());
    document->setSaveTemplateRan(true, 0);
    EXPECT_FALSE(document->hasMediaFolder());

    std::unique_ptr<QVObjCDocument> copy = QVObjCDocument::makeCopyOf(*document->getDocument());
    EXPECT_NE(copy->getDocument(), document->getDocument());
    EXPECT_EQ(theApp->currentDocument, copy->getDocument());
    // Destroying the copy clears the current document instead of handing it back to the first one,
    // which is still alive.
    copy.reset();
    EXPECT_EQ(theApp->currentDocument, nullptr);
}

TEST_F(QVObjCDocumentTest, ClosingRemembersTheFileAndTheLastClearsTheCaches)
{
    int cacheClears = 0;
    QVDocumentInterfaceHooks hooks;
    // Captures the counter by reference, so the hooks must not outlive this test; the fixture's
    // destructor resets them.
    hooks.clearCaches = [&] { ++cacheClears; };
    QVObjCDocument::setInterfaceHooks(hooks);
    const std::string one = writeProject("one.plxn", "1");
    const std::string two = writeProject("two.plxn", "2");
    std::string error;
    rt::Document* first = _controller.openDocumentWithContentsOfURL(one, false, &error);
    rt::Document* second = _controller.openDocumentWithContentsOfURL(two, false, &error);
    ASSERT_TRUE(first && second) << error;

    first->close();
    _loop.runUntilIdle();
    EXPECT_EQ(cacheClears, 0) << "one of two closed";
    // Each close overwrites the preference, so at the end it names the file closed last. It is
    // stored as a file URL, not as a path.
    EXPECT_EQ(_preferences.store().userDefaults().stringForKey(kQVDocumentOpenLastKey).value_or(""), "file://" + one);

    // The document must still be listed right after this call, as it is closed only when the loop
    // runs.
    dynamic_cast<QVObjCDocument*>(second)->closeAfterDelay();
    EXPECT_EQ(_controller.documents().size(), 1u) << "closed on the next pass";
    _loop.runUntilIdle();
    EXPECT_TRUE(_controller.documents().empty());
    EXPECT_EQ(cacheClears, 1);
    EXPECT_EQ(_preferences.store().userDefaults().stringForKey(kQVDocumentOpenLastKey).value_or(""), "file://" + two);
}

TEST(QVObjCDocumentURLs, FileURLStringsRoundTrip)
{
    // Covers characters that need care in a URL: a space, #, a literal %, the UTF-8 bytes of é,
    // and the bare root. Left unescaped, the % in 100%.plxn would be read back as the start of a
    // malformed escape.
    const std::string paths[] = {"/a/b.plxn", "/Movies/My Show #2/100%.plxn", "/t/\xC3\xA9t\xC3\xA9.plxn", "/"};
    for (const std::string& path : paths) {
        const std::string url = QVObjCDocument::fileURLStringForPath(path);
        // Searching from position 0 only makes this a prefix test. The third slash is the start of
        // the absolute path after an empty host.
        EXPECT_EQ(url.rfind("file:///", 0), 0u) << url;
        EXPECT_EQ(url.find(' '), std::string::npos) << url;
        EXPECT_EQ(QVObjCDocument::pathForFileURLString(url), path) << url;
    }
    struct Case {
        const char* url;
        const char* path;
    };
    // The host may be absent or localhost, and escapes accept hex digits in either case. Dots are
    // decoded but not resolved, so /a/.. stays as it is. No path comes back for another scheme or
    // host, a missing path, a cut or non-hex escape, an encoded zero byte, or a plain path without
    // a scheme.
    const Case cases[] = {
        {"file://localhost/a%20b", "/a b"}, {"file:///a/%2e%2E", "/a/.."}, {"http://x/a", ""},
        {"file://host/a", ""},             {"file://", ""},                {"file:///a%2", ""},
        {"file:///a%zz", ""},              {"file:///a%00b", ""},          {"/plain/path", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QVObjCDocument::pathForFileURLString(c.url), c.path) << c.url;
}

// Uses no fixture, because it needs to control when a main loop is installed and also to run
// without one.
TEST(QVObjCDocumentNotifications, FilesystemChangedIsPostedOnceWhenIdle)
{
    int posts = 0;
    rt::NotificationCenter& center = rt::NotificationCenter::defaultCenter();
    const auto token = center.addObserver(kQVFilesystemChangedNotification, nullptr,
                                          [&](const rt::Notification&) { ++posts; });
    {
        rt::ManualLoop loop;
        rt::MainLoop::install(&loop);
        QVObjCDocument::postFilesystemChangedWhenIdle();
        QVObjCDocument::postFilesystemChangedWhenIdle();
        // Gives the loop one ordinary piece of work, so the next pass isn't idle and the
        // notification has to wait.
        loop.post([] {});
        loop.runOnePass();
        EXPECT_EQ(posts, 0) << "not while the loop has work";
        loop.runUntilIdle();
        EXPECT_EQ(posts, 1) << "two waiting posts coalesce";
        // Uninstalled inside the block, before the local loop is destroyed, so that the
        // process-wide pointer doesn't dangle.
        rt::MainLoop::install(nullptr);
    }
    QVObjCDocument::postFilesystemChangedWhenIdle();
    EXPECT_EQ(posts, 2) << "at once without a main loop";
    // The observer captures the local counter by reference and the default center outlives this
    // test, so it has to be removed here.
    center.removeObserver(token);
}

TEST_F(QVObjCDocumentTest, ChangedMediaIsReopenedAndMissingMediaReported)
{
    const KWUUID footageClass{0x0D38AC82u, 0xF69B11D6u, 0xB2920003u, 0x93670732u};
    const std::string mediaPath = _folder + "/shot.png";
    // The content isn't a real image. The clip registered for this URL below supplies the media,
    // and the file matters only for its existence and date.
    std::ofstream(mediaPath) << "x";
    const KWURL url{KWString(mediaPath)};
    auto firstClip = std::make_shared<FLTestClip>(url);
    firstClip->setVideo(64, 32, 1);
    FLMediaManager::getInstance().registerClip(url, firstClip);

    std::unique_ptr<QVObjCDocument> document = QVObjCDocument::makeNew();
    QVScene* scene = document->getDocument()->getScene();
    auto* footage = dynamic_cast<QVFootage*>(_app.createSceneNode(footageClass, "shot", QVChannelBase::nextID()));
    ASSERT_NE(footage, nullptr);
    ASSERT_EQ(footage->openURL(url), 0);
    scene->addNode(footage, "", 0, false, nullptr);
    int adjusted = 0;
    int cancels = 0;
    QVDocumentInterfaceHooks hooks;
    hooks.adjustFootageDependents = [&](QVFootage&) { ++adjusted; };
    hooks.cancelMediaQueueJobs = [&] { ++cancels; };
    QVObjCDocument::setInterfaceHooks(hooks);
    FlagRecorder recorder;
    document->getDocument()->addCPPObserver(&recorder, 0);

    document->reloadChangedMedia(); // first sight: the date is recorded
    _loop.runUntilIdle();
    EXPECT_FALSE(recorder.saw(0x18));
    document->reloadChangedMedia();
    _loop.runUntilIdle();
    EXPECT_FALSE(recorder.saw(0x18)) << "unchanged media is left alone";
    EXPECT_EQ(footage->getClip(), firstClip);

    // Registering under the same URL makes this the clip that the next open finds. The footage
    // holds on to the first clip until it is reloaded.
    auto secondClip = std::make_shared<FLTestClip>(url);
    secondClip->setVideo(128, 64, 1);
    FLMediaManager::getInstance().registerClip(url, secondClip);
    // Without a different date the reload would treat the media as unchanged and leave the first
    // clip in place, as the second reload above did.
    touchLater(mediaPath, 3000000);
    document->reloadChangedMedia();
    _loop.runUntilIdle();
    EXPECT_TRUE(recorder.saw(0x18));
    EXPECT_EQ(footage->getClip(), secondClip) << "reopened through the media manager";
    EXPECT_EQ(adjusted, 1);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(footage->getModificationDate(), 3000000) << "the footage records its file's new date";
    EXPECT_FALSE(footage->getIsFileMissing());

    // Needed because the 0x18 word from the reload would otherwise make both checks below see old
    // flags.
    recorder.words.clear();
    std::filesystem::remove(mediaPath);
    document->reloadChangedMedia();
    _loop.runUntilIdle();
    // Missing media is reported with 0x8 alone, whereas reopened media carries 0x8 and 0x10
    // together. That is why the second check can rule out a reopen.
    EXPECT_TRUE(recorder.saw(0x8));
    EXPECT_FALSE(recorder.saw(0x18));
    EXPECT_TRUE(footage->getIsFileMissing()) << "the footage itself learns that its file is gone";
    EXPECT_EQ(footage->getMissingFileURL(), KWString(mediaPath));
    EXPECT_EQ(footage->getClip(), secondClip) << "a missing file is not reopened";
    EXPECT_EQ(adjusted, 1);

    // The file comes back: the footage's mark is cleared and its media reopened.
    recorder.words.clear();
    std::ofstream(mediaPath) << "y";
    // The date differs from the 3000000 recorded before the file vanished. The adjust hook then
    // runs a second time, as it does once for each reopening and not for the missing file.
    touchLater(mediaPath, 3500000);
    document->reloadChangedMedia();
    _loop.runUntilIdle();
    EXPECT_TRUE(recorder.saw(0x18));
    EXPECT_FALSE(footage->getIsFileMissing());
    EXPECT_EQ(footage->getModificationDate(), 3500000);
    EXPECT_EQ(adjusted, 2);
    document->getDocument()->removeCPPObserver(&recorder);
    // The media manager is shared by the whole process, so the clip would stay registered for this
    // URL after the test.
    FLMediaManager::getInstance().unregisterClip(url);
}
