/*
 * Runs the template library's model against a scratch copy of the fixture folders, so that scans,
 * renames, trashing and theme writing touch real files without changing the fixtures. The fixture
 * class builds the copy, installs a replacement for the Trash and then makes a manager on three
 * roots; tests change the folders behind the manager's back and call scan() to see what it makes
 * of them. Change notifications are counted by an observer that lives as long as a test needs it.
 * A second manager on the same roots shows what really reached the disk. The last tests need no
 * folders and check type tables and the archive text of documents and collections.
 */
#include <Talvex/Library/QVFileManagerAdditions.h>
#include <Talvex/Library/TMArchive.h>
#include <Talvex/Library/TMCollection.h>
#include <Talvex/Library/TMCollectionHeader.h>
#include <Talvex/Library/TMDocument.h>
#include <Talvex/Library/TMManager.h>
#include <Talvex/Library/TMTemplate.h>
#include <Talvex/Library/TMTheme.h>
#include <Talvex/Library/TMThemeHeader.h>

#include <runtime/FileSystem.h>
#include <runtime/Log.h>
#include <runtime/NotificationCenter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

// Counts the template model's notifications while it lives.
class NotificationCounter {
public:
    // The callback holds this object's address, so the counter has to stay where it was made until
    // the destructor has removed the observer.
    NotificationCounter()
    {
        _token = rt::NotificationCenter::defaultCenter().addObserver(
            "", nullptr, [this](const rt::Notification& n) {
                // Searching backwards from position 0 can match only at the start, which makes
                // this a prefix test. The observer is registered with an empty name, so the
                // filtering by name is done here.
                if (n.name.rfind("TMManager", 0) == 0)
                    ++counts[n.name];
            });
    }
    ~NotificationCounter() { rt::NotificationCenter::defaultCenter().removeObserver(_token); }
    // Looks up with find, because the map's own subscript is not const and would insert an entry.
    // A name that was not posted answers 0.
    int operator[](const std::string& name) const
    {
        const auto it = counts.find(name);
        return it == counts.end() ? 0 : it->second;
    }
    std::map<std::string, int> counts;

private:
    rt::NotificationCenter::ObserverToken _token = 0;
};

// The fake Trash: moves into a folder of the test's, or fails on request.
std::string gTrashFolder;
// The Trash hook is a plain function and can capture nothing, so its folder and its failure switch
// are globals. SetUp sets both again for each test of the fixture.
bool gTrashFails = false;

// Takes the place of the system's Trash and keeps the same contract: true when the item was moved,
// false with an optional reason when it was not.
bool fakeMoveToTrash(const std::string& path, std::string* reason)
{
    if (gTrashFails) {
        // The caller may pass null when it does not want the reason.
        if (reason != nullptr)
            *reason = "the fake Trash refuses";
        return false;
    }
    std::error_code error;
    // Only the last component of the path is kept, so a folder ".../My Stuff/Thing" arrives as
    // "Trash/Thing". A rename works only within one file system, which holds because the Trash
    // folder lies in the same scratch folder as the templates.
    fs::rename(path, fs::path(gTrashFolder) / fs::path(path).filename(), error);
    return !error;
}

// Sorted, so that comparisons do not depend on the order in which the folders were listed.
// Duplicate titles stay in the list and would make a comparison fail.
std::vector<std::string> titlesOf(const TMCollection::DocumentList& documents)
{
    std::vector<std::string> titles;
    for (const auto& document : documents)
        titles.push_back(document->title());
    std::sort(titles.begin(), titles.end());
    return titles;
}

/// A copy of tests/data/templates in a scratch folder, and a manager on it.
class TMManagerTest : public ::testing::Test {
protected:
    // The order matters: the tree is copied and the Trash hook is set before the manager is made,
    // so the manager finds its roots filled.
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tmmanager-XXXXXX").string();
        // mkdtemp replaces the six X's in the buffer it is given, so pattern holds the real folder
        // name afterwards. It needs a writable buffer, hence data() on a non-const string.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        _scratch = pattern;
        // The target folder exists already, so the contents of the templates folder are copied
        // into it, not the folder itself.
        fs::copy(PLEXA_TEST_DATA_DIR "/templates", _scratch, fs::copy_options::recursive);
        gTrashFolder = _scratch + "/Trash";
        fs::create_directories(gTrashFolder);
        gTrashFails = false;
        QVFileManagerAdditions::setMoveToTrash(&fakeMoveToTrash);
        manager = std::make_unique<TMManager>(roots());
    }
    void TearDown() override
    {
        // The manager goes before its folders are removed and before the hook is taken out, so it
        // does not outlive what it works on.
        manager.reset();
        QVFileManagerAdditions::setMoveToTrash(nullptr);
        // With an error code, remove_all reports a failure without throwing out of TearDown.
        std::error_code error;
        fs::remove_all(_scratch, error);
    }
    // In the order system, bundle, user. The user root ends in a slash and the other two do not,
    // so both spellings are exercised. Tests call this again to make a second manager on the same
    // files.
    TMManager::Roots roots() const
    {
        return {_scratch + "/system/Templates.localized", _scratch + "/bundle/Resources/Templates.localized",
                _scratch + "/user/Plexa Templates.localized/"};
    }
    std::string userCompositions() const { return _scratch + "/user/Plexa Templates.localized/Compositions.localized"; }
    // Looks for a title among either the system collections or the user's, depending on the flag,
    // and returns the first match. There are two system collections called "Basics", so that name
    // gives the one of the first system root. No match gives a null pointer, which the tests also
    // use to show that a collection is gone.
    std::shared_ptr<TMCollection> collection(std::int32_t type, const std::string& title, bool system)
    {
        for (const auto& c : manager->collections(type, system, !system))
            if (c->title() == title)
                return c;
        return nullptr;
    }

    std::string _scratch;
    std::unique_ptr<TMManager> manager;
};

TEST_F(TMManagerTest, ListsCollectionsAndTemplatesByTheDepthRules)
{
    const auto& headers = manager->collections();
    // Asserted, since the fixed index 3 is used from here on.
    ASSERT_EQ(headers.size(), 8u);
    EXPECT_EQ(headers[3]->title(), "Compositions");
    EXPECT_TRUE(manager->userCollectionPath().back() == '/');
    // The user category folders were made.
    for (const char* folder : {"Compositions", "Effects", "Generators", "Titles", "Transitions"})
        EXPECT_TRUE(fs::is_directory(_scratch + "/user/Plexa Templates.localized/" + folder + ".localized")) << folder;

    // Two system collections named alike (one per system root), the user's
    // own; the user's "Basics" joins the first system one.
    std::vector<std::string> titles;
    // The loop marks system collections in the text, so one comparison checks the order, the
    // titles and the origin together.
    for (const auto& c : headers[3]->directories())
        titles.push_back(c->title() + (c->isSystemCollection() ? " (system)" : ""));
    EXPECT_EQ(titles, (std::vector<std::string>{"Basics (system)", "Basics (system)", "My Stuff"}));

    const auto basics = headers[3]->collectionAtIndex(0); // the first system root's
    // One, two and three folders deep; not in the collection folder, not four
    // deep, not hidden, not with a capitalised extension.
    EXPECT_EQ(titlesOf(basics->documents()),
              (std::vector<std::string>{"Deep3", "Early", "Hostile", "Intro", "Mine", "Slide"}));
    // Keyed by title to reach single documents without relying on their order.
    std::map<std::string, std::shared_ptr<TMDocument>> byTitle;
    for (const auto& d : basics->documents())
        byTitle[d->title()] = d;
    // The subscript of a map inserts a null pointer for an unknown title, and the lines below
    // dereference what they get. Six distinct titles together with the comparison above show that
    // each of them is there.
    ASSERT_EQ(byTitle.size(), 6u);
    EXPECT_TRUE(byTitle["Slide"]->livesInThemeFolder());
    EXPECT_FALSE(byTitle["Intro"]->livesInThemeFolder());
    EXPECT_FALSE(byTitle["Deep3"]->livesInThemeFolder());
    // The mirror's templates may be deleted, the system ones not.
    EXPECT_TRUE(byTitle["Mine"]->deleteable());
    EXPECT_FALSE(byTitle["Intro"]->deleteable());
    // One collection can hold both kinds: "Mine" came from the user's folder of the same name, the
    // others from the system root.
    EXPECT_TRUE(basics->containsSystemTemplates());
    EXPECT_TRUE(basics->canRemoveItem() == false);
    // The path a system collection maps to lies in the user's category folder and carries the
    // plain title, without the ".localized" ending of the system folder.
    EXPECT_EQ(basics->userPathFromSystemPath(), userCompositions() + "/Basics");

    const auto mine = collection(3, "My Stuff", false);
    ASSERT_TRUE(mine);
    EXPECT_TRUE(mine->canRemoveItem());
    EXPECT_FALSE(mine->containsSystemTemplates());
    // A collection that is already the user's answers its own folder.
    EXPECT_EQ(mine->userPathFromSystemPath(), mine->resolvedPath());

    // An effect file inside a titles collection takes the collection's type.
    const auto lower = collection(7, "Lower Thirds", true);
    ASSERT_TRUE(lower);
    ASSERT_EQ(lower->numDocuments(), 2u);
    for (const auto& d : lower->documents())
        EXPECT_EQ(d->type(), 4) << d->title();
    // Comparing shared pointers compares identity, so the lookup by path must return this very
    // object and not an equal one.
    EXPECT_EQ(manager->collectionForPath(mine->path()), mine);
    // Six documents in the first "Basics" and one in "My Stuff" leave one for the second "Basics".
    // Without the recursive search the header counts only its own documents, and it has none.
    EXPECT_EQ(headers[3]->numDocumentsRecursiveSearch(true), 8u);
    EXPECT_EQ(headers[3]->numDocumentsRecursiveSearch(false), 0u);
}

TEST_F(TMManagerTest, HeaderValuesAreReadLazilyAndFailuresAreLogged)
{
    const auto basics = collection(3, "Basics", true);
    ASSERT_TRUE(basics);
    std::map<std::string, std::shared_ptr<TMDocument>> byTitle;
    for (const auto& d : basics->documents())
        byTitle[d->title()] = d;
    // As in the test before, this count guards the map lookups below against null entries.
    ASSERT_EQ(byTitle.size(), 6u);
    EXPECT_EQ(byTitle["Intro"]->description(), "A plain opening");
    EXPECT_EQ(byTitle["Intro"]->attributes()->at("width"), "1920");
    EXPECT_EQ(byTitle["Slide"]->theme()->name(), "Sports");
    EXPECT_TRUE(byTitle["Slide"]->theme()->isSystemTheme());
    EXPECT_EQ(byTitle["Early"]->attributes()->at("height"), "486");
    // With no preview of its own, the document answers its own file as the preview, an empty image
    // path and the name of a stock image.
    EXPECT_EQ(byTitle["Intro"]->previewPath(), byTitle["Intro"]->resolvedPath());
    EXPECT_EQ(byTitle["Intro"]->imagePath(), "");
    EXPECT_EQ(byTitle["Intro"]->imageResourceName(), "M_TemplateBrowser_Plexa-Project");
    // Capturing starts only now, after the listing and the titles, and still sees the error. The
    // file is therefore read at the first question for its attributes.
    rt::LogCapture log;
    // A failed read answers no attributes at all, which differs from an empty set, while the
    // description falls back to an empty string.
    EXPECT_FALSE(byTitle["Hostile"]->attributes().has_value());
    EXPECT_TRUE(log.contains("ERROR: failed to parse template at path: " + byTitle["Hostile"]->resolvedPath()));
    EXPECT_EQ(byTitle["Hostile"]->description(), "");
}

TEST_F(TMManagerTest, ThemeFilter)
{
    const auto basics = collection(3, "Basics", true);
    ASSERT_TRUE(basics);
    // Two themes that differ only in case: the filter matches the first and finds nothing for the
    // second, so names are compared exactly here.
    TMTheme sports("Sports", true);
    TMTheme lowerCase("sports", true);
    EXPECT_EQ(titlesOf(basics->allDocumentsInCollectionWithTheme(&sports, false)), std::vector<std::string>{"Slide"});
    EXPECT_TRUE(basics->allDocumentsInCollectionWithTheme(&lowerCase, false).empty());
    // The theme header stands for any theme: it selects the three documents that have one and
    // leaves out the other three. A null theme, used below, does not filter, so all six come back.
    EXPECT_EQ(titlesOf(basics->allDocumentsInCollectionWithTheme(TMThemeHeader::themeHeader().get(), false)),
              (std::vector<std::string>{"Early", "Mine", "Slide"}));
    EXPECT_EQ(basics->allDocumentsInCollectionWithTheme(nullptr, false).size(), 6u);
    // A header answers its children's.
    auto* compositions = manager->collectionHeaderOfType(3);
    EXPECT_EQ(titlesOf(compositions->allDocumentsInCollectionWithTheme(&sports, false)),
              std::vector<std::string>{"Slide"});
    EXPECT_EQ(TMThemeHeader::themeHeader()->name(), "Themes");
}

TEST_F(TMManagerTest, RescansAreIncrementalAndNotify)
{
    const auto mine = collection(3, "My Stuff", false);
    ASSERT_TRUE(mine);
    // Kept to compare identity after the scans: other holders of a document must go on seeing the
    // same object.
    const auto thing = mine->documentAtIndex(0);
    ASSERT_TRUE(thing);
    const std::string folder = mine->resolvedPath();
    fs::create_directories(folder + "/Fresh");
    // A template one folder deep with the smallest possible content; the scan lists it without
    // needing any header values from it.
    std::ofstream(folder + "/Fresh/Fresh.plxn") << "<qvml/>";

    NotificationCounter counter;
    mine->scan();
    EXPECT_EQ(mine->numDocuments(), 2u);
    EXPECT_EQ(mine->documentAtIndex(0), thing); // unchanged: the same object
    // A scan that only finds something new does not announce a change of the list.
    EXPECT_EQ(counter["TMManagerTemplateListWillChange"], 0);

    // A changed file is flushed in place; a vanished one goes, announced.
    fs::last_write_time(thing->resolvedPath(), fs::last_write_time(thing->resolvedPath()) + std::chrono::hours(1));
    // The deletion falls into the same scan as the changed date, so one scan has to post two kinds
    // of notification, each pair exactly once.
    fs::remove_all(folder + "/Fresh");
    mine->scan();
    EXPECT_EQ(mine->numDocuments(), 1u);
    EXPECT_EQ(mine->documentAtIndex(0), thing);
    EXPECT_EQ(counter["TMManagerTemplateWillChange"], 1);
    EXPECT_EQ(counter["TMManagerTemplateDidChange"], 1);
    EXPECT_EQ(counter["TMManagerTemplateListWillChange"], 1);
    EXPECT_EQ(counter["TMManagerTemplateListDidChange"], 1);

    // Silences nest: an inner one ending leaves the outer in force.
    {
        // The inner object ends first. A simple on and off switch would lift the silence at that
        // point; the check after it shows that the outer one still counts.
        TMCollection::NotificationSilence outer;
        { TMCollection::NotificationSilence inner; }
        EXPECT_TRUE(TMCollection::shouldSuppressNotifications());
        // A flush made under the silence. The count of 0 below shows that it was not announced.
        mine->flush();
    }
    EXPECT_FALSE(TMCollection::shouldSuppressNotifications());
    EXPECT_EQ(counter["TMManagerCollectionWillChange"], 0);

    // A vanished collection empties itself and says so.
    const auto stuff = collection(3, "My Stuff", false);
    // Called for its effect: the documents are listed again after the flush, so the scan has
    // something to lose.
    stuff->documents();
    fs::remove_all(stuff->resolvedPath());
    stuff->scan();
    EXPECT_EQ(stuff->numDocuments(), 0u);
    EXPECT_EQ(counter["TMManagerCollectionWillChange"], 1);
    EXPECT_EQ(counter["TMManagerCollectionDidChange"], 1);

    // The manager's scan announces the list once; its build does not.
    manager->scan();
    EXPECT_EQ(counter["TMManagerCollectionListWillChange"], 1);
    EXPECT_EQ(counter["TMManagerCollectionListDidChange"], 1);
    EXPECT_TRUE(manager->collections(3, false, true).empty());
}

TEST_F(TMManagerTest, NewCollectionsGetFreeNamesInTheirCategoryFolder)
{
    auto* compositions = manager->collectionHeaderOfType(3);
    // The bare name and the name with 2 are taken, so the search, which starts with the bare name
    // and goes on with 2, ends at 3.
    fs::create_directories(userCompositions() + "/New Collection");
    fs::create_directories(userCompositions() + "/New Collection 2");
    // Only in the user root, not in the category folder: does not count there.
    fs::create_directories(_scratch + "/user/Plexa Templates.localized/New Collection 3");
    EXPECT_EQ(manager->generateUniqueCollectionName(compositions), userCompositions() + "/New Collection 3");
    // A name counts only within its own category: taken among the type 3 collections, it is free
    // among those of type 4.
    EXPECT_FALSE(manager->isUniqueCollectionName("My Stuff", compositions));
    EXPECT_TRUE(manager->isUniqueCollectionName("My Stuff", manager->collectionHeaderOfType(4)));
    // A parent reference is refused as a name even though no collection is called that, because
    // joined to the folder it would lead out of it.
    EXPECT_FALSE(manager->isUniqueCollectionName("..", compositions));
    // Without a header: the user root, where only "New Collection 3" is.
    EXPECT_EQ(manager->generateUniqueCollectionName(), _scratch + "/user/Plexa Templates.localized/New Collection");

    // An existing folder is never taken for a new collection.
    rt::LogCapture log;
    // Creating answers null where a folder exists already and logs the failure. A name with a
    // slash is refused too, as it would name a folder inside another.
    EXPECT_EQ(manager->newCollectionWithName("My Stuff", compositions), nullptr);
    EXPECT_TRUE(log.contains("ERROR: failed to create collection at path:"));
    EXPECT_EQ(manager->newCollectionWithName("a/b", compositions), nullptr);
    // The two folders were made directly on disk, so the manager learns of them only through a
    // scan.
    manager->scan();
    EXPECT_EQ(manager->collections(3, false, true).size(), 3u); // My Stuff, New Collection, New Collection 2

    // Unlike folders made behind the manager's back, a collection made through it is found by path
    // and by title at once, without another scan.
    const auto made = manager->newCollectionWithName("Fresh", compositions);
    ASSERT_TRUE(made);
    EXPECT_TRUE(fs::is_directory(userCompositions() + "/Fresh"));
    EXPECT_EQ(manager->collectionForPath(userCompositions() + "/Fresh"), made);
    EXPECT_TRUE(collection(3, "Fresh", false));
    EXPECT_EQ(made->collectionType(), 3);
}

TEST_F(TMManagerTest, RenameNeverReplacesAndRefusesBadNames)
{
    const auto mine = collection(3, "My Stuff", false);
    ASSERT_TRUE(mine);
    // The folder is left empty on purpose. A POSIX rename replaces an empty target folder without
    // an error, so relying on the rename to fail would lose it; the target has to be checked for.
    fs::create_directories(userCompositions() + "/Empty");
    EXPECT_FALSE(manager->renameCollection(mine, "Empty"));
    EXPECT_FALSE(manager->renameCollection(mine, ".."));
    // The same refusal one level down: the collection's own method must hold the rule too, not
    // only the manager's.
    EXPECT_FALSE(mine->renameTo("Empty")); // never over an existing (even empty) folder
    EXPECT_TRUE(fs::is_directory(userCompositions() + "/Empty"));
    EXPECT_TRUE(fs::exists(userCompositions() + "/My Stuff/Thing/Thing.plxn"));
    NotificationCounter counter;
    EXPECT_TRUE(manager->renameCollection(mine, "Renamed"));
    // The collection object survives the rename and takes its new path, and the lookup by path
    // follows it.
    EXPECT_EQ(mine->path(), userCompositions() + "/Renamed");
    EXPECT_EQ(manager->collectionForPath(mine->path()), mine);
    EXPECT_TRUE(fs::exists(userCompositions() + "/Renamed/Thing/Thing.plxn"));
    EXPECT_EQ(counter["TMManagerCollectionWillChange"], 1);
    EXPECT_EQ(counter["TMManagerCollectionDidChange"], 1);
    // No silence may be left in force after a rename, or later changes would go unannounced.
    EXPECT_FALSE(TMCollection::shouldSuppressNotifications());
}

TEST_F(TMManagerTest, TrashPostsTheEndOfTheChangeEvenWhenItFails)
{
    const auto mine = collection(3, "My Stuff", false);
    ASSERT_TRUE(mine);
    const auto thing = mine->documentAtIndex(0);
    NotificationCounter counter;
    // The refusal comes from the hook, after the change has been announced, which is the path
    // where the closing notification could be missed.
    gTrashFails = true;
    EXPECT_FALSE(mine->trashTemplate(thing));
    // Each announced change must be closed, or observers would wait for its end. The document
    // stays in the list because its files did not move.
    EXPECT_EQ(counter["TMManagerTemplateListWillChange"], 1);
    EXPECT_EQ(counter["TMManagerTemplateListDidChange"], 1);
    EXPECT_EQ(mine->numDocuments(), 1u);
    EXPECT_FALSE(manager->trashCollection(mine));
    // Trashing a collection changes the manager's list, so it posts the collection list pair
    // rather than the template list pair counted above.
    EXPECT_EQ(counter["TMManagerCollectionListWillChange"], 1);
    EXPECT_EQ(counter["TMManagerCollectionListDidChange"], 1);

    gTrashFails = false;
    EXPECT_TRUE(mine->trashTemplate(thing));
    EXPECT_EQ(mine->numDocuments(), 0u);
    // The template's whole folder was moved, not just its file, so whatever lies beside the file
    // goes with it.
    EXPECT_TRUE(fs::exists(gTrashFolder + "/Thing/Thing.plxn"));
    EXPECT_TRUE(manager->trashCollection(mine));
    EXPECT_FALSE(fs::exists(userCompositions() + "/My Stuff"));
    EXPECT_FALSE(collection(3, "My Stuff", false));

    // Without a Trash installed, nothing is deleted.
    QVFileManagerAdditions::setMoveToTrash(nullptr);
    const auto basics = collection(3, "Basics", true);
    EXPECT_FALSE(manager->trashCollection(basics));
    EXPECT_TRUE(fs::exists(basics->path()));
}

TEST_F(TMManagerTest, ANewTemplateEntryIsAddedOnceUnderItsPath)
{
    const auto mine = collection(3, "My Stuff", false);
    ASSERT_TRUE(mine);
    // The count before is kept so that the checks speak of exactly one more entry, whatever the
    // fixture folder holds.
    const std::size_t before = mine->numDocuments();
    const std::string path = mine->resolvedPath() + "/Fresh/Fresh.plxn";
    // The path must be free at the start; otherwise a refusal further down would prove nothing
    // about the first creation.
    ASSERT_FALSE(mine->templateForPath(path));
    NotificationCounter counter;

    // The name is a path relative to the collection's folder, with the template's own folder in
    // front of the file name.
    const auto made = mine->createTemplateWithName("Fresh/Fresh.plxn");
    ASSERT_TRUE(made);
    EXPECT_EQ(mine->numDocuments(), before + 1);
    EXPECT_EQ(mine->templateForPath(path), made);
    EXPECT_EQ(made->path(), path);
    EXPECT_EQ(counter["TMManagerTemplateListWillChange"], 1);
    EXPECT_EQ(counter["TMManagerTemplateListDidChange"], 1);

    // The same name again is refused and changes nothing.
    EXPECT_FALSE(mine->createTemplateWithName("Fresh/Fresh.plxn"));
    // The counts are still 1 after the second call, so the refusal comes before anything is
    // announced or added.
    EXPECT_EQ(mine->numDocuments(), before + 1);
    EXPECT_EQ(counter["TMManagerTemplateListWillChange"], 1);
    EXPECT_EQ(counter["TMManagerTemplateListDidChange"], 1);
}

TEST_F(TMManagerTest, ThemesAreReadAndWrittenWhole)
{
    ASSERT_EQ(manager->systemThemes().size(), 2u);
    EXPECT_EQ(manager->systemThemes()[0]->name(), "News");
    EXPECT_TRUE(manager->systemThemes()[0]->isSystemTheme());
    ASSERT_EQ(manager->userThemes().size(), 1u);
    EXPECT_EQ(manager->userThemes()[0]->name(), "Home Movies");
    EXPECT_TRUE(manager->userThemes()[0]->canRemoveItem());
    EXPECT_FALSE(manager->systemThemes()[0]->canRemoveItem());
    // A user theme may carry the name of a system theme; only the user's own names are checked for
    // clashes.
    EXPECT_TRUE(manager->isUniqueThemeName("News")); // system themes are not consulted
    EXPECT_FALSE(manager->isUniqueThemeName("Home Movies"));

    EXPECT_EQ(manager->generateUniqueThemeName(), "New Theme");
    manager->addTheme(std::make_shared<TMTheme>("New Theme", false));
    EXPECT_EQ(manager->generateUniqueThemeName(), "New Theme 2");
    auto temporary = std::make_shared<TMTheme>("Zed", false);
    // Marked before it is added, because addTheme writes the file and the mark keeps this theme
    // out of it.
    temporary->setIsTemporaryTheme(true);
    manager->addTheme(temporary);
    // Differs from "Home Movies" only in case and is still kept as a theme of its own, which the
    // removal below depends on.
    manager->addTheme(std::make_shared<TMTheme>("home movies", false));

    // A fresh manager sees only what was written to the file. "Zed" is missing from its list
    // because it is temporary.
    TMManager reread(roots());
    std::vector<std::string> names;
    for (const auto& t : reread.userThemes())
        names.push_back(t->name());
    EXPECT_EQ(names, (std::vector<std::string>{"Home Movies", "New Theme", "home movies"}));

    // Only the first match ignoring case goes; no match still rewrites.
    manager->removeThemeNamed("HOME MOVIES");
    manager->removeAllTemporaryThemes();
    // The file is deleted so that the next call has to write it anew. If removing an unknown name
    // skipped the writing, the manager made below would find no themes.
    fs::remove(manager->userThemesFilePath());
    manager->removeThemeNamed("nothing");
    TMManager again(roots());
    names.clear();
    for (const auto& t : again.userThemes())
        names.push_back(t->name());
    EXPECT_EQ(names, (std::vector<std::string>{"New Theme", "home movies"}));
    // No temporary file is left beside the theme file.
    for (const auto& entry : fs::directory_iterator(_scratch + "/user/Plexa Templates.localized"))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(TMManagerTest, TheApplicationsOwnThemesAreSystemThemesAfterTheMachines)
{
    // The themes file beside the templates the program ships: one name the
    // machine's file has already, one of its own.
    const std::string file = _scratch + "/bundle/Resources/Templates.localized/templateThemes";
    // Written after the fixture's manager was made, so a manager of the test's own is needed to
    // read it.
    std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n"
                           "\t<string>Sports</string>\n\t<string>Clean</string>\n</array>\n</plist>\n";
    TMManager withBundle(roots());
    std::vector<std::string> names;
    for (const auto& theme : withBundle.systemThemes()) {
        names.push_back(theme->name());
        EXPECT_TRUE(theme->isSystemTheme()) << theme->name();
        EXPECT_FALSE(theme->canRemoveItem()) << theme->name();
    }
    // The machine's themes come first in their own order. "Sports" is in both files and is listed
    // once, at its first place; "Clean" follows as the new one.
    EXPECT_EQ(names, (std::vector<std::string>{"News", "Sports", "Clean"}));
    // Only the user's themes are written back.
    withBundle.addTheme(std::make_shared<TMTheme>("Mine", false));
    // Reads the raw text of the user's file, so that a system theme written into it by mistake
    // would show up.
    std::string written;
    ASSERT_TRUE(rt::FileSystem::readFile(withBundle.userThemesFilePath(), written, 1u << 20));
    EXPECT_NE(written.find("Mine"), std::string::npos);
    EXPECT_EQ(written.find("Clean"), std::string::npos);
}

TEST_F(TMManagerTest, BlankAndRecentHeaders)
{
    auto* blank = manager->collectionHeaderOfType(1);
    // Asserted before the loop, which takes documents by index.
    ASSERT_EQ(blank->numDocuments(), 5u);
    const std::vector<std::pair<std::string, int>> expected = {
        {"Plexa Project", 0}, {"Effect", 1}, {"Generator", 2}, {"Transition", 3}, {"Title", 4}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto document = blank->documentAtIndex(i);
        EXPECT_EQ(document->title(), expected[i].first);
        EXPECT_EQ(document->type(), expected[i].second);
        EXPECT_FALSE(document->deleteable());
        // These entries have no file behind them. They still answer attributes, an empty set, so
        // the dereference in the next check is allowed.
        EXPECT_FALSE(document->isDocumentOnDisk());
        EXPECT_TRUE(document->attributes()->empty());
    }
    EXPECT_EQ(blank->documentAtIndex(4)->imageResourceName(), "M_TemplateBrowser_RLT-Title");

    // The list covers the spellings a recent item can have: a file URL, an extension in capitals,
    // a bare path and an escaped space.
    manager->setRecentDocumentURLsProvider([] {
        return std::vector<std::string>{"file:///p/a.plxt", "file:///p/b.PLXE", "/p/c.plxi", "file:///p/d%20e.plxn"};
    });
    auto* recent = manager->collectionHeaderOfType(2);
    // The provider was set after the manager had been built, so the header has to be scanned to
    // ask it.
    recent->scan();
    ASSERT_EQ(recent->numDocuments(), 4u);
    // The type comes from the extension, ignoring case, so "b.PLXE" is an effect of type 1. The
    // title keeps the case of the name but has its escapes decoded: "d%20e.plxn" becomes "d
    // e.plxn".
    const std::vector<std::pair<std::string, int>> recents = {
        {"a.plxt", 3}, {"b.PLXE", 1}, {"c.plxi", 4}, {"d e.plxn", 0}};
    for (std::size_t i = 0; i < recents.size(); ++i) {
        EXPECT_EQ(recent->documentAtIndex(i)->title(), recents[i].first);
        EXPECT_EQ(recent->documentAtIndex(i)->type(), recents[i].second);
    }
    EXPECT_EQ(recent->documentAtIndex(0)->titleWithExtension(false), "a");
}

TEST(TMModel, TypeTables)
{
    // Indexed by the value that is converted. From 0 to 4 the two tables undo each other: template
    // type 1 gives document type 3, and document type 3 gives template type 1. The last entry, 5,
    // lies past that range and gets the answer of template type 1 in the first table and of
    // document type 3 in the second.
    const int documentTypes[] = {0, 3, 1, 2, 4, 3};
    const int templateTypes[] = {0, 2, 3, 1, 4, 1};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(TMDocument::documentTypeFromTemplateType(i), documentTypes[i]) << i;
        EXPECT_EQ(TMDocument::templateTypeFromDocumentType(i), templateTypes[i]) << i;
    }
    // Indexed by collection type. Only types 4, 6 and 7 have an extension of their own; the rest
    // answer the one for projects.
    const char* extensions[] = {"plxn", "plxn", "plxn", "plxn", "plxe", "plxn", "plxt", "plxi", "plxn"};
    for (int type = 0; type < 9; ++type)
        EXPECT_EQ(TMCollection::collectionTypeExtension(type), extensions[type]) << type;
    // Compares the first 16 characters, which is exactly the length of the expected prefix.
    EXPECT_EQ(std::string(TMCollection::kPasteType).substr(0, 16), "org.plexa.Plexa.");
    EXPECT_EQ(std::string(TMDocument::kPasteType), "org.plexa.Plexa.TMDocumentPasteType");
}

TEST(TMModel, ArchivesKeepTheTabledKeysAndRefuseOthers)
{
    TMDocument document("/t/A/A.plxn", "/t/A/A.plxn", nullptr);
    // Quotes and line breaks have to be escaped in the archive text, so this title shows that
    // writing and reading agree on it.
    document.setTitle("A \"quoted\"\ntitle");
    document.setDescription("d");
    document.setType(3);
    document.setLivesInThemeFolder(true);
    document.setDeleteable(false);
    const auto back = TMDocument::unarchive(document.archive());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title(), "A \"quoted\"\ntitle");
    EXPECT_EQ(back->description(), "d");
    EXPECT_EQ(back->path(), "/t/A/A.plxn");
    EXPECT_EQ(back->type(), 3);
    EXPECT_TRUE(back->livesInThemeFolder());
    EXPECT_FALSE(back->deleteable());

    // Every key of the form is read and written back: the system mark, the
    // resolved path and the date (seconds) included.
    const auto full = TMDocument::unarchive(
        R"({"title":"T","description":"D","path":"/t/B/B.plxn","resolvedPath":"/r/B/B.plxn","isSystemDoc":true,)"
        R"("modifiedDate":1700000000.5,"livesInThemeFolder":false,"deleteable":true,"type":4})");
    ASSERT_TRUE(full);
    // The checks run on the document read from the text above and on one read from its archive, so
    // a key that was read but not written back fails in the second round.
    for (const std::shared_ptr<TMDocument>& read : {full, TMDocument::unarchive(full->archive())}) {
        ASSERT_TRUE(read);
        EXPECT_EQ(read->title(), "T");
        EXPECT_EQ(read->description(), "D");
        EXPECT_EQ(read->path(), "/t/B/B.plxn");
        EXPECT_EQ(read->resolvedPath(), "/r/B/B.plxn");
        EXPECT_TRUE(read->isSystemDoc());
        // The date travels with the archive; a plain document answers none.
        TMArchive written;
        // Reads the archive text directly, because the document itself gives no modification date
        // here and the value can only be seen in what it writes.
        ASSERT_TRUE(written.read(read->archive()));
        EXPECT_EQ(written.number("modifiedDate"), 1700000000.5);
        EXPECT_EQ(read->modifiedDate(), std::nullopt);
        EXPECT_FALSE(read->livesInThemeFolder());
        EXPECT_TRUE(read->deleteable());
        EXPECT_EQ(read->type(), 4);
    }
    const std::string text = full->archive();
    for (const char* key : {"\"title\"", "\"description\"", "\"path\"", "\"resolvedPath\"", "\"isSystemDoc\"",
                            "\"modifiedDate\"", "\"livesInThemeFolder\"", "\"deleteable\"", "\"type\""})
        EXPECT_NE(text.find(key), std::string::npos) << key;

    TMCollection collection("/c", "/c", nullptr);
    collection.setCollectionType(7);
    collection.setIsSystemCollection(true);
    const auto copy = TMCollection::unarchive(collection.archive());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->resolvedPath(), "/c");
    EXPECT_EQ(copy->collectionType(), 7);
    EXPECT_TRUE(copy->isSystemCollection());
    // The documents do not travel with a collection's archive, and the path in this one names no
    // folder that could be listed.
    EXPECT_EQ(copy->numDocuments(), 0u);

    // Each of these must give null instead of a half-filled document: an empty text, an array at
    // the top, an object where a number belongs, a string of 70000 characters and a text cut off
    // after a colon.
    for (const std::string& bad : {std::string(), std::string("[1]"), std::string("{\"type\":{\"x\":1}}"),
                                   std::string("{\"title\":\"") + std::string(70000, 'x') + "\"}",
                                   std::string("{\"type\":")})
        EXPECT_EQ(TMDocument::unarchive(bad), nullptr) << bad.substr(0, 20);
    // A number too large for the type is not a reason to refuse the archive: it is clamped to the
    // largest 32-bit value, 2147483647.
    const auto huge = TMDocument::unarchive("{\"type\":1e300}");
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->type(), 2147483647);
}

} // namespace
