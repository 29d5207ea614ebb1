/*
 * Drives a document's saves from the request to the bytes on disk: in place, through the save
 * panel, through the template sheet and by the direct write calls. A test queues the user's
 * answers first, starts the save, and then reads the recorded panels and alerts, what the delegate
 * was told, and the files. Queueing has to come first because the delegate has already been called
 * when the save returns. Recorded alerts and panels pile up during a test, so loops note the count
 * beforehand and look at what was added. Hooks, preferences and the save manager are shared by
 * documents, so what one round sets can reach the next.
 */
#include "SavingTestSupport.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Document/QVDocumentInterfaceHooks.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>

#include <runtime/DocumentController.h>
#include <runtime/FileSystem.h>
#include <runtime/FileTags.h>
#include <runtime/NotificationCenter.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using savetest::contents;
using savetest::modeOf;
using savetest::SavingTest;

// Looks texts up by the same keys as the saving code, so the expectations follow the string table
// instead of fixed wording, and converts them to the UTF-8 strings that the recorded alerts and
// panels hold.
std::string savingText(const char* key)
{
    return QVLocalizedString(key).toUTF8();
}

/// What a save flow told its delegate.
struct SaveDelegate {
    // Counted as well as recorded, since a save that reported twice would otherwise look like one
    // that reported once. The other two fields keep the latest report.
    int calls = 0;
    bool didSave = false;
    void* context = nullptr;

    // The callback points back at this object, so the delegate must outlive the save. A local one
    // is enough in these tests because the report comes before the saving call returns.
    rt::DidSaveCallback callback()
    {
        return [this](rt::Document&, bool saved, void* given) {
            ++calls;
            didSave = saved;
            context = given;
        };
    }
};

// Only its address matters: it is handed in as the context and must come back as the same pointer.
int gSavingContext = 0;

/// The preference has no setter of its own (the interface does not offer it).
void skipPreviews(bool skip)
{
    // This writes to the shared user defaults, so a test that turns it on has to turn it off
    // again.
    QVPreferenceManager::Instance()->userDefaults().setBool("QVPreferenceManager::TemplatesSkipPreviews", skip);
}

class QVObjCDocumentSavingTest : public SavingTest {
protected:
    void SetUp() override
    {
        SavingTest::SetUp();
        rt::DocumentController::install(&controller);
        QVRegisterDocumentTypes(controller);
        rt::DocumentController::Hooks hooks;
        // Records the answers given to a pending termination, so a test can tell a refusal from no
        // answer.
        hooks.replyToApplicationShouldTerminate = [this](bool terminate) { terminationReplies.push_back(terminate); };
        controller.setHooks(hooks);
        // The hooks are static and several tests install ones that refer to their own local
        // variables, hence the clearing here and in TearDown.
        QVObjCDocument::setSavingHooks({});
        document = std::make_unique<QVObjCDocument>();
    }
    void TearDown() override
    {
        // The document goes while the controller is still installed, and the controller is
        // uninstalled before this fixture, which owns it, is destroyed.
        document.reset();
        QVObjCDocument::setSavingHooks({});
        rt::DocumentController::install(nullptr);
        SavingTest::TearDown();
    }

    /// The document saved once as a project at file.
    void saveAt(const std::string& file)
    {
        // The file type is set and the URL given directly, so no panel takes part. The ASSERT
        // lines end this helper alone: a test that calls it runs on after a failure here.
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        SaveDelegate first;
        document->setFileType(kQVProjectTypeIdentifier);
        document->saveToURL(file, kQVProjectTypeIdentifier, rt::SaveOperation::saveAs, first.callback(), nullptr);
        ASSERT_TRUE(first.didSave) << document->lastError();
        ASSERT_EQ(document->fileURL(), file);
    }

    // The older version is recognised by this text in the display version. Setting it makes a
    // freshly saved document look like one read from an older file, and a completed save in place
    // replaces it.
    void markOlder() { document->getDocument()->setDisplayVersion(KWString(QVDocument::kOlderVersionText)); }
    KWString marker() const { return document->getDocument()->getDisplayVersion(); }

    // An accepted panel with the given file. The accepted flag is set even when the file is empty,
    // which is how NoChosenFileIsReported differs from a cancelled panel.
    rt::SavePanelResult choose(const std::string& file, std::uint32_t method, bool includeUnused = true)
    {
        rt::SavePanelResult result;
        result.ok = true;
        result.path = file;
        result.collectMethod = method;
        result.includeUnused = includeUnused;
        return result;
    }

    rt::DocumentController controller;
    std::vector<bool> terminationReplies;
    std::unique_ptr<QVObjCDocument> document;
};

TEST_F(QVObjCDocumentSavingTest, OlderProjectAsksAndFollowsEachButton)
{
    const std::string file = path("D/old.plxn");
    // The answer given to the alert, whether the delegate hears of a completed save, and whether a
    // save panel follows.
    struct Case {
        int answer;
        bool saved;
        bool panelShown;
    };
    // Saving a duplicate counts as not saved here because its panel is cancelled below, not
    // because of the button.
    const Case cases[] = {
        {QVObjCDocument::kOlderVersionSaveAsDuplicate, false, true},
        {QVObjCDocument::kOlderVersionSaveOriginal, true, false},
        {QVObjCDocument::kOlderVersionCancel, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // A new document and a rewritten file for each button, since saving the original removes
        // the marker.
        document = std::make_unique<QVObjCDocument>();
        saveAt(file);
        // Kept to prove that the rounds without a save leave the file's bytes alone.
        const std::string before = contents(file);
        markOlder();
        const std::size_t alerts = interaction.alerts().size();
        const std::size_t panels = interaction.savePanels().size();
        interaction.queueAnswer(c.answer);
        if (c.panelShown)
            interaction.queueSavePanelCancel();
        SaveDelegate delegate;
        document->saveDocumentWithDelegate(delegate.callback(), &gSavingContext);

        // An ASSERT, since the next line indexes the alert that this one shows to exist.
        ASSERT_EQ(interaction.alerts().size(), alerts + 1);
        const rt::Alert& alert = interaction.alerts()[alerts];
        EXPECT_EQ(alert.message, savingText("Document file version older Message"));
        EXPECT_EQ(alert.buttons, (std::vector<std::string>{savingText("Button label Save as Duplicate"),
                                                           savingText("Button label Save Original"),
                                                           savingText("Button label Cancel")}));
        EXPECT_EQ(delegate.calls, 1);
        EXPECT_EQ(delegate.didSave, c.saved);
        EXPECT_EQ(delegate.context, &gSavingContext);
        EXPECT_EQ(interaction.savePanels().size(), panels + (c.panelShown ? 1 : 0));
        if (c.panelShown) {
            // The duplicate's name beside the original; the marker is back.
            const rt::SavePanel& panel = interaction.savePanels().back();
            // The suggested name is the file's name without its extension, followed by the suffix:
            // old.plxn gives "old", a space and the suffix.
            EXPECT_EQ(panel.nameFieldValue, "old " + savingText("File Copy Suffix"));
            EXPECT_EQ(panel.directory, path("D"));
            EXPECT_EQ(marker(), KWString(QVDocument::kOlderVersionText));
        }
        if (c.saved)
            EXPECT_NE(marker(), KWString(QVDocument::kOlderVersionText));
        else
            EXPECT_EQ(contents(file), before);
    }
}

TEST_F(QVObjCDocumentSavingTest, SuppressedOlderVersionWarningSavesInPlace)
{
    const std::string file = path("D/old.plxn");
    saveAt(file);
    markOlder();
    // With the warning suppressed the save must act like the Save Original button: same file,
    // marker replaced, no question.
    QVPreferenceManager::Instance()->setShouldSuppressOlderVersionWarning(true);
    SaveDelegate delegate;
    document->saveDocumentWithDelegate(delegate.callback(), nullptr);
    EXPECT_TRUE(interaction.alerts().empty());
    EXPECT_TRUE(interaction.savePanels().empty());
    EXPECT_EQ(delegate.calls, 1);
    EXPECT_TRUE(delegate.didSave);
    EXPECT_EQ(document->fileURL(), file);
    EXPECT_NE(marker(), KWString(QVDocument::kOlderVersionText));
}

TEST_F(QVObjCDocumentSavingTest, WithoutAFileProjectsGoToThePanelAndTemplatesToTheSheet)
{
    // One delegate serves the whole test, so its count runs on: 1 after the cancelled panel, 2
    // after the template without a sheet.
    SaveDelegate delegate;
    interaction.queueSavePanelCancel();
    document->saveDocumentWithDelegate(delegate.callback(), nullptr);
    EXPECT_EQ(interaction.savePanels().size(), 1u);
    EXPECT_FALSE(delegate.didSave);

    // A template without a sheet cannot be saved; with one, its result counts.
    document->setType(kQVDocumentTypeTitle);
    // With no hook installed the delegate is still told, with false, and the template does not
    // fall back to the save panel.
    document->saveDocumentWithDelegate(delegate.callback(), nullptr);
    EXPECT_EQ(delegate.calls, 2);
    EXPECT_FALSE(delegate.didSave);
    for (const int result : {1, 0}) {
        // The hook refers to a counter that lives for one round, so a new hook is installed before
        // each save. Result 1 means saved and 0 means not.
        QVObjCDocument::SavingHooks hooks;
        int sheets = 0;
        hooks.runSaveAsTemplateSheet = [&sheets, result](QVObjCDocument&, std::function<void(int)> completion) {
            ++sheets;
            completion(result);
        };
        QVObjCDocument::setSavingHooks(hooks);
        document->saveDocumentWithDelegate(delegate.callback(), &gSavingContext);
        EXPECT_EQ(sheets, 1);
        EXPECT_EQ(delegate.didSave, result == 1);
        EXPECT_EQ(delegate.context, &gSavingContext);
        // Whatever the sheet answers, the shared save manager must be pointing at this document.
        EXPECT_EQ(QVSaveManager::sharedInstance().doc(), document.get());
    }
    // Still the single panel from the start of the test: no template opened another.
    EXPECT_EQ(interaction.savePanels().size(), 1u);
}

TEST_F(QVObjCDocumentSavingTest, CancellingThePanelWhileTerminatingRefusesTheTermination)
{
    // The delegate hears false in both rounds. The termination is answered in the second alone,
    // because an unasked reply would be wrong when nothing is waiting to quit.
    for (const bool terminating : {false, true}) {
        controller.setTerminating(terminating);
        interaction.queueSavePanelCancel();
        SaveDelegate delegate;
        document->runModalSavePanelForSaveOperation(rt::SaveOperation::saveAs, delegate.callback(), nullptr);
        EXPECT_EQ(delegate.calls, 1);
        EXPECT_FALSE(delegate.didSave);
    }
    // A list with one element, false, and not an empty list: exactly one reply was sent, and it
    // refused.
    EXPECT_EQ(terminationReplies, std::vector<bool>{false});
}

TEST_F(QVObjCDocumentSavingTest, NoChosenFileIsReported)
{
    // The panel is accepted but names no file. Unlike a cancel, which is silent, this must show an
    // alert.
    interaction.queueSavePanelResult(choose("", kQVCollectNone));
    SaveDelegate delegate;
    document->runModalSavePanelForSaveOperation(rt::SaveOperation::saveAs, delegate.callback(), nullptr);
    EXPECT_FALSE(delegate.didSave);
    ASSERT_EQ(interaction.alerts().size(), 1u);
    EXPECT_EQ(interaction.alerts()[0].informativeText, savingText("Unable to save file"));
}

TEST_F(QVObjCDocumentSavingTest, PanelOffersTheTypesOfTheDocumentsType)
{
    struct Case {
        std::string fileType;
        std::vector<std::string> allowed;
    };
    // A package may also be saved as a plain project, but a plain project is not offered the
    // package type. Titles, effects and transitions offer just their own type. Without a file type
    // the list holds file extensions instead of type identifiers.
    const std::vector<Case> cases = {
        {kQVProjectTypeIdentifier, {kQVProjectTypeIdentifier}},
        {kQVProjectPackageTypeIdentifier, {kQVProjectTypeIdentifier, kQVProjectPackageTypeIdentifier}},
        {kQVTitleTypeIdentifier, {kQVTitleTypeIdentifier}},
        {kQVEffectTypeIdentifier, {kQVEffectTypeIdentifier}},
        {kQVTransitionTypeIdentifier, {kQVTransitionTypeIdentifier}},
        {"", {kQVProjectExtension, kQVProjectPackageExtension}},
    };
    for (const Case& c : cases) {
        document->setFileType(c.fileType);
        EXPECT_EQ(document->savePanelAllowedFileTypes(), c.allowed) << c.fileType;
    }
}

TEST_F(QVObjCDocumentSavingTest, SaveAsCollectsIntoAFolderNamedAfterTheProject)
{
    addFootage(*document, still("source/a.png"), true);
    std::filesystem::create_directories(path("D"));
    // The chosen D/N.plxn names the folder as well as the file: the project goes to D/N/N.plxn and
    // its footage to D/N/Media/a.png, with nothing left at the chosen path.
    interaction.queueSavePanelResult(choose(path("D/N.plxn"), kQVCollectIntoFolder));
    SaveDelegate delegate;
    document->runModalSavePanelForSaveOperation(rt::SaveOperation::saveAs, delegate.callback(), nullptr);

    EXPECT_TRUE(delegate.didSave) << document->lastError();
    EXPECT_TRUE(rt::FileSystem::exists(path("D/N/N.plxn")));
    EXPECT_TRUE(rt::FileSystem::exists(path("D/N/Media/a.png")));
    EXPECT_FALSE(rt::FileSystem::exists(path("D/N.plxn")));
    EXPECT_EQ(document->fileURL(), path("D/N/N.plxn"));
    EXPECT_TRUE(document->hasMediaFolder());
    EXPECT_TRUE(document->savePanelRan());
    EXPECT_EQ(document->saveMethod(), kQVCollectIntoFolder);
    // Copying the image is not enough. The written project has to name the copy, or it would still
    // depend on the source folder.
    EXPECT_NE(contents(path("D/N/N.plxn")).find(path("D/N/Media/a.png")), std::string::npos);
    EXPECT_TRUE(interaction.alerts().empty());

    // The next save in place asks nothing: every medium lies in "Media".
    SaveDelegate again;
    document->saveDocumentWithDelegate(again.callback(), nullptr);
    EXPECT_TRUE(again.didSave);
    EXPECT_TRUE(interaction.alerts().empty());
}

TEST_F(QVObjCDocumentSavingTest, AnExistingProjectFolderIsReplacedOnlyWhenConfirmed)
{
    addFootage(*document, still("source/a.png"), true);
    // The folder that collecting D/N.plxn would use is already there, so the save has to ask
    // first.
    std::filesystem::create_directories(path("D/N"));
    // Cancel is tried before Replace. The other way round, the project left by the replacement
    // would break the check that a refusal writes nothing.
    for (const int answer : {rt::kAlertSecondButton, rt::kAlertFirstButton}) {
        SCOPED_TRACE(answer);
        const std::size_t alerts = interaction.alerts().size();
        interaction.queueSavePanelResult(choose(path("D/N.plxn"), kQVCollectIntoFolder));
        interaction.queueAnswer(answer);
        SaveDelegate delegate;
        document->runModalSavePanelForSaveOperation(rt::SaveOperation::saveAs, delegate.callback(), nullptr);
        ASSERT_EQ(interaction.alerts().size(), alerts + 1);
        const rt::Alert& question = interaction.alerts()[alerts];
        // The question names the folder, "N", and not the chosen file.
        EXPECT_EQ(question.informativeText,
                  QVSaveManager::localizedFormat("Collect Overwrite Existing Directory", {"N"}));
        EXPECT_EQ(question.buttons, (std::vector<std::string>{savingText("Collect Overwrite Existing File Replace"),
                                                              savingText("Collect Overwrite Existing File Cancel")}));
        const bool replaced = answer == rt::kAlertFirstButton;
        // A refusal counts as a save that did not happen, and the existing folder gains neither
        // project nor media.
        EXPECT_EQ(delegate.didSave, replaced);
        EXPECT_EQ(rt::FileSystem::exists(path("D/N/N.plxn")), replaced);
        EXPECT_EQ(rt::FileSystem::exists(path("D/N/Media/a.png")), replaced);
    }
}

TEST_F(QVObjCDocumentSavingTest, MediaAsLargeAsTheFreeSpaceAreRefused)
{
    addFootage(*document, still("source/a.png"), true);
    std::filesystem::create_directories(path("D"));
    // The free space is exactly the size of the one image, which is the edge of the check: equal
    // is already too little, so the media must be smaller than what is free.
    freeBytes = std::filesystem::file_size(path("source/a.png"));
    document->setSavePanelRan(true, kQVCollectIntoFolder);
    interaction.queueSavePanelResult(choose(path("D/N.plxn"), kQVCollectIntoFolder));
    SaveDelegate delegate;
    document->runModalSavePanelForSaveOperation(rt::SaveOperation::saveAs, delegate.callback(), nullptr);
    // The refusal is reported once in each way: one beep, one alert and one call of the delegate.
    EXPECT_EQ(delegate.calls, 1);
    EXPECT_FALSE(delegate.didSave);
    EXPECT_EQ(interaction.beepCount(), 1);
    ASSERT_EQ(interaction.alerts().size(), 1u);
    EXPECT_EQ(interaction.alerts()[0].message, savingText("Collect Not enough space title"));
    EXPECT_EQ(interaction.alerts()[0].informativeText, savingText("Collect Not enough space info"));
    // The space is checked before anything is made, so no half-filled folder remains and the
    // document stays untitled.
    EXPECT_FALSE(rt::FileSystem::exists(path("D/N")));
    EXPECT_TRUE(document->fileURL().empty());
}

TEST_F(QVObjCDocumentSavingTest, SaveCopiesOutsideMediaIntoTheMediaFolderWhenAsked)
{
    // The first button copies the media, the second leaves them where they are.
    for (const int answer : {rt::kAlertSecondButton, rt::kAlertFirstButton}) {
        SCOPED_TRACE(answer);
        document = std::make_unique<QVObjCDocument>();
        // The earlier round's files are removed, and an empty Media folder is made for the new
        // document.
        std::filesystem::remove_all(path("P"));
        std::filesystem::create_directories(path("P/Media"));
        // This image lies in "source", outside P/Media, which is what the save has to ask about.
        addFootage(*document, still("source/far.png"), true);
        // The first save happens before the alerts are counted, so the question checked below
        // belongs to the second one.
        saveAt(path("P/P.plxn"));
        document->setHasMediaFolder(true);
        const std::size_t alerts = interaction.alerts().size();
        interaction.queueAnswer(answer);
        interaction.queueCheckBoxState(true);
        SaveDelegate delegate;
        document->saveDocumentWithDelegate(delegate.callback(), nullptr);
        ASSERT_EQ(interaction.alerts().size(), alerts + 1);
        const rt::Alert& question = interaction.alerts()[alerts];
        EXPECT_EQ(question.message, savingText("Copy Media Message"));
        EXPECT_EQ(question.checkBoxTitle, savingText("Include Media Checkbox"));
        EXPECT_TRUE(question.checkBoxChecked); // the panel never ran
        // Declining the copy does not cancel the save; the project is written with the image's old
        // path.
        EXPECT_TRUE(delegate.didSave);
        const bool copied = answer == rt::kAlertFirstButton;
        EXPECT_EQ(rt::FileSystem::exists(path("P/Media/far.png")), copied);
        // Agreeing to copy also marks the panel as having run, although no panel was shown.
        EXPECT_EQ(document->savePanelRan(), copied);
        // The project names the copy exactly when the copy was made. The search result is turned
        // into a bool so one line covers both answers.
        EXPECT_EQ(contents(path("P/P.plxn")).find(path("P/Media/far.png")) != std::string::npos, copied);
    }
}

TEST_F(QVObjCDocumentSavingTest, PackagesAreWrittenOnlyBySafeSaves)
{
    std::filesystem::create_directories(path("D"));
    std::string error;
    // A direct write of a package fails with an error text and leaves nothing behind. The URL
    // being saved to must be empty again after a failure too.
    EXPECT_FALSE(document->writeToURL(path("D/a.plxb"), kQVProjectPackageTypeIdentifier, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(rt::FileSystem::exists(path("D/a.plxb")));
    EXPECT_TRUE(document->savingToURL().empty());

    // The same package type succeeds through the safe save, which also records where it wrote.
    EXPECT_TRUE(document->writeSafelyToURL(path("D/b.plxb"), kQVProjectPackageTypeIdentifier,
                                           rt::SaveOperation::saveAs, &error))
        << error;
    EXPECT_TRUE(rt::FileSystem::exists(path("D/b.plxb")));
    EXPECT_EQ(document->lastSafeSavePath(), path("D/b.plxb"));
    EXPECT_TRUE(document->savingToURL().empty());

    // A plain project does not need the safe save. The line after it shows that the safe save
    // still refuses a type the document cannot write.
    EXPECT_TRUE(document->writeToURL(path("D/c.plxn"), kQVProjectTypeIdentifier, &error)) << error;
    EXPECT_FALSE(document->writeSafelyToURL(path("D/d.txt"), "public.plain-savingText", rt::SaveOperation::saveAs, &error));
    EXPECT_FALSE(rt::FileSystem::exists(path("D/d.txt")));
}

TEST_F(QVObjCDocumentSavingTest, PreviewsAreRegeneratedAfterOrdinarySavesOnly)
{
    std::vector<std::string> regenerated;
    QVObjCDocument::SavingHooks hooks;
    hooks.regeneratePreviews = [&regenerated](QVObjCDocument&, const std::string& file) {
        regenerated.push_back(file);
    };
    QVObjCDocument::setSavingHooks(hooks);
    const std::string file = path("T/title.plxn");
    // Gives the document its file, so the saves in the table are made in place without a panel.
    // The list is emptied afterwards so it starts clean.
    saveAt(file);
    regenerated.clear();

    // The preview is the file to put beside the project, or null for none. The two functions bring
    // about a state before the save and undo it afterwards, because one document serves the whole
    // table.
    struct Case {
        const char* name;
        const char* preview;
        std::function<void(QVObjCDocument&)> before;
        std::function<void(QVObjCDocument&)> after;
        bool expected;
    };
    const auto none = [](QVObjCDocument&) {};
    // Two things are needed for previews: one already lies beside the project, small or large, and
    // nothing suppresses it. The last three cases have the file, so their state alone explains the
    // missing call.
    const Case cases[] = {
        {"png beside", "T/title.png", none, none, true},
        {"large png beside", "T/title.large.png", none, none, true},
        {"no preview", nullptr, none, none, false},
        {"autosaving", "T/title.png", [](QVObjCDocument& d) { d.setIsAutosaving(true); },
         [](QVObjCDocument& d) { d.setIsAutosaving(false); }, false},
        {"encoding application", "T/title.png", [](QVObjCDocument& d) { d.getDocument()->modalExportBegin(); },
         [](QVObjCDocument& d) { d.getDocument()->modalExportEnd(); }, false},
        {"previews skipped", "T/title.png",
         [](QVObjCDocument&) { skipPreviews(true); }, [](QVObjCDocument&) { skipPreviews(false); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both spellings are removed, or the preview of an earlier case would decide the next one.
        std::filesystem::remove(path("T/title.png"));
        std::filesystem::remove(path("T/title.large.png"));
        if (c.preview)
            still(c.preview);
        c.before(*document);
        SaveDelegate delegate;
        document->saveDocumentWithDelegate(delegate.callback(), nullptr);
        // The state may be undone here because the save has finished by the time it returns.
        c.after(*document);
        EXPECT_TRUE(delegate.didSave);
        // Comparing whole lists checks the number of calls and the file handed over at once.
        EXPECT_EQ(regenerated, c.expected ? std::vector<std::string>{file} : std::vector<std::string>{});
        regenerated.clear();
    }
    // A simple save writes like an autosave: no previews.
    still("T/title.png");
    // Saves a copy elsewhere, with no delegate and no context. The autosaving state it uses must
    // be off again when it returns.
    document->simpleSaveToURL(path("T/other.plxn"), kQVProjectTypeIdentifier, rt::SaveOperation::saveTo, nullptr,
                              nullptr);
    EXPECT_TRUE(rt::FileSystem::exists(path("T/other.plxn")));
    EXPECT_FALSE(document->isAutosaving());
    // Now the copy has a preview beside it as well, so the second simple save would regenerate if
    // it counted as an ordinary one.
    std::filesystem::copy_file(path("T/title.png"), path("T/other.png"));
    document->simpleSaveToURL(path("T/other.plxn"), kQVProjectTypeIdentifier, rt::SaveOperation::saveTo, nullptr,
                              nullptr);
    EXPECT_TRUE(regenerated.empty());
}

TEST_F(QVObjCDocumentSavingTest, AFailedWriteKeepsTheOldFileAndItsMode)
{
    const std::string file = path("D/keep.plxn");
    saveAt(file);
    ::chmod(file.c_str(), 0640);
    const std::string before = contents(file);
    // The long description makes the new file bigger than the old one, so a limit of half the old
    // size stops the write partway.
    document->getDocument()->setDescription(KWString(std::string(4096, 'x')));
    SaveDelegate delegate;
    {
        // The limit lasts to the end of this block, so the save further down runs without it.
        savetest::FileSizeLimit limit(before.size() / 2);
        document->saveDocumentWithDelegate(delegate.callback(), nullptr);
    }
    EXPECT_EQ(delegate.calls, 1);
    EXPECT_FALSE(delegate.didSave);
    EXPECT_EQ(contents(file), before);
    EXPECT_EQ(modeOf(file), 0640u);
    // The folder still holds one entry, the project itself, so the failed write left no temporary
    // file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("D")), std::filesystem::directory_iterator()),
              1);

    // The same save without the limit replaces the file and keeps its mode.
    document->saveDocumentWithDelegate(delegate.callback(), nullptr);
    EXPECT_TRUE(delegate.didSave);
    EXPECT_NE(contents(file), before);
    // The mode comes from the replaced file: it was set to 0640 above and must survive the new
    // contents.
    EXPECT_EQ(modeOf(file), 0640u);
}

TEST_F(QVObjCDocumentSavingTest, TagsOfThePanelBecomeTheFilesTags)
{
    std::filesystem::create_directories(path("D"));
    rt::SavePanelResult result = choose(path("D/tagged.plxn"), kQVCollectNone);
    // Tags typed into the panel are not part of the project's text. They are read back from the
    // file itself below.
    result.tagNames = {"Client A", "draft"};
    interaction.queueSavePanelResult(result);
    SaveDelegate delegate;
    document->runModalSavePanelForSaveOperation(rt::SaveOperation::saveAs, delegate.callback(), nullptr);
    ASSERT_TRUE(delegate.didSave);
    EXPECT_EQ(rt::FileTags::read(path("D/tagged.plxn")), (std::vector<std::string>{"Client A", "draft"}));

    // The next panel shows them, opens in the file's folder and names the file.
    interaction.queueSavePanelCancel();
    // Cancelled, because the test is about what the panel shows on opening: the tags, the folder D
    // and the name "tagged" without its extension.
    document->runModalSavePanelForSaveOperation(rt::SaveOperation::saveAs, delegate.callback(), nullptr);
    ASSERT_EQ(interaction.savePanels().size(), 2u);
    const rt::SavePanel& panel = interaction.savePanels()[1];
    EXPECT_EQ(panel.tagNames, (std::vector<std::string>{"Client A", "draft"}));
    EXPECT_EQ(panel.directory, path("D"));
    EXPECT_EQ(panel.nameFieldValue, "tagged");
    EXPECT_TRUE(panel.showsCollectMedia);
    EXPECT_FALSE(panel.treatsFilePackagesAsDirectories);
}

TEST_F(QVObjCDocumentSavingTest, FilesystemChangedIsPostedWhenIdle)
{
    int posted = 0;
    // The null object means the sender is not filtered, so the test does not depend on who posts.
    const auto token = rt::NotificationCenter::defaultCenter().addObserver(
        kQVFilesystemChangedNotification, nullptr, [&posted](const rt::Notification&) { ++posted; });
    saveAt(path("D/a.plxn"));
    // The notification waits for the loop, so nothing may have arrived straight after the save.
    // One save then gives exactly one post.
    EXPECT_EQ(posted, 0);
    loop.runUntilIdle();
    EXPECT_EQ(posted, 1);
    // The observer refers to a local counter, and the notification centre is shared, so it has to
    // be removed before the test returns.
    rt::NotificationCenter::defaultCenter().removeObserver(token);
}

} // namespace
