// The save offered after a project-type conversion, and what its completion
// does with the old project.

#include "SavingTestSupport.h"

#include <Talvex/Document/QVDocumentTypeIdentifiers.h>

#include <runtime/DocumentController.h>
#include <runtime/FileSystem.h>
#include <runtime/PropertyList.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using savetest::SavingTest;

// Saves and loop work here run to completion inside the calls below: the hook answers at once and
// the panel takes an answer queued beforehand, so a test can check results on the next line. Work
// the document postpones shows up when a test runs the loop itself.
class QVObjCDocumentConversionTest : public SavingTest {
protected:
    void SetUp() override
    {
        // The base class goes up first and comes down last, so the document and the controller
        // exist within whatever SavingTest provides.
        SavingTest::SetUp();
        rt::DocumentController::install(&controller);
        QVRegisterDocumentTypes(controller);
        // The hooks are static and outlive a document. They are cleared here and again in
        // TearDown, because a hook left by installTemplateSheet holds a pointer to its fixture.
        QVObjCDocument::setSavingHooks({});
        document = std::make_unique<QVObjCDocument>();
    }
    void TearDown() override
    {
        // The document is destroyed while its controller is still installed. The installed pointer
        // refers to a member of this fixture, so it has to be cleared before the fixture goes.
        document.reset();
        QVObjCDocument::setSavingHooks({});
        rt::DocumentController::install(nullptr);
        SavingTest::TearDown();
    }

    /// A file with some text at relative (folders made); answers its path.
    std::string file(const std::string& relative)
    {
        // An existing file is cut back to the single "x". The stream is a temporary that closes at
        // the end of its statement, so the text is on disk before the path is returned.
        const std::string target = path(relative);
        std::filesystem::create_directories(std::filesystem::path(target).parent_path());
        std::ofstream(target) << "x";
        return target;
    }

    /// The template sheet answers `result` and counts its runs.
    void installTemplateSheet(int result)
    {
        // Setting the hooks replaces the whole set, so the others are empty afterwards. The
        // completion runs inside the hook, which means the count and the result are settled when
        // the document's call returns.
        QVObjCDocument::SavingHooks hooks;
        hooks.runSaveAsTemplateSheet = [this, result](QVObjCDocument&, std::function<void(int)> completion) {
            ++templateSheets;
            completion(result);
        };
        QVObjCDocument::setSavingHooks(hooks);
    }

    // Builds the dictionary that convertProjectCompletedSavedDocument reads back: whether the old
    // project should go, where it lies and what type it had. In these tests type 0 goes with a
    // project and a nonzero type with a template.
    static rt::PropertyList context(bool shouldDelete, const std::string& oldFile, std::int64_t previousType)
    {
        rt::PropertyList::Dictionary entries;
        entries[QVObjCDocument::kConvertShouldDeleteOldProjectKey] = rt::PropertyList(shouldDelete);
        entries[QVObjCDocument::kConvertOldFileURLKey] = rt::PropertyList(oldFile);
        entries[QVObjCDocument::kConvertPreviousTypeKey] = rt::PropertyList(previousType);
        return rt::PropertyList(std::move(entries));
    }

    rt::DocumentController controller;
    std::unique_ptr<QVObjCDocument> document;
    int templateSheets = 0;
};

TEST_F(QVObjCDocumentConversionTest, WithoutACoreDocumentNothingHappens)
{
    // The file is set to the old project's own path. The conversion of a real document clears that
    // path, as the panel test below shows, so finding it unchanged proves the method returned
    // early.
    QVObjCDocument bare{std::unique_ptr<QVDocument>()};
    bare.setFileURL(path("old.plxn"));
    bare.conditionallySaveConvertedDocumentFrom(path("old.plxn"), 0);
    EXPECT_EQ(bare.fileURL(), path("old.plxn"));
    EXPECT_TRUE(interaction.savePanels().empty());
}

TEST_F(QVObjCDocumentConversionTest, WithoutAnOldFileOnlyTheAutosaveHistoryIsReleased)
{
    document->setFileURL(path("current.plxn"));
    document->initAutosaveHistory();
    // Without this check a history that was not made at all would pass for one that was released.
    ASSERT_NE(document->getAutosaveHistory(), nullptr);
    // The sheet would succeed if it were run, so a count of zero means it was not asked.
    installTemplateSheet(1);
    for (const QVDocumentType type : {kQVDocumentTypeComposition, kQVDocumentTypeTitle}) {
        document->setType(type);
        // The round before released the history, so the second type needs a new one.
        document->initAutosaveHistory();
        document->conditionallySaveConvertedDocumentFrom(std::string(), 0);
        EXPECT_EQ(document->getAutosaveHistory(), nullptr);
        EXPECT_EQ(document->fileURL(), path("current.plxn"));
    }
    EXPECT_TRUE(interaction.savePanels().empty());
    EXPECT_EQ(templateSheets, 0);
}

TEST_F(QVObjCDocumentConversionTest, ProjectsGoToTheCollectingSavePanelAndTemplatesToTheSheet)
{
    // The composition and template rounds both cover a completed save and a cancelled one. The
    // template rounds stand last because they queue panel answers that no panel takes, and a
    // composition round after them could meet such a leftover.
    const struct {
        QVDocumentType type;
        bool saved;          // the panel or sheet saves
        int panels, sheets;  // shown
    } cases[] = {{kQVDocumentTypeComposition, true, 1, 0},
                 {kQVDocumentTypeComposition, false, 1, 0},
                 {kQVDocumentTypeTransition, true, 0, 1},
                 {kQVDocumentTypeEffect, false, 0, 1}};
    const std::string old = file("Old/Old.plxn");
    const std::string media = file("Old/Media/a.png");
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(round);
        document = std::make_unique<QVObjCDocument>();
        document->setType(c.type);
        document->setFileURL(old);
        document->initAutosaveHistory();
        // The save manager is shared between rounds. Without this reset the collecting method set
        // in round 0 would satisfy the check in round 1.
        QVSaveManager::sharedInstance().setSaveMethod(kQVCollectNone);
        templateSheets = 0;
        installTemplateSheet(c.saved ? 1 : 0);
        // The list of shown panels grows through the whole test, so a round is judged by the
        // difference.
        const std::size_t panelsBefore = interaction.savePanels().size();
        // The counter moves on here, so later lines use round - 1. In round 0 the target is
        // New0.plxn, and round is already 1 when the collected path is built.
        const std::string target = path("New" + std::to_string(round++) + ".plxn");
        if (c.saved) {
            rt::SavePanelResult result;
            result.ok = true;
            result.path = target;
            result.collectMethod = kQVCollectIntoFolder;
            interaction.queueSavePanelResult(result);
        } else {
            interaction.queueSavePanelCancel();
        }

        document->conditionallySaveConvertedDocumentFrom(old, 3);

        EXPECT_EQ(static_cast<int>(interaction.savePanels().size() - panelsBefore), c.panels);
        EXPECT_EQ(templateSheets, c.sheets);
        EXPECT_EQ(document->getAutosaveHistory(), nullptr);
        if (c.panels) {
            // The project is collected into a folder of its own.
            EXPECT_TRUE(document->hasMediaFolder());
            EXPECT_TRUE(document->savePanelRan());
            EXPECT_EQ(document->saveMethod(), kQVCollectIntoFolder);
            EXPECT_EQ(QVSaveManager::sharedInstance().saveMethod(), kQVCollectIntoFolder);
            // Collecting puts the project in a folder with its own name: the chosen New0.plxn ends
            // up as New0/New0.plxn. After the cancelled round New1/New1.plxn must be absent and
            // the document untitled.
            const std::string collected = rt::FileSystem::join(
                path("New" + std::to_string(round - 1)), rt::FileSystem::lastComponent(target));
            EXPECT_EQ(rt::FileSystem::exists(collected), c.saved);
            EXPECT_EQ(document->fileURL(), c.saved ? collected : std::string());
        } else {
            // The sheet saves elsewhere; the document was made untitled.
            EXPECT_EQ(document->fileURL(), std::string());
        }
        // The context made here never asks for the old project to go, and a
        // save that did not happen is not offered again.
        loop.runUntilIdle();
        EXPECT_TRUE(rt::FileSystem::exists(old));
        EXPECT_TRUE(rt::FileSystem::exists(media));
        EXPECT_EQ(static_cast<int>(interaction.savePanels().size() - panelsBefore), c.panels);
    }
}

TEST_F(QVObjCDocumentConversionTest, TheCompletionDeletesTheOldProjectOnlyWhenAskedAndSaved)
{
    // One call of the completion and the files expected afterwards. Paths are relative to the
    // test's folder, and useContext false passes a null context.
    struct Case {
        const char* what;
        bool useContext, shouldDelete, didSave;
        std::int64_t previousType;
        const char* newFile;                 // the document's file after the save
        std::vector<const char*> gone, kept;  // afterwards
    };
    // A deleted project loses its file and its Media folder, while other files beside it stay. A
    // deleted template loses its whole folder, and the category folder above goes too once it is
    // empty: T/Cat disappears with Name, but T/Other stays because Second is still in it.
    const std::vector<Case> cases = {
        {"no context", false, false, true, 0, "New/New.plxn", {}, {"P/P.plxn", "P/Media/a.png"}},
        {"not asked", true, false, true, 0, "New/New.plxn", {}, {"P/P.plxn", "P/Media/a.png"}},
        {"not saved", true, true, false, 0, "New/New.plxn", {}, {"P/P.plxn", "P/Media/a.png"}},
        {"project", true, true, true, 0, "New/New.plxn", {"P/P.plxn", "P/Media"}, {"P/other.txt"}},
        {"the same file", true, true, true, 0, "P/P.plxn", {}, {"P/P.plxn", "P/Media/a.png"}},
        {"the same file spelt otherwise", true, true, true, 0, "P/../P/P.plxn", {}, {"P/P.plxn", "P/Media/a.png"}},
        // Saved beside the old one: the media folder is the new project's too.
        {"project beside", true, true, true, 0, "P/Q.plxn", {"P/P.plxn"}, {"P/Media/a.png", "P/Q.plxn"}},
        {"template", true, true, true, 4, "New/New.plxn", {"T/Cat/Name", "T/Cat"}, {"T/Other/Keep/Keep.plxn"}},
        {"template beside another", true, true, true, 3, "New/New.plxn", {"T/Other/Keep"},
         {"T/Other/Second/Second.plxn"}},
        // Saved into the old template's folder: the folder stays.
        {"template folder reused", true, true, true, 2, "T/Cat/Name/Renamed.plxt", {"T/Cat/Name/Name.plxt"},
         {"T/Cat/Name/Renamed.plxt", "T/Cat/Name/Media/b.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier cases delete parts of these trees, so they are rebuilt for the next one.
        std::filesystem::remove_all(path("P"));
        std::filesystem::remove_all(path("T"));
        std::filesystem::remove_all(path("New"));
        for (const char* made : {"P/P.plxn", "P/Media/a.png", "P/other.txt", "T/Cat/Name/Name.plxt",
                                 "T/Cat/Name/Media/b.png", "T/Other/Keep/Keep.plxn", "T/Other/Second/Second.plxn",
                                 "New/New.plxn"})
            file(made);
        std::string old = path("P/P.plxn");
        // The template cases share one old file except the one that needs a neighbour in the same
        // category, which is picked by its name.
        if (c.previousType != 0)
            old = std::string(c.what) == "template beside another" ? path("T/Other/Keep/Keep.plxn")
                                                                   : path("T/Cat/Name/Name.plxt");
        // The completion is called without a real save, so the new file has to be put there by
        // hand. This makes P/Q.plxn and Renamed.plxt; the path with ".." leads to P/P.plxn, which
        // was made above.
        if (std::string(c.newFile) != "P/../P/P.plxn" && !rt::FileSystem::exists(path(c.newFile)))
            file(c.newFile);
        document->setFileURL(path(c.newFile));
        rt::PropertyList entries = context(c.shouldDelete, old, c.previousType);
        // The didSave flag and the document's file stand for the save that would have come before.
        document->convertProjectCompletedSavedDocument(*document, c.didSave, c.useContext ? &entries : nullptr);
        for (const char* gone : c.gone)
            EXPECT_FALSE(rt::FileSystem::exists(path(gone))) << gone;
        for (const char* kept : c.kept)
            EXPECT_TRUE(rt::FileSystem::exists(path(kept))) << kept;
    }
}

TEST_F(QVObjCDocumentConversionTest, AnUnsavedConversionThatAsksForDeletionIsOfferedAgainOnALaterPass)
{
    const std::string old = file("P/P.plxn");
    // An untitled document, as a conversion leaves it when its panel is cancelled.
    document->setFileURL(std::string());
    rt::PropertyList entries = context(true, old, 0);
    // Answers the offer expected on the next pass; the completion below must not use it up itself.
    interaction.queueSavePanelCancel();
    document->convertProjectCompletedSavedDocument(*document, false, &entries);
    EXPECT_TRUE(interaction.savePanels().empty()) << "not before the next pass";
    // A single pass, because the cancelled offer puts another one on the loop and that one has to
    // be still waiting when the document is destroyed.
    loop.runOnePass();
    ASSERT_EQ(interaction.savePanels().size(), 1u);
    // That offer was cancelled too: it comes again, and a document that is
    // gone by then is offered nothing.
    document.reset();
    loop.runUntilIdle();
    EXPECT_EQ(interaction.savePanels().size(), 1u);
    EXPECT_TRUE(rt::FileSystem::exists(old));
}

} // namespace
