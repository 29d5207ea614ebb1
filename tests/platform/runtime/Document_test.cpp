/*
 * Exercises rt::Document against real files: change counting, undo steps, replacing files on save,
 * the save panel, revert and modification dates. Tests that touch the disk or ask the user run in
 * a fixture that makes a fresh temp folder and installs a scripted interaction and a controller
 * before the body, then uninstalls both before they are destroyed. TextDocument supplies content
 * and staged failures, while SaveRecord keeps what the save callback reported. A typical test sets
 * up a file, saves through the document, then compares the callback's answer, the document's state
 * and the folder's contents.
 */
#include <runtime/Document.h>
#include <runtime/DocumentController.h>
#include <runtime/FileSystem.h>
#include <runtime/Interaction.h>
#include <runtime/UndoManager.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Copies the whole stream buffer, so line ends and zero bytes survive. A file that can't be opened
// gives an empty string, the same as an empty file.
std::string docTestRead(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Truncates and rewrites the file in place, so an existing file keeps its mode. The stream closes
// on return, which puts the text on disk before the test goes on.
void docTestWrite(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

/// A document whose content is one string, written as is. It can be told to
/// fail its writes (after writing part of the file) and its reads.
class TextDocument : public rt::Document {
public:
    std::string content;
    bool failWrites = false;
    bool failReads = false;
    int writes = 0;

    // Content is assigned only once both checks have passed, so a failed read leaves the old text
    // alone. The revert test depends on this when it expects "edited" to survive.
    bool readFromURL(const std::string& path, const std::string&, std::string* error) override
    {
        if (failReads || !rt::FileSystem::exists(path)) {
            if (error)
                *error = "unreadable";
            return false;
        }
        content = docTestRead(path);
        return true;
    }
    // The counter goes up before anything can fail, so it counts attempts rather than successes. A
    // count of 0 therefore proves that a save was turned down before it reached the document.
    bool writeToURL(const std::string& path, const std::string&, std::string* error) override
    {
        ++writes;
        // Opening truncates the target even when the write is about to fail. The old file can
        // survive a failed save only if the caller passes some other path here and swaps the
        // result in afterwards.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (failWrites) {
            // Leaves a partial file behind, as a full disk would. A content of 55 characters gives
            // 55 / 2 = 27 written characters.
            out << content.substr(0, content.size() / 2);
            if (error)
                *error = "disk full";
            return false;
        }
        out << content;
        return bool(out);
    }
};

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so the pattern must be a writable
        // string, and it is the folder's real name only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "rtdoc-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _folder = pattern;
        // Both objects are installed by address and belong to the fixture, so they stay valid for
        // the whole test body.
        rt::Interaction::install(&_interaction);
        rt::DocumentController::install(&_controller);
    }
    // Uninstalls in the reverse order of SetUp, while the fixture's members still exist, so
    // neither global is left pointing at a destroyed object.
    void TearDown() override
    {
        rt::DocumentController::install(nullptr);
        rt::Interaction::install(nullptr);
        std::filesystem::remove_all(_folder);
    }
    /// The names in the folder (temporaries included).
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        // The iterator does not descend into subfolders and gives names in no set order. The tests
        // compare against a single name, so the order doesn't matter to them; a test that expects
        // several names would have to sort first.
        for (const auto& entry : std::filesystem::directory_iterator(_folder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    std::string _folder;
    rt::ScriptedInteraction _interaction;
    rt::DocumentController _controller;
};

// didSave starts as true so that an expected false must have come from the callback. The call
// counter tells one answer from none or from several.
struct SaveRecord {
    int calls = 0;
    bool didSave = true;
    void* context = nullptr;
};

// The callback holds a reference to the record, so the record must outlive the save. When one
// record serves several saves, calls adds up while didSave and context show the latest answer
// only.
rt::DidSaveCallback recordInto(SaveRecord& record)
{
    return [&record](rt::Document&, bool didSave, void* context) {
        ++record.calls;
        record.didSave = didSave;
        record.context = context;
    };
}

} // namespace

TEST(Document, ChangeCountKinds)
{
    using C = rt::Document::Change;
    // One row: the changes to replay on a fresh document and the state expected after the last of
    // them.
    struct Case {
        std::vector<C> changes;
        long count;
        bool unautosaved;
        bool onlyDiscardable;
    };
    // The count and the unautosaved flag move separately. done then undone returns the count to 0
    // but leaves something to autosave, while done then autosaved keeps the count at 1 and drops
    // the flag. readOtherContents lifts a count of 0 to 1 but leaves a count of 2 at 2. A
    // discardable change counts like any other, yet one done beside it, before or after, ends the
    // only-discardable state.
    const Case cases[] = {
        {{}, 0, false, false},
        {{C::done, C::done, C::undone}, 1, true, false},
        {{C::done, C::undone}, 0, true, false},
        {{C::done, C::redone, C::cleared}, 0, false, false},
        {{C::done, C::autosaved}, 1, false, false},
        {{C::readOtherContents}, 1, true, false},
        {{C::done, C::done, C::readOtherContents}, 2, true, false},
        {{C::discardable}, 1, true, true},
        {{C::discardable, C::done}, 2, true, false},
        {{C::done, C::discardable}, 2, true, false},
    };
    for (const Case& c : cases) {
        rt::Document document;
        for (C change : c.changes)
            document.updateChangeCount(change);
        // The label is the length of the change list, not the row number, so rows of equal length
        // share it.
        EXPECT_EQ(document.changeCount(), c.count) << c.changes.size();
        EXPECT_EQ(document.isDocumentEdited(), c.count != 0);
        EXPECT_EQ(document.hasUnautosavedChanges(), c.unautosaved) << c.changes.size();
        EXPECT_EQ(document.hasOnlyDiscardableChanges(), c.onlyDiscardable) << c.changes.size();
    }
}

TEST(Document, TheChangeCountFollowsTheUndoManagersSteps)
{
    rt::Document document;
    rt::UndoManager& undo = *document.undoManager();
    // With event grouping off, the test opens and closes each group itself, so one call of step()
    // is exactly one undo step.
    undo.setGroupsByEvent(false);
    int performed = 0;
    // Each action registers itself again, as a record that swaps does.
    std::function<void()> swap;
    // Captures itself by reference, which is why the variable is declared before it is assigned.
    // Registering again while an undo runs is what gives the redo something to perform, and the
    // reverse.
    swap = [&] {
        ++performed;
        undo.registerUndo(&document, swap);
    };
    auto step = [&] {
        undo.beginUndoGrouping();
        undo.registerUndo(&document, swap);
        undo.endUndoGrouping();
    };
    // An empty group is no edit.
    undo.beginUndoGrouping();
    undo.endUndoGrouping();
    EXPECT_EQ(document.changeCount(), 0);
    // The count runs 1, 2 for the two steps, then 1, 0 for the two undos and 1 again for the redo.
    step();
    step();
    EXPECT_EQ(document.changeCount(), 2);
    undo.undo();
    EXPECT_EQ(document.changeCount(), 1);
    undo.undo();
    EXPECT_FALSE(document.isDocumentEdited());
    undo.redo();
    EXPECT_EQ(document.changeCount(), 1);
    // Saved, then undone: edited again, as the file no longer matches.
    document.updateChangeCount(rt::Document::Change::cleared);
    undo.undo();
    EXPECT_TRUE(document.isDocumentEdited());
    // Three undos and one redo each ran the action once. Registering it in step() does not run it.
    EXPECT_EQ(performed, 4);
    // While registration is off nothing counts.
    undo.disableUndoRegistration();
    // Clears what the undo above left in the count, so that the 0 read after step() shows that the
    // step added nothing.
    document.updateChangeCount(rt::Document::Change::cleared);
    step();
    EXPECT_EQ(document.changeCount(), 0);
    undo.enableUndoRegistration();
}

TEST(Document, DisplayNameAndUndoManager)
{
    rt::Document document;
    ASSERT_NE(document.undoManager(), nullptr);
    EXPECT_EQ(document.displayName(), "Untitled");
    // The folder has a dot in its name too: only the extension of the last path component is
    // dropped. A name set by hand wins over the one taken from the file, and "Untitled" is used
    // when there is neither.
    document.setFileURL("/tmp/some.folder/Show Open.plxn");
    EXPECT_EQ(document.displayName(), "Show Open");
    document.setDisplayName("Other");
    EXPECT_EQ(document.displayName(), "Other");
}

TEST_F(DocumentTest, SafeWriteReplacesTheFileAndKeepsItsModesAndTags)
{
    const std::string path = _folder + "/a.plxn";
    docTestWrite(path, "old");
    // The mode is set explicitly so that it doesn't depend on the umask the tests run under.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // Not all file systems take user attributes. If this call fails, the tag check below is
    // skipped and the rest of the test still counts. The length 3 leaves out the closing zero.
    const bool tagged = ::setxattr(path.c_str(), "user.xdg.tags", "Red", 3, 0) == 0;

    TextDocument document;
    document.content = "new content";
    std::string error;
    ASSERT_TRUE(document.writeSafelyToURL(path, "t", rt::SaveOperation::save, &error)) << error;
    EXPECT_EQ(docTestRead(path), "new content");
    struct stat info{};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    if (tagged) {
        // getxattr adds no closing zero, so the zero-filled buffer is what makes the string
        // comparison below valid.
        char value[16] = {};
        EXPECT_EQ(::getxattr(path.c_str(), "user.xdg.tags", value, sizeof value), 3);
        EXPECT_STREQ(value, "Red");
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"a.plxn"}) << "no temporary remains";
}

TEST_F(DocumentTest, SafeWriteOfANewFileUsesTheUmask)
{
    // The umask belongs to the whole process, so it is put back right after the write. A new file
    // starts from 0666, and 0666 without the bits of 027 is 0640.
    const mode_t old = ::umask(027);
    TextDocument document;
    document.content = "x";
    const std::string path = _folder + "/b.plxn";
    // EXPECT rather than ASSERT: an early return here would leave the changed umask in force for
    // later tests.
    EXPECT_TRUE(document.writeSafelyToURL(path, "t", rt::SaveOperation::saveAs, nullptr));
    ::umask(old);
    struct stat info{};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(DocumentTest, FailedWritesLeaveTheOldFileAndAnswerNo)
{
    const std::string path = _folder + "/a.plxn";
    docTestWrite(path, "the saved project");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    const rt::SaveOperation operations[] = {rt::SaveOperation::save, rt::SaveOperation::saveAs,
                                            rt::SaveOperation::saveTo, rt::SaveOperation::autosaveInPlace};
    // Each operation gets a new document aimed at the same file, so a file damaged by one round
    // would also show up in the next.
    for (rt::SaveOperation operation : operations) {
        TextDocument document;
        document.setFileURL(path);
        document.setFileType("t");
        document.content = "a much longer project that never fully reaches the disk";
        document.failWrites = true;
        document.updateChangeCount(rt::Document::Change::done);
        SaveRecord record;
        // Only the address matters: the callback must hand back the very pointer that was passed
        // in.
        int context = 0;
        document.saveToURL(path, "t", operation, recordInto(record), &context);
        EXPECT_EQ(record.calls, 1);
        EXPECT_FALSE(record.didSave);
        EXPECT_EQ(record.context, &context);
        EXPECT_EQ(document.changeCount(), 1) << "a failed save keeps the changes";
        EXPECT_EQ(document.lastError(), "disk full");
        EXPECT_EQ(docTestRead(path), "the saved project");
        // The half-written output must be gone as well, not merely kept away from the saved file.
        EXPECT_EQ(entries(), std::vector<std::string>{"a.plxn"});
    }
}

TEST_F(DocumentTest, WriteIntoAMissingOrReadOnlyFolderFails)
{
    TextDocument document;
    document.content = "x";
    std::string error;
    // The parent folder doesn't exist, so the save fails before writeToURL is called; the write
    // count of 0 below confirms it.
    EXPECT_FALSE(document.writeSafelyToURL(_folder + "/missing/a.plxn", "t", rt::SaveOperation::save, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(document.writes, 0);
    // An empty path and a path ending in a slash name no file to write, so both are turned down.
    EXPECT_FALSE(document.writeSafelyToURL("", "t", rt::SaveOperation::save, &error));
    EXPECT_FALSE(document.writeSafelyToURL(_folder + "/", "t", rt::SaveOperation::save, &error));
}

TEST_F(DocumentTest, SaveOperationsMoveTheDocumentOrNot)
{
    struct Case {
        rt::SaveOperation operation;
        bool movesToTheFile;
        long countAfter;
        bool unautosavedAfter;
    };
    // save and saveAs adopt the target's path and type and clear the count. saveTo writes a copy
    // and changes nothing in the document. autosaveElsewhere keeps the path, the type and the
    // count of 1, but the change no longer waits for an autosave.
    const Case cases[] = {
        {rt::SaveOperation::save, true, 0, false},
        {rt::SaveOperation::saveAs, true, 0, false},
        {rt::SaveOperation::saveTo, false, 1, true},
        {rt::SaveOperation::autosaveElsewhere, false, 1, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        TextDocument document;
        // Sets the path only; no file is created there. It serves as the value to find again when
        // an operation must not move the document.
        document.setFileURL(_folder + "/original.plxn");
        document.setFileType("orig");
        document.content = "c";
        document.updateChangeCount(rt::Document::Change::done);
        // The running number gives each row its own target, so no row reads text left by an
        // earlier one.
        const std::string target = _folder + "/t" + std::to_string(n++) + ".plxn";
        SaveRecord record;
        document.saveToURL(target, "new", c.operation, recordInto(record), nullptr);
        EXPECT_TRUE(record.didSave);
        EXPECT_EQ(docTestRead(target), "c");
        EXPECT_EQ(document.fileURL(), c.movesToTheFile ? target : _folder + "/original.plxn");
        EXPECT_EQ(document.fileType(), c.movesToTheFile ? "new" : "orig");
        EXPECT_EQ(document.changeCount(), c.countAfter);
        EXPECT_EQ(document.hasUnautosavedChanges(), c.unautosavedAfter);
        if (c.movesToTheFile) {
            // The save must remember the date of the file it has just written, as that is what a
            // later comparison with the disk starts from.
            EXPECT_EQ(document.fileModificationDate(), rt::Document::modificationDateOfFile(target));
        }
    }
}

TEST_F(DocumentTest, SavePanelCancelAndChoice)
{
    // The document is given no type of its own, so the type registered here is the one the panel
    // offers and the one the document has after the save.
    _controller.registerDocumentType({"DocumentType", "com.example.text", {"txt"}, false, true});
    TextDocument document;
    document.content = "body";
    SaveRecord record;
    _interaction.queueSavePanelCancel();
    document.saveDocumentWithDelegate(recordInto(record), nullptr);
    EXPECT_EQ(record.calls, 1);
    EXPECT_FALSE(record.didSave) << "an untitled document asks, and a cancel answers NO";
    ASSERT_EQ(_interaction.savePanels().size(), 1u);
    EXPECT_EQ(_interaction.savePanels()[0].allowedFileTypes, std::vector<std::string>{"com.example.text"});
    EXPECT_EQ(_interaction.savePanels()[0].nameFieldValue, "Untitled");

    // The panel was confirmed but carries no path, a different case from a cancel with the same
    // answer.
    rt::SavePanelResult noPath;
    noPath.ok = true;
    _interaction.queueSavePanelResult(noPath);
    document.saveDocumentWithDelegate(recordInto(record), nullptr);
    EXPECT_EQ(record.calls, 2);
    EXPECT_FALSE(record.didSave) << "no path chosen answers NO";

    const std::string path = _folder + "/chosen.txt";
    _interaction.queueSavePanelPath(path);
    document.saveDocumentWithDelegate(recordInto(record), nullptr);
    EXPECT_EQ(record.calls, 3);
    EXPECT_TRUE(record.didSave);
    EXPECT_EQ(document.fileURL(), path);
    EXPECT_EQ(document.fileType(), "com.example.text");
    // Now the Save command writes over the file without asking.
    document.content = "second";
    document.saveDocumentWithDelegate(recordInto(record), nullptr);
    // The cancel, the missing path and the chosen path opened three panels. The fourth save had a
    // file already and opened none.
    EXPECT_EQ(_interaction.savePanels().size(), 3u);
    EXPECT_EQ(docTestRead(path), "second");
}

TEST_F(DocumentTest, RevertReadsTheFileOrKeepsEverything)
{
    const std::string path = _folder + "/r.plxn";
    docTestWrite(path, "on disk");
    TextDocument document;
    document.setFileURL(path);
    document.setFileType("t");
    document.content = "edited";
    // The recorded step is the edit the count holds.
    document.undoManager()->setGroupsByEvent(false);
    document.undoManager()->beginUndoGrouping();
    document.undoManager()->registerUndo(&document, [] {});
    document.undoManager()->endUndoGrouping();
    ASSERT_TRUE(document.undoManager()->canUndo());

    // A failed read must leave the text, the count and the undo steps as they were, so the user
    // can go on working.
    document.failReads = true;
    EXPECT_FALSE(document.revertDocumentToSaved());
    EXPECT_EQ(document.content, "edited");
    EXPECT_EQ(document.changeCount(), 1);
    EXPECT_TRUE(document.undoManager()->canUndo());
    ASSERT_EQ(_interaction.alerts().size(), 1u) << "the failure is shown";

    document.failReads = false;
    EXPECT_TRUE(document.revertDocumentToSaved());
    EXPECT_EQ(document.content, "on disk");
    EXPECT_EQ(document.changeCount(), 0);
    // The recorded steps belonged to the replaced text, so a successful revert drops them together
    // with the count.
    EXPECT_FALSE(document.undoManager()->canUndo());
    EXPECT_EQ(document.fileModificationDate(), document.fileModificationDateOnDisk());
}

TEST_F(DocumentTest, ModificationDatesFollowTheFile)
{
    const std::string path = _folder + "/m.plxn";
    // For a missing file the result is empty and tests as false, so it has to be checked before it
    // is dereferenced.
    EXPECT_FALSE(rt::Document::modificationDateOfFile(path));
    docTestWrite(path, "x");
    // The first entry is the access time and the second the modification time. They differ so that
    // reading the wrong one would show.
    struct timespec times[2] = {{1000, 5}, {2000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    ASSERT_TRUE(rt::Document::modificationDateOfFile(path));
    // Dates are in nanoseconds: 2000 s and 123456789 ns make 2000123456789. The LL suffix keeps
    // the product out of 32-bit arithmetic.
    EXPECT_EQ(*rt::Document::modificationDateOfFile(path), 2000LL * 1000000000 + 123456789);
}

TEST(Interaction, ScriptedAnswersThenTheDefaultButton)
{
    rt::ScriptedInteraction scripted;
    rt::Interaction::install(&scripted);
    // One answer is queued for two alerts: the first alert uses it up, and the second falls back
    // to the first button.
    scripted.queueAnswer(rt::kAlertSecondButton);
    rt::Alert alert;
    alert.message = "m";
    EXPECT_EQ(rt::Interaction::current().runAlert(alert), rt::kAlertSecondButton);
    EXPECT_EQ(rt::Interaction::current().runAlert(alert), rt::kAlertFirstButton);
    EXPECT_EQ(scripted.alerts().size(), 2u);
    // Must happen before the local object goes out of scope. current() still returns a usable
    // object afterwards, just not this one.
    rt::Interaction::install(nullptr);
    EXPECT_NE(&rt::Interaction::current(), &scripted);
}

TEST_F(DocumentTest, PackagesAreSwappedWhole)
{
    // A document written as a folder (a package) replaces the old folder at once.
    struct PackageDocument : rt::Document {
        std::string marker;
        bool fail = false;
        bool writeToURL(const std::string& path, const std::string&, std::string* error) override
        {
            // remove() takes away a file or an empty folder and throws on a folder with contents,
            // so this writer must be given a path other than that of the existing package.
            std::filesystem::remove(path);
            std::filesystem::create_directory(path);
            std::ofstream(path + "/project.xml") << marker;
            // The failure is reported after the new package has been written, so a complete folder
            // exists that still must not replace the old one.
            if (fail && error)
                *error = "failed inside the package";
            return !fail;
        }
    };
    const std::string path = _folder + "/show.plxb";
    std::filesystem::create_directory(path);
    std::ofstream(path + "/project.xml") << "old";
    // Exists in the old package only. Its absence after the save shows that the folder was
    // replaced, not merged.
    std::ofstream(path + "/stale.png") << "p";

    PackageDocument document;
    document.marker = "new";
    std::string error;
    ASSERT_TRUE(document.writeSafelyToURL(path, "t", rt::SaveOperation::save, &error)) << error;
    EXPECT_EQ(docTestRead(path + "/project.xml"), "new");
    EXPECT_FALSE(std::filesystem::exists(path + "/stale.png"));
    EXPECT_EQ(entries(), std::vector<std::string>{"show.plxb"});

    document.marker = "newer";
    document.fail = true;
    EXPECT_FALSE(document.writeSafelyToURL(path, "t", rt::SaveOperation::save, &error));
    // "new" comes from the first save: the failed one wrote "newer" to its own folder, which must
    // be gone too.
    EXPECT_EQ(docTestRead(path + "/project.xml"), "new");
    EXPECT_EQ(entries(), std::vector<std::string>{"show.plxb"});
}

TEST_F(DocumentTest, ARefusedSavePanelAnswersNo)
{
    struct Refusing : TextDocument {
        bool prepareSavePanel(rt::SavePanel&) override { return false; }
    };
    Refusing document;
    SaveRecord record;
    // Queues a usable answer, so a panel that did run would lead to a successful save. The NO can
    // then only come from the refusal.
    _interaction.queueSavePanelPath(_folder + "/never.txt");
    document.saveDocumentWithDelegate(recordInto(record), nullptr);
    EXPECT_EQ(record.calls, 1);
    EXPECT_FALSE(record.didSave);
    EXPECT_TRUE(_interaction.savePanels().empty()) << "the panel never ran";
    EXPECT_EQ(document.writes, 0);
}
