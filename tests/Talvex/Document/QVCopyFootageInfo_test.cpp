/*
 * These tests check how a map of footage files to copy is built, named, measured and applied to a
 * scene. The naming and size cases call the static helpers directly or fill a map by hand with
 * addRecord. The scene cases put elements or footage into a document, call fileURLToFootageInfoMap
 * with a destination folder and look at the resulting records. The same map then goes to
 * reconnectFootage, which points the scene's objects at their destinations. For footage the copies
 * must be in place by then, because an item moves only to a file that opens. Tests that touch the
 * disk work inside their own ScratchFolder.
 */
#include <Talvex/Document/QVCopyFootageInfo.h>

#include "CopyFootageTestSupport.h"

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

#include <footloom/FLTestClip.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <optional>
#include <set>
#include <string>

namespace qvcopyfootageinfo_test {

using namespace copytest;

TEST(QVCopyFootageInfo, UniqueDestinationNames)
{
    struct Case {
        const char* fileName;
        std::set<std::string> taken;
        const char* expected;
    };
    // The number chosen is the lowest free one, not one past the highest: with "clip.mov" and
    // "clip 2.mov" taken, the answer is "clip 1.mov". For a sequence, a taken name clashes only if
    // it is a frame the candidate would write. So take050.png blocks take[001-120].png, while
    // take121.png and take000.png lie outside the range and take05.png has two digits instead of
    // three.
    const Case cases[] = {
        {"clip.mov", {}, "clip.mov"},
        {"clip.mov", {"other.mov"}, "clip.mov"},
        {"clip.mov", {"clip.mov"}, "clip 1.mov"},
        {"clip.mov", {"clip.mov", "clip 1.mov", "clip 2.mov"}, "clip 3.mov"},
        {"clip.mov", {"clip.mov", "clip 2.mov"}, "clip 1.mov"},
        // Only the last dot starts the extension; a leading dot does not.
        {"shot.final.tif", {"shot.final.tif"}, "shot.final 1.tif"},
        {"README", {"README"}, "README 1"},
        {".hidden", {".hidden"}, ".hidden 1"},
        // Sequences: "(n)" before the frame-range bracket, and any frame file
        // of the candidate counts as taken.
        {"take[001-120].png", {}, "take[001-120].png"},
        {"take[001-120].png", {"take[001-120].png"}, "take(1)[001-120].png"},
        {"take[001-120].png", {"take050.png"}, "take(1)[001-120].png"},
        {"take[001-120].png", {"take121.png", "take000.png", "take05.png"}, "take[001-120].png"},
        {"take[001-120].png", {"take001.png", "take(1)120.png"}, "take(2)[001-120].png"},
        {"take[001-120].png", {"take001.jpg", "takes001.png"}, "take[001-120].png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        EXPECT_EQ(QVCopyFootageInfo::uniqueDestinationName(c.fileName, c.taken), c.expected);
    }
}

TEST(QVCopyFootageInfo, SizesAndFileCountsCountEveryFrame)
{
    ScratchFolder folder;
    writeFile(folder / "clip.mov", randomBytes(1234, 1));
    for (int frame : {1, 2, 4}) // frame 3 is missing
        writeFile(folder / ("f" + std::to_string(frame) + ".png"), randomBytes(100, std::uint32_t(frame)));
    writeFile(folder / "f5.jpg", randomBytes(999, 9)); // another suffix

    QVCopyFootageMap map;
    addRecord(map, folder / "clip.mov", folder / "out/clip.mov");
    addRecord(map, folder / "f[1-4].png", folder / "out/f[1-4].png");
    addRecord(map, folder / "missing.mov", folder / "out/missing.mov");
    // The size is there before any call that adds up or updates sizes, so a record made by
    // addRecord can report it straight away.
    EXPECT_EQ(map.at(folder / "clip.mov").sizeInBytes(), 1234u);
    EXPECT_TRUE(map.at(folder / "clip.mov").sizeIsValid());
    // One frame that cannot be read leaves the whole sequence unmeasured.
    EXPECT_FALSE(map.at(folder / "f[1-4].png").sizeIsValid());
    // An unmeasured record reports 0, not the 300 bytes of the three frames that exist. Only
    // sizeIsValid tells it apart from a file that really is empty.
    EXPECT_EQ(map.at(folder / "f[1-4].png").sizeInBytes(), 0u);
    EXPECT_FALSE(map.at(folder / "missing.mov").sizeIsValid());
    // The count comes from the names, not from the disk: f[1-4].png counts 4 although frame 3 is
    // absent, and missing.mov counts 1 although there is no such file.
    EXPECT_EQ(QVCopyFootageInfo::fileCount(map), 1u + 4u + 1u);
    EXPECT_EQ(QVCopyFootageInfo::totalSizeInBytes(map, false), 1234u);

    // Measured sizes stay until an update is forced; unmeasured ones are
    // measured again each time.
    writeFile(folder / "clip.mov", randomBytes(10, 2));
    // Frame 3 completes the sequence, so the next unforced total can measure it at 4 x 100 = 400
    // bytes. clip.mov was measured before and still counts as 1234, although the file now has 10
    // bytes.
    writeFile(folder / "f3.png", randomBytes(100, 3));
    EXPECT_EQ(QVCopyFootageInfo::totalSizeInBytes(map, false), 1234u + 400u);
    // Forcing measures clip.mov again: 10 + 400, with the missing file still adding 0.
    EXPECT_EQ(QVCopyFootageInfo::totalSizeInBytes(map, true), 410u);
    EXPECT_EQ(map.at(folder / "clip.mov").sizeInBytes(), 10u);
    std::filesystem::remove(folder / "f3.png");
    // A forced update that fails returns false and keeps the earlier measurement. A valid size
    // therefore means that the source was measured once, not that all its files can still be read.
    EXPECT_FALSE(map.at(folder / "f[1-4].png").updateSize(true));
    EXPECT_TRUE(map.at(folder / "f[1-4].png").sizeIsValid()); // as it was

    // A range far larger than the files on disk is not measured (and not
    // asked for frame by frame).
    EXPECT_FALSE(QVCopyFootageInfo::measureSource(KWURL(KWString::fromUTF8(folder / "f[1-999999999].png"))));

    // 100 frames: 100 files, the sum of their sizes.
    for (int frame = 1; frame <= 100; ++frame)
        writeFile(folder / ("s" + std::to_string(1000 + frame).substr(1) + ".png"),
                  randomBytes(std::size_t(frame), std::uint32_t(frame)));
    // The frames just written are named s001.png to s100.png: for frame 7, to_string gives "1007"
    // and substr(1) leaves "007", which matches the three digits of the range.
    QVCopyFootageMap hundred;
    addRecord(hundred, folder / "s[001-100].png", folder / "out/s[001-100].png");
    EXPECT_EQ(QVCopyFootageInfo::fileCount(hundred), 100u);
    // Frame n holds n bytes, so the total is 1 + 2 + ... + 100 = 100 x 101 / 2 = 5050. Leaving out
    // any one frame would change the sum.
    EXPECT_EQ(QVCopyFootageInfo::totalSizeInBytes(hundred, false), 5050u);
    // The range in the name is expanded without looking for the files: f3.png was removed above
    // and is still listed. A plain file gives an empty list, so an empty result does not mean that
    // there is nothing to copy.
    EXPECT_EQ(QVCopyFootageInfo::QV_imageSequenceURLs(KWURL(KWString::fromUTF8(folder / "f[1-3].png"))).size(), 3u);
    EXPECT_TRUE(QVCopyFootageInfo::QV_imageSequenceURLs(KWURL(KWString::fromUTF8(folder / "clip.mov"))).empty());

    // Measuring without adding up: every record, the measured ones again
    // only when forced; a file and a folder by their sizes.
    struct Item {
        const char* what;
        std::string path;
        // Empty where there is no single file to measure: a folder, a path with nothing there, or
        // the bracketed name of a sequence, whose frames exist only under their own names.
        std::optional<std::uint64_t> size;
        bool sequence;
    };
    writeFile(folder / "seven.bin", randomBytes(7, 7));
    std::filesystem::create_directories(folder / "a-folder");
    const Item items[] = {
        {"a file", folder / "seven.bin", 7u, false},
        {"a folder is no item of a size", folder / "a-folder", std::nullopt, false},
        {"nothing there", folder / "none.bin", std::nullopt, false},
        {"a sequence name", folder / "s[001-100].png", std::nullopt, true},
    };
    for (const Item& item : items) {
        EXPECT_EQ(QVCopyFootageInfo::QV_sizeOfItemAtPath(item.path), item.size) << item.what;
        EXPECT_EQ(QVCopyFootageInfo::QV_isImageSequenceURL(KWURL(KWString::fromUTF8(item.path))), item.sequence)
            << item.what;
    }
    QVCopyFootageMap two;
    addRecord(two, folder / "seven.bin", folder / "out/seven.bin");
    addRecord(two, folder / "s[001-100].png", folder / "out/s[001-100].png");
    QVCopyFootageInfo::updateSizes(two, false);
    EXPECT_TRUE(two.at(folder / "seven.bin").sizeIsValid());
    EXPECT_EQ(two.at(folder / "seven.bin").sizeInBytes(), 7u);
    EXPECT_EQ(two.at(folder / "s[001-100].png").sizeInBytes(), 5050u);
    writeFile(folder / "seven.bin", randomBytes(9, 7));
    QVCopyFootageInfo::updateSizes(two, false);
    EXPECT_EQ(two.at(folder / "seven.bin").sizeInBytes(), 7u) << "measured once unless forced";
    QVCopyFootageInfo::updateSizes(two, true);
    EXPECT_EQ(two.at(folder / "seven.bin").sizeInBytes(), 9u);
}

TEST(QVCopyFootageInfo, NoListWithoutADocumentOrDestination)
{
    // Without a document the result has no value, which differs from a map with no records.
    // Callers have to check the optional before they use the map.
    EXPECT_FALSE(QVCopyFootageInfo::fileURLToFootageInfoMap(nullptr, true, "/tmp").has_value());
    QVCopyFootageMap map;
    QVCopyFootageInfo::reconnectFootage(map, nullptr); // nothing happens without a scene
}

// An element showing the content of a file, as a text-from-file generator
// does.
class FileContentElement : public QVElement {
public:
    // An empty path becomes a default KWURL, the form an element has when it loads no file. The
    // collection must skip such an element.
    explicit FileContentElement(const std::string& path)
        : QVElement(nullptr, KWString("file text"), 0), url(path.empty() ? KWURL() : KWURL(KWString::fromUTF8(path)))
    {
    }
    KWURL getLoadedFileURL() const override { return url; }
    void setLoadedFileURL(const KWURL& to) override
    {
        url = to;
        ++moves;
    }
    KWURL url;
    // Counts every call of setLoadedFileURL, even one that passes the same URL. Comparing url
    // alone could not show that an element was set a second time.
    int moves = 0;
};

TEST(QVCopyFootageInfo, FilesThatElementsLoadAreCollectedAndFollowTheirCopies)
{
    ScratchFolder folder;
    writeFile(folder / "lines.txt", "one\ntwo\n");
    QVDocument document(false);
    QVScene* scene = document.getScene();
    ASSERT_NE(scene, nullptr);
    auto* first = new FileContentElement(folder / "lines.txt");
    auto* second = new FileContentElement(folder / "lines.txt");
    auto* none = new FileContentElement("");
    for (QVElement* element : {static_cast<QVElement*>(first), static_cast<QVElement*>(second),
                               static_cast<QVElement*>(none)})
        scene->addRootNodeBefore(element, nullptr);

    std::optional<QVCopyFootageMap> map =
        QVCopyFootageInfo::fileURLToFootageInfoMap(&document, true, folder / "Media");
    ASSERT_TRUE(map.has_value());
    ASSERT_EQ(map->size(), 1u) << "one record for the shared file, none for the element without one";
    const QVCopyFootageInfo& record = map->begin()->second;
    // Both elements are listed in the one record, so the file needs copying only once while
    // reconnectFootage can still reach each of them.
    EXPECT_EQ(record.footageIDs().size(), 2u);
    EXPECT_EQ(record.destinationURL().getPath().toUTF8(), folder / "Media/lines.txt");
    // "one", "two" and their two line ends make 3 + 1 + 3 + 1 = 8 bytes. The record is already
    // measured when the map is returned.
    EXPECT_EQ(record.sizeInBytes(), 8u);

    // This test never creates Media/lines.txt, yet both elements must take the new URL. For files
    // that elements load, the move does not depend on opening the copy, unlike for footage items
    // further down.
    QVCopyFootageInfo::reconnectFootage(*map, scene);
    EXPECT_EQ(first->url.getPath().toUTF8(), folder / "Media/lines.txt");
    EXPECT_EQ(second->url.getPath().toUTF8(), folder / "Media/lines.txt");
    EXPECT_EQ(none->moves, 0);
    // Already at its copy: not set again.
    QVCopyFootageInfo::reconnectFootage(*map, scene);
    EXPECT_EQ(first->moves, 1);
}

TEST(QVCopyFootageInfo, MediaOnlyUnfilledDropZonesShowIsNeverCollected)
{
    ScratchFolder folder;
    QVDocument document(false);
    QVScene* scene = document.getScene();
    ASSERT_NE(scene, nullptr);
    struct Row {
        const char* media;
        bool dropZone;
    };
    // The first two rows are both drop zones, but only the first is left out of the map. The flag
    // alone must not exclude media: a drop zone showing /media/shot.mov counts as filled, and its
    // file has to be copied.
    const Row rows[] = {{"/resources/Drop Zone.tiff", true}, {"/media/shot.mov", true}, {"/media/plain.mov", false}};
    std::uint32_t id = 9100;
    for (const Row& row : rows) {
        auto* footage = new QVFootage(nullptr, "media", ++id);
        scene->addRootNodeBefore(footage, nullptr);
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString(row.media)));
        clip->setVideo(64, 48, 10, CMTimeMake(1, 30));
        footage->setClip(clip);
        auto* element = new QVImageElement(nullptr, "element", ++id);
        scene->addRootNodeBefore(element, nullptr);
        element->setFootage(footage, false, 0);
        element->setIsDropZone(row.dropZone ? 1 : 0);
        scene->addAllDependencies(element);
    }
    // The placeholder must stay out in both modes. With includeUnused set, it must not come back
    // as footage that nothing uses.
    for (const bool includeUnused : {false, true}) {
        std::optional<QVCopyFootageMap> map =
            QVCopyFootageInfo::fileURLToFootageInfoMap(&document, includeUnused, folder / "Media");
        ASSERT_TRUE(map.has_value());
        std::set<std::string> sources;
        for (const auto& entry : *map)
            sources.insert(entry.second.sourceURL().getPath().toUTF8());
        EXPECT_EQ(sources, (std::set<std::string>{"/media/plain.mov", "/media/shot.mov"})) << includeUnused;
    }
}

TEST(QVCopyFootageInfo, EqualNamesFromManyFoldersEachGetACopyOfTheirOwn)
{
    struct Case {
        const char* name;
        std::vector<const char*> sources;
        std::set<std::string> present; // already in the destination folder
        // Compared as a set, so the test does not fix which of several equal-named sources keeps
        // the plain name.
        std::set<std::string> expected;
    };
    // In the second case "a 1.mov" belongs to the file from /w, so the three a.mov files get
    // "a.mov", "a 2.mov" and "a 3.mov". In the third, shot.MOV clashes with shot.mov and no
    // expected name ends in .MOV, so the extension comes out in lower case. Shot.mov differs
    // before the dot and keeps its name.
    const Case cases[] = {
        {"three of one name", {"/x/a.mov", "/y/a.mov", "/z/a.mov"}, {}, {"a.mov", "a 1.mov", "a 2.mov"}},
        {"a source already named like a renamed one keeps its name",
         {"/w/a 1.mov", "/x/a.mov", "/y/a.mov", "/z/a.mov"},
         {},
         {"a 1.mov", "a.mov", "a 2.mov", "a 3.mov"}},
        {"only the extension compares without its case", {"/x/shot.mov", "/y/shot.MOV", "/z/Shot.mov"}, {},
         {"shot.mov", "shot 1.mov", "Shot.mov"}},
        {"a second sequence numbers before its bracket", {"/x/frame[001-100].tif", "/y/frame[001-100].tif"}, {},
         {"frame[001-100].tif", "frame(1)[001-100].tif"}},
        {"different names are left alone", {"/x/a.mov", "/y/b.mov"}, {}, {"a.mov", "b.mov"}},
        {"a file already in the folder is not overwritten", {"/x/a.mov", "/y/b.mov"}, {"a.mov"},
         {"a 1.mov", "b.mov"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        // When nothing is present, the test does not create the Media folder at all, so the list
        // must also work for a destination that does not exist yet.
        for (const std::string& name : c.present)
            writeFile(folder / ("Media/" + name), "old");
        QVDocument document(false);
        QVScene* scene = document.getScene();
        ASSERT_NE(scene, nullptr);
        std::uint32_t id = 9200;
        for (const char* source : c.sources) {
            auto* footage = new QVFootage(nullptr, "media", ++id);
            scene->addRootNodeBefore(footage, nullptr);
            // Sources such as /x/a.mov are not created on disk either. Each must still get a
            // record and a name, so naming cannot depend on being able to measure the file.
            auto clip = std::make_shared<FLTestClip>(KWURL(KWString(source)));
            clip->setVideo(64, 48, 10, CMTimeMake(1, 30));
            footage->setClip(clip);
        }
        std::optional<QVCopyFootageMap> map =
            QVCopyFootageInfo::fileURLToFootageInfoMap(&document, true, folder / "Media");
        ASSERT_TRUE(map.has_value());
        ASSERT_EQ(map->size(), c.sources.size());
        std::set<std::string> names;
        for (const auto& entry : *map) {
            const std::string destination = entry.second.destinationURL().getPath().toUTF8();
            // rfind with position 0 can match only at the start, which makes this a test for the
            // prefix.
            EXPECT_EQ(destination.rfind(folder / "Media/", 0), 0u) << destination;
            // Two records sharing a destination would collapse into one entry here, and the
            // comparison below would then fail.
            names.insert(destination.substr(destination.find_last_of('/') + 1));
        }
        EXPECT_EQ(names, c.expected);
    }
}

TEST(QVCopyFootageInfo, UnusedMediaIsCollectedOnlyWhenAskedAndCopiesTakeOverTheirItems)
{
    // Two items on readable stills: one shown by an element, one unused.
    // The unused one is collected only with includeUnused; after the copy
    // every item reads its copy, an item already on it is left alone, and a
    // copy that does not open leaves its item on the old file.
    ScratchFolder folder;
    for (const char* name : {"used.png", "spare.png"})
        std::filesystem::copy_file(PLEXA_TEST_DATA_DIR "/nimbrel/blur.png", folder / name);
    QVDocument document(false);
    QVScene* scene = document.getScene();
    ASSERT_NE(scene, nullptr);
    // The lambda returns a pointer, so it uses EXPECT_EQ: the ASSERT macros of gtest return
    // without a value and compile only in functions returning void. openURL reports success as 0.
    auto bind = [&](const std::string& path, std::uint32_t id) {
        auto* footage = new QVFootage(nullptr, "media", id);
        scene->addRootNodeBefore(footage, nullptr);
        EXPECT_EQ(footage->openURL(KWURL(KWString(path))), 0) << path;
        return footage;
    };
    QVFootage* used = bind(folder / "used.png", 9301);
    QVFootage* spare = bind(folder / "spare.png", 9302);
    // Only the first item gets an element. The second sits in the scene with nothing showing it,
    // which is what makes it unused.
    auto* element = new QVImageElement(nullptr, "element", 9303);
    scene->addRootNodeBefore(element, nullptr);
    element->setFootage(used, false, 0);
    scene->addAllDependencies(element);

    for (const bool includeUnused : {false, true}) {
        std::optional<QVCopyFootageMap> map =
            QVCopyFootageInfo::fileURLToFootageInfoMap(&document, includeUnused, folder / "Media");
        ASSERT_TRUE(map.has_value());
        std::set<std::string> sources;
        for (const auto& entry : *map)
            sources.insert(entry.second.sourceURL().getPath().toUTF8());
        const std::set<std::string> expected =
            includeUnused ? std::set<std::string>{folder / "used.png", folder / "spare.png"}
                          : std::set<std::string>{folder / "used.png"};
        EXPECT_EQ(sources, expected) << includeUnused;
    }

    // The map has to be built before the copies are put into Media. Files already there count as
    // taken, so building it afterwards would give "used 1.png" instead of "used.png".
    std::optional<QVCopyFootageMap> map = QVCopyFootageInfo::fileURLToFootageInfoMap(&document, true, folder / "Media");
    ASSERT_TRUE(map.has_value());
    // The copy: the used still arrives, the spare one's copy is no picture.
    std::filesystem::create_directories(folder / "Media");
    std::filesystem::copy_file(folder / "used.png", folder / "Media/used.png");
    writeFile(folder / "Media/spare.png", "not a picture");
    QVCopyFootageInfo::reconnectFootage(*map, scene);
    EXPECT_EQ(used->getURL().getPath().toUTF8(), folder / "Media/used.png");
    EXPECT_FALSE(used->getIsFileMissing());
    EXPECT_EQ(spare->getURL().getPath().toUTF8(), folder / "spare.png") << "left on its working file";
    // The failed attempt to open the copy must not mark the item as missing, since its old file is
    // still there and in use.
    EXPECT_FALSE(spare->getIsFileMissing());
    // Holding the clip keeps it alive, so a newly opened one could not end up at the same address
    // and pass the comparison below by accident.
    const std::shared_ptr<FLClip> clip = used->getClip();
    QVCopyFootageInfo::reconnectFootage(*map, scene);
    EXPECT_EQ(used->getClip(), clip) << "already on its copy: not opened again";
}

} // namespace qvcopyfootageinfo_test
