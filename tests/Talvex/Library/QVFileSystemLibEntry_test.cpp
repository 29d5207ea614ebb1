/*
 * Builds library entry trees from a fixture folder and from temporary folders, then checks what
 * the entries report about names, flags, sizes and children. The merge tests go through
 * buildMergedTree, which reads one location at a time into the same root, and look at the result
 * through childrenByName. The root paths are static and an empty path stands for them, so they
 * have to be in place before a tree is built. The last two tests leave the roots alone and cover
 * mount table parsing and the archive round trip.
 */
#include <Talvex/Library/QVFileSystemLibEntry.h>

#include "../../platform/runtime/fixtures/TempFolder.h"
#include "support/LibraryRoots.h"

#include <runtime/FileSystem.h>
#include <runtime/Json.h>

#include <gtest/gtest.h>

#include <map>

namespace {

using Entry = QVLibraryEntry;
using FSEntry = QVFileSystemLibEntry;

const std::string kFixture = std::string(PLEXA_TEST_DATA_DIR) + "/library";

// Each test declares its owner before the tree, so the owner is destroyed after the entries that
// were given its address.
class LibraryOwner : public QVLibraryOwner {
public:
    bool isLibraryModule() const override { return true; }
    bool collapseSequences() const override { return collapse; }
    // Read through collapseSequences(), so a test can change it between two builds with one owner.
    bool collapse = true;
};

// The library's merge of the four roots, in the library module's order.
FSEntry::Ref buildMergedTree(QVLibraryOwner& owner)
{
    // Each pass sets a location bit on the root and then reads with that bit as argument: 0x40,
    // 0x800, 0x20, 0x4000. Folders of the same name gather the bits of each pass that found them.
    auto root = FSEntry::buildTreeForPath("", "Library Root", 0x40, &owner);
    root->forceReadOfContents(0x40);
    // The first location's bit is taken off before the 0x800 pass and comes back with 0x40060,
    // which holds 0x40 and 0x20 together.
    root->clearFlags(0x40);
    root->setFlags(0x40800);
    root->forceReadOfContents(0x800);
    root->setFlags(0x40060);
    root->forceReadOfContents(0x20);
    root->setFlags(0x44000);
    root->forceReadOfContents(0x4000);
    return root;
}

// Indexes direct children only. The pointers are borrowed from the folder and are valid only while
// its tree lives; of two children with one name, the later would replace the earlier.
std::map<std::string, Entry*> childrenByName(Entry& folder)
{
    std::map<std::string, Entry*> out;
    for (const auto& child : folder.getDescendants())
        out[child->getName()] = child.get();
    return out;
}

TEST(QVFileSystemLibEntry, MergesTheFourRoots)
{
    plexatest::LibraryRoots roots(kFixture);
    LibraryOwner owner;
    auto root = buildMergedTree(owner);

    auto top = childrenByName(*root);
    ASSERT_TRUE(top.count("Content.localized"));
    Entry& content = *top["Content.localized"];
    // 0x4860 is 0x4000 + 0x800 + 0x40 + 0x20, so a location that made a second folder instead of
    // merging would leave a bit out here.
    EXPECT_EQ(content.getFlags() & Entry::kRootMask, 0x4860u) << "one folder carries all four location bits";
    EXPECT_TRUE(content.getFlags() & Entry::kFolder);
    EXPECT_EQ(content.getDisplayName(), "Content");
    ASSERT_TRUE(top.count("Gradients.localized"));
    EXPECT_EQ(top["Gradients.localized"]->getFlags() & Entry::kRootMask, 0x40u);

    auto files = childrenByName(content);
    // For an unlisted name the location is a filler 0 and is not compared.
    const struct {
        const char* name;
        bool listed;
        std::uint32_t location;
    } cases[] = {
        {"Shared Logo.plxl", true, 0x40},  {"Shared Logo.png", false, 0}, {"Lonely.png", true, 0x40},
        {"Bundled.txt", true, 0x800},      {"Logo.plxl", true, 0x20},     {"Logo.png", true, 0x20},
        {"notes.txt", true, 0x20},         {"readme.rtf", true, 0x20},    {"data.bin", false, 0},
        {"broken.plxl", false, 0},         {"secret.txt", false, 0},      {".dotfile.txt", false, 0},
        {".hidden", false, 0},             {"old.txt", true, 0x4000},     {"Stills", true, 0x20},
        {"Described.plxl", true, 0x20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The assertion has to stop the test here, because operator[] on an absent name would
        // insert a null pointer that the next check dereferences.
        ASSERT_EQ(files.count(c.name) == 1, c.listed);
        if (c.listed) {
            EXPECT_EQ(files[c.name]->getFlags() & Entry::kRootMask, c.location);
        }
    }
    Entry& logo = *files["Logo.plxl"];
    EXPECT_TRUE(logo.getFlags() & Entry::kXML);
    EXPECT_EQ(logo.getDisplayName(), "Logo");
    EXPECT_EQ(logo.getHiddenExtension(), ".plxl");
    EXPECT_EQ(logo.getDescription(), "The user's logo");
    EXPECT_EQ(logo.getTheme(), "Bold");
    EXPECT_FALSE(logo.getFlags() & Entry::kDocumentFile);
    EXPECT_TRUE(files["Shared Logo.plxl"]->getFlags() & Entry::kDocumentFile) << "a scene element";
    EXPECT_TRUE(files["Bundled.txt"]->isReadOnly()) << "bundle content outside the user folder";
    EXPECT_FALSE(files["notes.txt"]->isReadOnly());
    // The root was built from an empty path, yet a merged child still resolves to the real file in
    // the location that supplied it.
    EXPECT_EQ(*files["notes.txt"]->getAbsolutePath(false), kFixture + "/user/Content.localized/notes.txt");
}

TEST(QVFileSystemLibEntry, SequencesAndTheLinkLoop)
{
    plexatest::LibraryRoots roots(kFixture);
    LibraryOwner owner;
    auto root = buildMergedTree(owner);
    Entry* content = root->findDescendant("Content.localized", false, 0);
    ASSERT_NE(content, nullptr);
    Entry* stills = content->findDescendant("Stills", false, 0);
    ASSERT_NE(stills, nullptr);
    auto children = childrenByName(*stills);
    EXPECT_EQ(children.size(), 3u) << "the sequence, Wide and Tall; the loop link is not followed";
    ASSERT_TRUE(children.count("clip.[0001-0005].png"));
    Entry& sequence = *children["clip.[0001-0005].png"];
    EXPECT_TRUE(sequence.isSequence());
    // The expected size is summed from the frames on disk, so the fixture images can change
    // without a constant to update. For n = 3 the name is "/clip.0003.png".
    std::uint64_t total = 0;
    for (int n = 1; n <= 5; ++n) {
        std::string bytes;
        char name[32];
        std::snprintf(name, sizeof name, "/clip.%04d.png", n);
        rt::FileSystem::readFile(kFixture + "/user/Content.localized/Stills" + name, bytes);
        total += bytes.size();
    }
    EXPECT_EQ(sequence.getFileSize(), total);
    EXPECT_EQ(sequence.getSequenceFramePaths().size(), 5u);
    EXPECT_EQ(children.count("loop"), 0u);

    owner.collapse = false;
    // A second tree is built after the switch, so children already read under the old setting play
    // no part.
    auto single = FSEntry::buildTreeForPath(kFixture + "/user/Content.localized/Stills", "Stills", 0, &owner);
    EXPECT_EQ(single->numberOfDescendants(), 7u) << "five stills, Wide and Tall";
}

TEST(QVFileSystemLibEntry, LinksStopAtFourOnAPath)
{
    rt::test::TempFolder temp;
    temp.write("a/file.txt", "x");
    // a/l1 → ../b, b/l2 → ../c, ... five links deep, no loop.
    const char* names[] = {"a", "b", "c", "d", "e", "f"};
    // Each link has the same name and a relative target, which resolves from the folder holding
    // it: a/link leads to b, b/link to c, and so on to f.
    for (int i = 0; i < 5; ++i) {
        temp.mkdir(names[i + 1]);
        temp.write(std::string(names[i + 1]) + "/file.txt", "x");
        ASSERT_EQ(::symlink((std::string("../") + names[i + 1]).c_str(),
                            (temp / (std::string(names[i]) + "/link")).c_str()),
                  0);
    }
    LibraryOwner owner;
    auto root = FSEntry::buildTreeForPath(temp / "a", "a", 0, &owner);
    root->forceReadOfContents();
    int depth = 0;
    // Follows the "link" child from folder to folder, counting steps, until a folder lists none.
    // Without the limit the walk would count 5; the link in the last folder reached must not be
    // listed.
    for (Entry* e = root.get(); e;) {
        Entry* next = nullptr;
        for (const auto& c : e->getDescendants())
            if (c->getName() == "link")
                next = c.get();
        if (next)
            ++depth;
        e = next;
    }
    EXPECT_EQ(depth, FSEntry::kMaxLinksOnPath);
}

TEST(QVFileSystemLibEntry, RootTestIsExactAtAComponentBoundary)
{
    rt::test::TempFolder temp;
    // "Library" is a plain string prefix of "Library2", so a test by prefix alone would take the
    // second root for part of the first. The folders differing only in case need a case-sensitive
    // file system.
    temp.write("Library2/Content/x.txt", "x");
    temp.write("Library/content/y.txt", "y");
    temp.write("Library/Content/z.txt", "z");
    plexatest::LibraryRoots saved;
    // Static paths, so they must be assigned before the build; clearing the other two leaves just
    // two locations to merge.
    Entry::kUserRootPath = temp / "Library";
    Entry::kGlobalRootPath = temp / "Library2";
    Entry::kPreTollanUserRootPath.clear();
    Entry::kAppBundleRootPath.clear();
    LibraryOwner owner;
    auto root = FSEntry::buildTreeForPath("", "Library Root", 0x40, &owner);
    root->forceReadOfContents(0x40);
    root->setFlags(0x40020);
    root->forceReadOfContents(0x20);
    auto top = childrenByName(*root);
    ASSERT_EQ(top.size(), 2u) << "\"Content\" and \"content\" are two folders";
    // 0x60 is 0x40 from Library2 plus 0x20 from Library.
    EXPECT_EQ(top["Content"]->getFlags() & Entry::kRootMask, 0x60u);
    EXPECT_EQ(top["content"]->getFlags() & Entry::kRootMask, 0x20u) << "Library2 is not inside Library";
}

TEST(QVFileSystemLibEntry, VolumesFromMountInfo)
{
    // The fifth field is the mount point, with a space written as \040, and the type follows the
    // lone dash. Left out are proc, both tmpfs mounts, /srv/data, the malformed line and
    // /home/me2/x, which only shares leading letters with the home folder /home/me.
    const std::string text =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "23 22 0:21 / /proc rw - proc proc rw\n"
        "24 22 0:22 / /run/media/me/USB\\040Stick rw - vfat /dev/sdb1 rw\n"
        "25 22 0:23 / /mnt/share rw - nfs4 server:/x rw\n"
        "26 22 0:24 / /home/me/remote rw - fuse.sshfs me@host: rw\n"
        "27 22 0:25 / /tmp rw - tmpfs tmpfs rw\n"
        "28 22 0:26 / /srv/data rw - ext4 /dev/sdc1 rw\n"
        "29 22 0:27 / /mnt/ram rw - tmpfs tmpfs rw\n"
        "30 22 0:28 / /home/me2/x rw - ext4 /dev/sdd1 rw\n"
        "bad line\n";
    const auto volumes = FSEntry::volumesFromMountInfo(text, "/home/me");
    ASSERT_EQ(volumes.size(), 4u);
    EXPECT_EQ(volumes[0].path, "/");
    EXPECT_TRUE(volumes[0].local);
    EXPECT_EQ(volumes[1].path, "/run/media/me/USB Stick");
    EXPECT_EQ(volumes[1].name, "USB Stick");
    EXPECT_EQ(volumes[2].path, "/mnt/share");
    EXPECT_FALSE(volumes[2].local);
    EXPECT_EQ(volumes[3].path, "/home/me/remote");
    EXPECT_FALSE(volumes[3].local);

    // This tree comes from the running machine, so only facts that hold on any machine are
    // checked.
    auto computer = FSEntry::buildTree();
    EXPECT_TRUE(computer->getFlags() & Entry::kVolume);
    EXPECT_FALSE(computer->getFlags() & Entry::kContentsUnread);
    ASSERT_GE(computer->numberOfDescendants(), 1u);
    EXPECT_EQ(computer->getDescendant(0)->getFlags() & 0x1400000u, 0x1400000u);
}

TEST(QVFileSystemLibEntry, CreationFlagsAndArchiveKeys)
{
    FSEntry favorites(nullptr, "Favorites.localized", Entry::kFolder);
    EXPECT_EQ(favorites.getDisplayName(), "Favorites");
    EXPECT_TRUE(favorites.prefersAlias());
    EXPECT_FALSE(favorites.isLeaf());
    EXPECT_TRUE(favorites.getFlags() & Entry::kContentsUnread);
    EXPECT_TRUE(favorites.hasDescendants()) << "a root answers yes";

    FSEntry movie(nullptr, "clip.mov", 0x20);
    // 250 frames at 25 per second make 10 seconds, hence "00:00:10:00".
    movie.setMediaFacts(1920, 1080, 25, 250);
    EXPECT_EQ(movie.getDurationAsString(), "00:00:10:00");
    rt::Json object = rt::Json::object();
    movie.encode(object);
    FSEntry back(nullptr, "", 0);
    ASSERT_TRUE(back.decode(object));
    EXPECT_EQ(back.getName(), "clip.mov");
    EXPECT_EQ(back.getWidth(), 1920u);
    EXPECT_EQ(back.getDuration(), 250u);

    // Every media key is written and reads back as it was.
    movie.setAudioFacts(2, 6, 480000, 48000, 3);
    movie.setCodecNames("H.264", "Millions of Colors");
    rt::Json full = rt::Json::object();
    movie.encode(full);
    for (const char* key : {"width", "height", "frameRate", "frames", "depthName", "vCodec", "par", "aCodec", "aTracks",
                            "aChan", "aSamples", "aRate", "BPS"})
        EXPECT_NE(full.find(key), nullptr) << key;
    FSEntry again(nullptr, "", 0);
    ASSERT_TRUE(again.decode(full));
    EXPECT_EQ(again.getHeight(), 1080u);
    EXPECT_DOUBLE_EQ(again.getFrameRate(), 25.0);
    EXPECT_EQ(again.getCodecName(), "H.264");
    EXPECT_EQ(again.getDepthName(), "Millions of Colors");
    // No call above sets the pixel aspect ratio, so this is the default, which is written under
    // "par" all the same.
    EXPECT_DOUBLE_EQ(again.getPixelAspectRatio(), 1.0);
    rt::Json twice = rt::Json::object();
    again.encode(twice);
    // Encoding the decoded entry again and comparing by key also covers keys that are not in the
    // list above.
    for (const std::string& key : full.keys()) {
        SCOPED_TRACE(key);
        const rt::Json* first = full.find(key);
        const rt::Json* second = twice.find(key);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(first->type(), second->type());
        EXPECT_EQ(first->asNumber(), second->asNumber());
        if (first->isString()) {
            EXPECT_EQ(first->asString(), second->asString());
        }
    }
    EXPECT_EQ(twice.find("aSamples")->asNumber(), 480000.0);
    EXPECT_EQ(twice.find("BPS")->asNumber(), 3.0);
    EXPECT_EQ(twice.find("aChan")->asNumber(), 6.0);

    // One value of the wrong type makes the whole decode fail, even though the other keys are
    // still good.
    object.set("vCodec", rt::Json::number(3));
    EXPECT_FALSE(back.decode(object)) << "every value's type is checked";
}

} // namespace
