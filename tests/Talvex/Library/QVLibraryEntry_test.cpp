/*
 * Covers the entry class on its own: the tree and its flags, the texts shown to the user, paths,
 * searching, filtering, sorting, archiving, creating folders, deletion and icons. Most tests build
 * a small tree in memory through add() and folder(); those that touch the disk work inside a
 * temporary folder. Flags 0x20 and 0x40 place an entry under the user root or the global root, and
 * paths are put together from that root and the names of the parents. Root paths, the open
 * document check and the icon loader are shared by all entries, so a test that sets one has to put
 * it back.
 */
#include <Talvex/Library/QVLibraryEntry.h>

#include "../../platform/runtime/fixtures/ScopedEnvironment.h"
#include "../../platform/runtime/fixtures/TempFolder.h"
#include "support/LibraryRoots.h"

#include <runtime/FileSystem.h>
#include <runtime/Json.h>
#include <runtime/Trash.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Entry = QVLibraryEntry;
using Ref = QVLibraryEntry::Ref;

// A stand-in for the file-system entry: deletable, archived as a file.
class DiskEntry : public QVLibraryEntry {
public:
    using QVLibraryEntry::QVLibraryEntry;
    // Lets deletion and archiving treat the entry as a file; a plain Entry with the same flags is
    // refused by canBeDeleted() and does not get its folder archived.
    bool isFileSystemEntry() const override { return true; }
};

// Hangs a new child under the parent and returns a shared reference. The child holds its parent as
// a bare pointer, so the parent has to outlive it or remove it first. Pass disk = false for a
// content entry that has no file behind it.
Ref add(Entry& parent, const std::string& name, std::uint32_t flags = 0, bool disk = true)
{
    Ref child = disk ? Ref(std::make_shared<DiskEntry>(&parent, name)) : std::make_shared<Entry>(&parent, name);
    child->setFlags(flags);
    parent.addDescendant(child);
    return child;
}

// An entry without children counts as a leaf until kLeaf is cleared, so an empty folder needs this
// step to be seen as a folder.
Ref folder(Entry& parent, const std::string& name, std::uint32_t flags = 0)
{
    Ref child = add(parent, name, flags);
    child->clearFlags(Entry::kLeaf);
    return child;
}

// Points both root paths at the given places. The base class is constructed first, so these
// assignments override whatever it has set up.
struct Roots : plexatest::LibraryRoots {
    Roots(const std::string& user, const std::string& global)
    {
        Entry::kUserRootPath = user;
        Entry::kGlobalRootPath = global;
    }
};

TEST(QVLibraryEntry, NewEntriesAndTheTree)
{
    Entry root(nullptr, "Root");
    EXPECT_EQ(root.getFlags(), 0x6u);
    EXPECT_FALSE(root.hasDescendantArray());
    Ref a = add(root, "a");
    EXPECT_FALSE(root.isLeaf());
    EXPECT_EQ(a->getParent(), &root);
    // Adding null is ignored: the count stays at 1. An index past the end gives null rather than
    // failing.
    root.addDescendant(nullptr);
    EXPECT_EQ(root.numberOfDescendants(), 1u);
    EXPECT_EQ(root.getDescendant(5), nullptr);

    // An empty children list: no descendants, the folder size text.
    Entry empty(nullptr, "empty");
    Ref child = add(empty, "x");
    // The list stays behind when its last child goes, which is how a folder that is empty differs
    // from one that has no list. The reference held in child keeps the removed entry alive, so its
    // cleared parent can be checked.
    empty.removeDescendantAt(0);
    EXPECT_TRUE(empty.hasDescendantArray());
    EXPECT_FALSE(empty.hasDescendants());
    EXPECT_EQ(empty.getFileSizeAsString(), "--");
    EXPECT_EQ(child->getParent(), nullptr);
}

TEST(QVLibraryEntry, SizeAndDurationTexts)
{
    // Units step by 1024, and KB are cut off, not rounded: 1048575 / 1024 is 1023.999, shown as
    // 1023 KB. Larger units gain decimals, one for MB, two for GB and three from TB on.
    const struct {
        std::uint64_t size;
        const char* text;
    } sizes[] = {{0, "0 bytes"},          {1023, "1023 bytes"},       {1024, "1 KB"},
                 {1048575, "1023 KB"},    {1048576, "1.0 MB"},        {1610612736, "1.50 GB"},
                 {1ull << 40, "1.000 TB"}, {(1ull << 50) * 3, "3.000 PB"}};
    for (const auto& c : sizes) {
        Entry e(nullptr, "f");
        e.setFileSize(c.size);
        EXPECT_EQ(e.getFileSizeAsString(), c.text) << c.size;
    }

    // Drop-frame skips labels, not frames. At 29.97 the first minute uses up 1800 labels of 30 per
    // second, and the next minute starts at ;02 because ;00 and ;01 are left out; at 59.94 four
    // labels are skipped. A rate that gives no usable whole number of frames per second yields
    // "--".
    const struct {
        std::uint32_t frames;
        double rate;
        const char* text;
    } durations[] = {
        {0, 25, "--"},
        {1800, 29.97, "00:01:00;02"},     // drop-frame at 29.97
        {3600, 59.94, "00:01:00;04"},
        {50, 25, "00:00:02:00"},
        {48, 23.976, "00:00:02:00"},      // counts at 24, not 23
        {10, 0.4, "--"},                  // rounds to 0
        {10, std::numeric_limits<double>::infinity(), "--"},
        {10, std::numeric_limits<double>::quiet_NaN(), "--"},
    };
    for (const auto& c : durations)
        EXPECT_EQ(Entry::durationText(c.frames, c.rate), c.text) << c.frames << " at " << c.rate;
}

TEST(QVLibraryEntry, DisplayNamesAndHiddenExtensions)
{
    // setDisplayName() splits off the extensions of the application's own files and keeps them
    // apart. The match ignores case, but the extension is kept as written, so "A.PLXL" gives "A"
    // and ".PLXL".
    const struct {
        const char* name;
        const char* display;
        const char* hidden;
    } cases[] = {{"Glow.plxe", "Glow", ".plxe"}, {"Clip.mov", "Clip.mov", ""}, {"A.PLXL", "A", ".PLXL"},
                 {"plain", "plain", ""}};
    for (const auto& c : cases) {
        Entry e(nullptr, "n");
        e.setDisplayName(c.name);
        EXPECT_EQ(e.getDisplayName(), c.display) << c.name;
        EXPECT_EQ(e.getHiddenExtension(), c.hidden) << c.name;
    }
}

TEST(QVLibraryEntry, AbsoluteAndDisplayPaths)
{
    Roots roots("/u/Library", "/g/Library");
    Entry root(nullptr, "Behaviors");
    // Without a location flag there is no root to put in front, and the path stays relative. The
    // second argument adds such flags for this one call.
    EXPECT_EQ(*root.getAbsolutePath(false, 0), "Behaviors");
    EXPECT_EQ(*root.getAbsolutePath(false, 0x20 | 0x40), "/u/Library/Behaviors") << "the user root wins";
    EXPECT_EQ(*root.getAbsolutePath(false, 0x40), "/g/Library/Behaviors");
    Ref sub = folder(root, "Basic");
    sub->setDisplayName("Basic Motion");
    Ref leaf = add(*sub, "Spin.plxl", 0x20);
    leaf->setDisplayName("Spin.plxl");
    // The leaf's own flag 0x20 picks the root although its parents carry none. Paths on disk use
    // the name "Basic", while the display path uses "Basic Motion", leaves out the topmost entry
    // and drops the hidden extension.
    EXPECT_EQ(*leaf->getAbsolutePath(false), "/u/Library/Behaviors/Basic/Spin.plxl");
    EXPECT_EQ(leaf->getDisplayPath(), "Basic Motion/Spin");
    EXPECT_EQ(root.getDisplayPath(), "");
    // A root marker cuts the path short: the entry sits directly under the global root, and the
    // names Behaviors and Basic above it are left out.
    Ref marked = add(*sub, "Other", Entry::kRootMarker | 0x40);
    EXPECT_EQ(*marked->getAbsolutePath(false), "/g/Library/Other");
}

TEST(QVLibraryEntry, PathLookupBoundariesAndTheSlashChild)
{
    Entry root(nullptr, "r");
    Ref slash = add(root, "/");
    Ref lib = folder(root, "Library", 0x20);
    Ref lib2 = folder(root, "Library2", 0x40);
    add(*lib, "Logo.png", 0x20);

    // location is read and written: it says where in the path to start, and after a match it
    // stands behind the matched name. It therefore has to be reset before each new search.
    std::size_t location = 0, length = 0;
    // Library comes first in the list and is a prefix of Library2, but a match has to end at a
    // slash or at the end of the path.
    EXPECT_EQ(root.findDescendant("Library2/x", false, location, length, 0), lib2.get());
    EXPECT_EQ(location, 8u);
    location = 0;
    EXPECT_EQ(root.findDescendant("library/Logo.png", false, location, length, 0), lib.get()) << "ignoring case";
    // The first search left location at 7, on the slash. Stepping over it lets the same path
    // string be used for the next level down.
    EXPECT_EQ(lib->findDescendant("library/Logo.png", false, ++location, length, 0)->getName(), "Logo.png");
    location = 0;
    // Library carries 0x20, so asking for 0x40 rules it out. Library2 has that flag, but its name
    // does not match.
    EXPECT_EQ(root.findDescendant("Library", false, location, length, 0x40), nullptr) << "location flags";
    location = 0;
    EXPECT_EQ(root.findDescendant("Libr", false, location, length, 0), nullptr);

    // A path from "/" finds the "/" child with length 1, location kept.
    location = 0;
    EXPECT_EQ(root.findDescendant("/usr/share", false, location, length, 0), slash.get());
    EXPECT_EQ(location, 0u);
    EXPECT_EQ(length, 1u);
    Entry leafOnly(nullptr, "leaf");
    EXPECT_EQ(leafOnly.findDescendant("x", false, 0), nullptr);
}

TEST(QVLibraryEntry, FiltersAndFilteredCounting)
{
    Entry root(nullptr, "r");
    Ref emptyFolder = folder(root, "Empty");
    Ref spin = add(root, "Spin");
    spin->setTheme("Motion", false);
    Ref fade = add(root, "Fade");
    Ref inner = folder(root, "Inner");
    add(*inner, "Spinner");

    QVLibraryEntryFilter all;
    EXPECT_TRUE(all.allAllowed());
    EXPECT_EQ(root.numberOfDescendants(&all), 4u);

    QVLibraryEntryFilter byName(0, {}, {}, {}, "SPIN", "");
    // The name is matched anywhere in the text and without regard to case. Inner passes for the
    // sake of its child, and Fade is the one that drops out.
    EXPECT_EQ(root.numberOfDescendants(&byName), 3u) << "Empty, Spin, Inner (holds Spinner)";
    // Indexes count only the entries that pass: Empty is 0, Spin 1 and Inner 2, so 3 is past the
    // end.
    EXPECT_EQ(root.getDescendant(1, &byName), spin.get());
    EXPECT_EQ(root.getDescendant(3, &byName), nullptr);
    QVLibraryEntryFilter byTheme(0, {}, {}, {}, "moti", "");
    EXPECT_TRUE(byTheme.isAllowed(*spin)) << "the name text also matches the theme";
    QVLibraryEntryFilter theme(0, {}, {}, {}, "", "MOTION");
    EXPECT_TRUE(theme.isAllowed(*spin));
    EXPECT_FALSE(theme.isAllowed(*fade));

    // Kind 1 rejects empty folders itself, but counting still passes them.
    QVLibraryEntryFilter folders(1, {}, {}, {}, "", "");
    EXPECT_FALSE(folders.isAllowed(*emptyFolder));
    // Inner is a folder too, but it has a child, and a folder with children is counted only if
    // something in it passes. Its one child is a leaf, which kind 1 rejects.
    EXPECT_EQ(root.numberOfDescendants(&folders), 1u) << "Empty only: the leaves fail";
    QVLibraryEntryFilter leaves(2, {}, {}, {}, "", "");
    EXPECT_FALSE(leaves.isAllowed(*inner));

    const KWUUID type(1, 2, 3, 4), other(5, 6, 7, 8);
    spin->setFactoryID(type);
    EXPECT_EQ(spin->getFactory(), nullptr) << "unknown identifiers resolve to no factory";
    // The three identifiers are a first included type, a second included type and an excluded
    // type. Once the first is set, matching either of the two is enough, as spin does below
    // through the second.
    QVLibraryEntryFilter onlySecond(0, {}, type, {}, "", "");
    EXPECT_TRUE(onlySecond.isAllowed(*fade)) << "include type 2 alone sets no requirement";
    QVLibraryEntryFilter include(0, other, type, {}, "", "");
    EXPECT_TRUE(include.isAllowed(*spin));
    EXPECT_FALSE(include.isAllowed(*fade));
    QVLibraryEntryFilter exclude(0, {}, {}, type, "", "");
    EXPECT_FALSE(exclude.isAllowed(*spin));
}

TEST(QVLibraryEntry, SortingAndFixedOrder)
{
    Entry root(nullptr, "r");
    // The names mix upper and lower case to show that sorting ignores it: by plain character codes
    // Delta would come before beta.
    for (const char* name : {"beta", "Alpha", "gamma"})
        add(root, name);
    Ref sub = folder(root, "Delta");
    add(*sub, "z");
    add(*sub, "a");
    auto names = [](Entry& e) {
        std::string out;
        for (const auto& c : e.getDescendants())
            out += c->getName() + ",";
        return out;
    };
    root.sortByName();
    EXPECT_EQ(names(root), "Alpha,beta,Delta,gamma,");
    EXPECT_EQ(names(*sub), "a,z,");
    root.sort(Entry::SortOrder::nameFoldersLast);
    EXPECT_EQ(names(root), "Alpha,beta,gamma,Delta,");
    // The direction turns the names around but not the groups, so the folder still comes last. The
    // sort also reaches into Delta, whose children become z, a.
    root.sort(Entry::SortOrder::nameDescendingFoldersLast);
    EXPECT_EQ(names(root), "gamma,beta,Alpha,Delta,");

    EXPECT_EQ(names(*sub), "z,a,");
    // The flag stops the sort at this entry before it gets to the children, so both levels keep
    // the order of the previous sort.
    root.setFlags(Entry::kFixedOrder);
    root.sort(Entry::SortOrder::icons);
    EXPECT_EQ(names(root), "gamma,beta,Alpha,Delta,");
    EXPECT_EQ(names(*sub), "z,a,") << "a fixed entry's subtree stays unsorted";
}

TEST(QVLibraryEntry, ArchiveMarksAndKeys)
{
    Entry root(nullptr, "r");
    Ref content = folder(root, "Content");
    add(*content, "Blur", 0, false); // a content entry: not a file
    Ref files = folder(root, "Files");
    add(*files, "a.png");
    Ref empty = folder(root, "Empty");
    // Marks what is worth archiving, from the leaves up: a folder holding nothing but content
    // entries gets no mark.
    root.checkForFileEntries();
    EXPECT_FALSE(content->shouldBeArchived());
    EXPECT_TRUE(files->shouldBeArchived());
    EXPECT_TRUE(empty->shouldBeArchived()) << "an empty folder is kept";

    rt::Json object = rt::Json::object();
    // The last word uses all 32 bits, to show that it is stored as an unsigned number and does not
    // come back negative or get refused.
    files->setFactoryID(KWUUID(1, 2, 3, 0xffffffffu));
    files->encode(object);
    EXPECT_FALSE(files->getFlags() & Entry::kArchiveMark) << "encoding clears the mark";
    Entry back(nullptr, "");
    ASSERT_TRUE(back.decode(object));
    EXPECT_EQ(back.getName(), "Files");
    // files has lost its archive mark by now, so equal flags also show that the mark does not come
    // back through the archive.
    EXPECT_EQ(back.getFlags(), files->getFlags());
    EXPECT_EQ(back.getFactoryID(), KWUUID(1, 2, 3, 0xffffffffu));
    EXPECT_EQ(back.getFactory(), nullptr);

    // Every stored field comes back; what was never set reads back empty.
    files->setDescription("Stills of the week", false);
    files->setTheme("Motion", false);
    // Stored in two parts: "Files" under dispName and ".plxe" under ext.
    files->setDisplayName("Files.plxe");
    files->setModifiedDate(1234567890.5);
    // More than 32 bits can hold, so a size cut down on its way through the archive would show.
    files->setFileSize(5000000000ull);
    rt::Json full = rt::Json::object();
    files->encode(full);
    for (const char* key : {"name", "flags", "modDate", "fileSize", "type0", "type1", "type2", "type3", "desc", "ext",
                            "dispName", "theme"})
        EXPECT_NE(full.find(key), nullptr) << key;
    Entry again(nullptr, "");
    ASSERT_TRUE(again.decode(full));
    EXPECT_EQ(again.getDescription(), "Stills of the week");
    EXPECT_EQ(again.getTheme(), "Motion");
    EXPECT_EQ(again.getDisplayName(), "Files");
    EXPECT_EQ(again.getHiddenExtension(), ".plxe");
    EXPECT_EQ(again.getModifiedDate(), std::optional<double>(1234567890.5));
    EXPECT_EQ(again.getFileSize(), 5000000000ull);
    Entry plain(nullptr, "plain");
    rt::Json none = rt::Json::object();
    plain.encode(none);
    Entry plainBack(nullptr, "");
    ASSERT_TRUE(plainBack.decode(none));
    EXPECT_EQ(plainBack.getModifiedDate(), std::nullopt);
    EXPECT_EQ(plainBack.getDescription(), "");
    EXPECT_EQ(plainBack.getHiddenExtension(), "");
    EXPECT_EQ(plainBack.getDisplayName(), "plain");

    // Starts from the object that decoded well above and changes one value at a time, so the
    // failure is due to that value.
    rt::Json bad = object;
    bad.set("flags", rt::Json::string("x"));
    EXPECT_FALSE(back.decode(bad));
    bad = object;
    bad.set("type0", rt::Json::number(-1));
    EXPECT_FALSE(back.decode(bad));
}

TEST(QVLibraryEntry, CreateDirectoryStructure)
{
    rt::test::TempFolder temp;
    rt::test::ScopedEnvironment env;
    // The display name is written for the current language. Fixing it to German is what makes the
    // lookup for "de" below find the name, while "fr" falls back to the folder name without
    // ".localized".
    env.set("LANGUAGE", "de");
    Roots roots(temp / "missing/user/Library", "");
    Entry root(nullptr, "Favorites.localized");
    root.setFlags(0x20);
    // Quotes and a backslash have to be escaped in the written strings file, or the name would not
    // read back the same.
    root.setDisplayName("Lieblings \"Sachen\" \\ x");
    auto sub = std::make_shared<DiskEntry>(&root, "Sub");
    sub->setFlags(0x20);
    root.addDescendant(sub);
    // Called on the child: its parents, up to and including the root path, are made on the way.
    ASSERT_TRUE(sub->createDirectoryStructure()) << "a missing root is made with its parents";
    EXPECT_TRUE(rt::FileSystem::isDirectory(temp / "missing/user/Library/Favorites.localized/Sub"));

    const std::string localized = temp / "missing/user/Library/Favorites.localized";
    EXPECT_EQ(rt::FileSystem::displayName(localized, {"fr"}), "Favorites");
    EXPECT_EQ(rt::FileSystem::displayName(localized, {"de"}), "Lieblings \"Sachen\" \\ x") << "escaped and read back";

    // A parent that cannot be made fails its child.
    temp.write("file", "x");
    // A regular file stands where a folder would be needed, so nothing can be created beneath it.
    Roots blocked(temp / "file/Library", "");
    Entry broken(nullptr, "Root");
    broken.setFlags(0x20);
    auto child = std::make_shared<DiskEntry>(&broken, "Child");
    child->setFlags(0x20);
    broken.addDescendant(child);
    EXPECT_FALSE(child->createDirectoryStructure());
}

TEST(QVLibraryEntry, DeletionIntoAScratchTrash)
{
    rt::test::TempFolder temp;
    // The trash lies inside the temporary folder and is in force while the scope lives, so the
    // test never reaches the user's own trash.
    rt::FreedesktopTrash trash(temp / "Trash");
    rt::TrashScope scope(trash);
    Roots roots(temp / "Library", "");
    temp.write("Library/Cat/a.png", "a");
    temp.write("Library/Cat/b.png", "b");
    temp.write("Library/Cat/Scene.plxn", "s");

    Entry root(nullptr, "Cat");
    root.setFlags(0x20);
    Ref a = add(root, "a.png", 0x20);
    Ref b = add(root, "b.png", 0x20 | Entry::kReadOnly);
    Ref scene = add(root, "Scene.plxn", 0x20 | Entry::kDocumentFile);
    Ref content = add(root, "Blur", 0x20, false);
    EXPECT_FALSE(b->canBeDeleted());
    EXPECT_FALSE(content->canBeDeleted());
    // The check is given the absolute path of the entry. It captures temp by reference and is
    // shared by all entries, so it is taken out again before temp goes away; after that the scene
    // can be deleted like any file.
    QVLibraryEntry::setOpenDocumentCheck([&](const std::string& path) { return path == temp / "Library/Cat/Scene.plxn"; });
    EXPECT_FALSE(scene->canBeDeleted()) << "an open document stays";
    QVLibraryEntry::setOpenDocumentCheck(nullptr);

    for (const auto& e : root.getDescendants())
        e->select();
    // All four entries are selected, but those that cannot be deleted are passed over without
    // making the whole call fail. a.png and Scene.plxn go, which leaves two.
    EXPECT_TRUE(root.deleteSelected());
    EXPECT_TRUE(rt::FileSystem::exists(temp / "Trash/files/a.png"));
    EXPECT_FALSE(rt::FileSystem::exists(temp / "Library/Cat/a.png"));
    EXPECT_TRUE(rt::FileSystem::exists(temp / "Library/Cat/b.png"));
    ASSERT_EQ(root.numberOfDescendants(), 2u) << "b (read-only) and Blur remain";

    rt::RecordingTrash refusing;
    // Makes each move to the trash report failure. The entry may leave the tree only after its
    // file has been moved, so c stays in the list.
    refusing.answer = false;
    rt::TrashScope refuse(refusing);
    Ref c = add(root, "c.png", 0x20);
    EXPECT_FALSE(c->deleteEntry());
    EXPECT_EQ(root.numberOfDescendants(), 3u) << "a failed move keeps the entry";
}

TEST(QVLibraryEntry, IconsAreMadeOnceAndSharedWithClones)
{
    auto icon = std::make_shared<QVLibraryIcon>();
    icon->width = 100;
    icon->height = 50;
    int loads = 0;
    // The loader answers one name and gives null for the others, which the entry has to cope with.
    // It refers to local variables, so it is removed at the end of the test.
    QVLibraryEntry::setIconLoader([&](const std::string& name) {
        ++loads;
        return name == "M_Library_Folder_Icon" ? icon : nullptr;
    });
    Entry root(nullptr, "r");
    EXPECT_EQ(root.getIcon(64, 64), nullptr) << "a leaf has no folder icon";
    add(root, "x");
    auto shown = root.getIcon(64, 64);
    ASSERT_EQ(shown, icon);
    // getIcon() hands out the shared icon and resizes that very object: 100x50 fitted into 64x64
    // is scaled by 0.64 to 64x32. A later call with another size changes it for everyone who holds
    // it.
    EXPECT_DOUBLE_EQ(icon->width, 64);
    EXPECT_DOUBLE_EQ(icon->height, 32) << "the aspect is kept";
    root.getIcon(10, 40);
    EXPECT_DOUBLE_EQ(icon->width, 10);
    EXPECT_DOUBLE_EQ(icon->height, 5);

    Ref clone = root.copy();
    clone->setCloneOf(&root);
    // Drops the icons the copy may have brought along, so that the one returned next has to come
    // from the entry it is a clone of.
    clone->resetIcons();
    EXPECT_EQ(clone->getIcon(64, 64), icon) << "the clone takes its source's icon";
    // The loader counts every name it is asked for, including those it answers with null. Neither
    // the second size nor the clone adds to the four calls.
    EXPECT_EQ(loads, 4) << "the class icons load once";
    QVLibraryEntry::setIconLoader(nullptr);
}

} // namespace
