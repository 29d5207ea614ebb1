// The library object writer: file names, free names, the file's sections
// read back through the paste reader, and a failed write leaving nothing.

#include "Talvex/CompositorObject/QVSceneEditTestKit.h"
#include "../../platform/runtime/fixtures/TempFolder.h"
#include "support/LibraryRoots.h"

#include <Talvex/Application/QVFilenameRules.h>
#include <Talvex/Document/XMLtoPasteBoard.h>
#include <Talvex/Library/QVFileSystemLibEntry.h>
#include <Talvex/Library/QVLibraryObjectWriter.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Library/QVLibraryPresetsMap.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/Undo/QVPasteList.h>

#include <kernwell/KWException.h>
#include <kernwell/KWXMLReadStream.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace qvcommandtest {
namespace {

using Writer = QVLibraryObjectWriter;

// Binary mode keeps the bytes as written. A file that cannot be opened gives an empty string, so
// the caller's text checks fail rather than this function.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Directory order is unspecified; the sorted set makes comparisons independent of it. Subfolders
// are listed by name but not entered.
std::set<std::string> filesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& file : std::filesystem::directory_iterator(folder))
        names.insert(file.path().filename().string());
    return names;
}

/// The names of the objects a library object file holds, read back as a
/// paste does.
std::vector<std::string> readBack(const std::string& path)
{
    // The stream works on this buffer, so the string stays in scope until the parse is over.
    const std::string xml = readFile(path);
    QVPasteList read;
    KWXMLReadStream stream(xml.data(), xml.size());
    XMLtoPasteBoard reader(&read, KWString(path), KWString());
    // The handler must be on the stream before parse is called, as it is what fills the list with
    // entries.
    stream.pushHandler(&reader);
    EXPECT_TRUE(stream.parse()) << path;
    std::vector<std::string> names;
    // Entries whose instance is not an object manipulator are left out, and the names keep the
    // order of the file.
    for (const auto& entry : read.getEntries())
        if (auto* object = dynamic_cast<QVObjectManipulator*>(entry->getInstance()))
            names.push_back(object->getName().toUTF8());
    return names;
}

// Gives each test a scene, an empty temporary folder as the user's library root, and the entry
// tree that stands for that folder.
class QVLibraryObjectWriterTest : public SceneCommandTest {
protected:
    QVLibraryObjectWriterTest()
    {
        // The root path has to be set before the tree is built, because the tree is asked for with
        // an empty path below it.
        QVLibraryEntry::kUserRootPath = temp.path() + "/";
        root = QVFileSystemLibEntry::buildTreeForPath("", "Library Root", 0x20, &owner);
        root->forceReadOfContents(0x20);
    }
    // The hook is static. Clearing it here keeps a throwing hook from reaching the next test when
    // an assertion ends a test early.
    ~QVLibraryObjectWriterTest() override
    {
        QVLibraryObjectWriter::setWriteHook(nullptr);
    }
    QVGroup* addLayer(const char* name)
    {
        auto* layer = make<QVGroup>(kLayerClass, name);
        scene->addRootNode(layer);
        return layer;
    }
    // Entries follow the order of the nodes given, so a node's position here is the index passed
    // to writePasteEntryToXML.
    static QVPasteList lend(const std::vector<QVSceneNode*>& nodes)
    {
        QVPasteList list;
        for (QVSceneNode* node : nodes)
            list.append(node->getPasteEntry(node->getRootChannel()));
        return list;
    }

    // Members are destroyed from the last to the first: the entry tree goes before the owner it
    // was built with, and the folder on disk goes last.
    rt::test::TempFolder temp;
    plexatest::LibraryRoots roots;
    QVLibraryOwner owner;
    QVLibraryEntry::Ref root;
};

} // namespace

TEST(QVLibraryObjectWriterNames, NamesBecomeVisibleFileNamesThatLeaveRoomForANumber)
{
    struct Case {
        std::string name, base;
    };
    // Slashes, colons and control characters each become one blank, and leading dots are dropped.
    // So "../x" loses its dots and its slash turns into the blank of " x", while "..." has nothing
    // left and becomes "Untitled", as a name of blanks does.
    const Case cases[] = {
        {"Fire", "Fire"},
        {"a/b:c", "a b c"},
        {"", "Untitled"},
        {".hidden", "hidden"},
        {"...", "Untitled"},
        {"..", "Untitled"},
        {"../x", " x"},
        {"tab\there\x7f", "tab here "},
        {"   ", "Untitled"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Writer::fileBaseName(c.name), c.base) << c.name;
        // The suffix stands for a high number plus the extension, 9 bytes in all, so a base name
        // must still be valid after it is added.
        EXPECT_TRUE(isValidFilename(Writer::fileBaseName(c.name) + " 999.plxl")) << c.name;
    }
    EXPECT_EQ(Writer::StringByReplacingInvalidFilenameChars("a/b:c"), "a b c");

    // 150 two-byte characters (300 bytes) are cut at a character boundary.
    std::string longName;
    for (int i = 0; i < 150; ++i)
        longName += "\xC3\xA9";
    const std::string base = Writer::fileBaseName(longName);
    // The room for the number is set aside when the name is cut, so adding a number later never
    // needs a second cut.
    EXPECT_LE(base.size() + Writer::kNumberRoom, Writer::kMaxNameBytes);
    // Each character takes two bytes, so an odd size would mean that one was cut in half.
    EXPECT_EQ(base.size() % 2, 0u);
    EXPECT_TRUE(isValidFilename(base + " 999.plxl"));
}

TEST_F(QVLibraryObjectWriterTest, FreeNamesCountUpPastFilesAndShownNames)
{
    const std::string folder = temp.path();
    std::ofstream(folder + "/Fire.plxl") << "x";
    // Without a parent entry only the disk is checked. The number starts at 1 and goes before the
    // extension.
    EXPECT_EQ(Writer::createUniqueName(folder + "/Fire.plxl", nullptr), folder + "/Fire 1.plxl");
    std::ofstream(folder + "/Fire 1.plxl") << "x";
    EXPECT_EQ(Writer::createUniqueName(folder + "/Fire.plxl", nullptr), folder + "/Fire 2.plxl");
    EXPECT_EQ(Writer::createUniqueName(folder + "/Free.plxl", nullptr), folder + "/Free.plxl");
    std::filesystem::create_directory(folder + "/Shapes");
    // A folder name has no extension, so the number goes at the very end.
    EXPECT_EQ(Writer::createUniqueName(folder + "/Shapes", nullptr), folder + "/Shapes 1");
    // A child shown as "Smoke 1" without a file of that name is skipped too.
    std::ofstream(folder + "/Smoke.plxl") << "x";
    auto shown = std::make_shared<QVLibraryEntry>(root.get(), "Smoke 1");
    root->addDescendant(shown);
    // "Smoke" is taken by the file and "Smoke 1" by the child shown in the tree, which leaves 2 as
    // the first free number.
    EXPECT_EQ(Writer::createUniqueName(folder + "/Smoke.plxl", root.get()), folder + "/Smoke 2.plxl");
}

TEST_F(QVLibraryObjectWriterTest, OneAndThreeObjectsAreWrittenAndReadBackAsTheSameObjects)
{
    QVGroup* a = addLayer("Spin/Layer");
    QVGroup* b = addLayer("Beta");
    QVGroup* c = addLayer("Gamma");
    // The indexes used below are 0 for "Spin/Layer", 1 for "Beta" and 2 for "Gamma"; -1 stands for
    // the whole list.
    QVPasteList list = lend({a, b, c});

    // One object: named after it, the "/" made a blank.
    const auto one = Writer::writePasteEntryToXML(list, 0, root.get(), nullptr, "", "Bold", nullptr);
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(*one, "Spin Layer");
    const std::string onePath = temp.path() + "/Spin Layer.plxl";
    // Only the file name is changed; the object inside keeps its slash.
    EXPECT_EQ(readBack(onePath), std::vector<std::string>{"Spin/Layer"});
    const std::string xml = readFile(onePath);
    EXPECT_NE(xml.find("<theme>Bold</theme>"), std::string::npos);
    // The order of the two sections is part of the format checked here: objects first, then their
    // factories.
    EXPECT_LT(xml.find("<primaryObjects>"), xml.find("<primaryFactories>"));

    // All three into one file, twice: Untitled, then Untitled 1.
    const auto all = Writer::writePasteEntryToXML(list, -1, root.get(), nullptr, "", "", nullptr);
    const auto again = Writer::writePasteEntryToXML(list, -1, root.get(), nullptr, "", "", nullptr);
    ASSERT_TRUE(all && again);
    EXPECT_EQ(*all, "Untitled");
    EXPECT_EQ(*again, "Untitled 1");
    EXPECT_EQ(readBack(temp.path() + "/Untitled 1.plxl"), (std::vector<std::string>{"Spin/Layer", "Beta", "Gamma"}));
    // An empty theme leaves the element out altogether instead of writing it empty.
    EXPECT_EQ(readFile(temp.path() + "/Untitled.plxl").find("<theme>"), std::string::npos);

    // A given file name, with or without the extension.
    EXPECT_EQ(Writer::writePasteEntryToXML(list, 1, root.get(), nullptr, "Named.plxl", "", nullptr).value_or(""),
              "Named");
    // "Named" means the same file as "Named.plxl", which the call above has just made, so the
    // number goes up to 1.
    EXPECT_EQ(Writer::writePasteEntryToXML(list, 1, root.get(), nullptr, "Named", "", nullptr).value_or(""),
              "Named 1");
    // "..", a leading dot and a 300-byte name stay visible files in the folder.
    struct Case {
        std::string name, shown;
    };
    std::string longName(300, 'n');
    // ".." becomes "Untitled", and since that name and "Untitled 1" exist by now it ends as
    // "Untitled 2". The 300-byte name is cut to 246 bytes, which with the 9 bytes of " 999.plxl"
    // makes 255.
    const Case cases[] = {{"..", "Untitled 2"}, {".Secret", "Secret"}, {longName, std::string(246, 'n')}};
    for (const Case& k : cases) {
        const auto shown = Writer::writePasteEntryToXML(list, 2, root.get(), nullptr, k.name, "", nullptr);
        ASSERT_TRUE(shown.has_value()) << k.name;
        EXPECT_EQ(*shown, k.shown);
        EXPECT_EQ(readBack(temp.path() + "/" + k.shown + ".plxl"), std::vector<std::string>{"Gamma"});
    }
    for (const std::string& name : filesIn(temp.path()))
        EXPECT_NE(name[0], '.') << name;
    // Without a parent, or an index past the end, nothing is written.
    EXPECT_FALSE(Writer::writePasteEntryToXML(list, 0, nullptr, nullptr, "", "", nullptr).has_value());
    EXPECT_FALSE(Writer::writePasteEntryToXML(list, 7, root.get(), nullptr, "", "", nullptr).has_value());
}

TEST_F(QVLibraryObjectWriterTest, AnExceptionWhileWritingLeavesNoFileBehind)
{
    QVGroup* a = addLayer("Alpha");
    QVPasteList list = lend({a});
    // The hook throws in the middle of a write. The writer has to catch this and return no name
    // instead of passing the exception on.
    QVLibraryObjectWriter::setWriteHook([] { throw KWException(KWString("disk full")); });
    EXPECT_FALSE(Writer::writePasteEntryToXML(list, 0, root.get(), nullptr, "", "", nullptr).has_value());
    // The whole folder is checked and not just the final name, so a partly written file under
    // another name would be noticed too.
    EXPECT_TRUE(filesIn(temp.path()).empty());
    QVLibraryObjectWriter::setWriteHook(nullptr);
    // The name comes back without a number, which shows that the failed attempt does not hold
    // "Alpha" as taken.
    EXPECT_EQ(Writer::writePasteEntryToXML(list, 0, root.get(), nullptr, "", "", nullptr).value_or(""), "Alpha");
    EXPECT_EQ(filesIn(temp.path()), std::set<std::string>{"Alpha.plxl"});
}

TEST_F(QVLibraryObjectWriterTest, ASubstituteTypeStandsAsTheOnlyPrimaryFactory)
{
    QVGroup* a = addLayer("Alpha");
    QVGroup* b = addLayer("Beta");
    QVPasteList list = lend({a, b});
    const KWUUID type(0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u);
    // A non-null type takes the place of the factories of both layers. It is written as a uuid
    // element, where an id element would stand for a factory of the objects.
    ASSERT_TRUE(Writer::writePasteEntryToXML(list, -1, root.get(), &type, "", "", nullptr));
    const std::string xml = readFile(temp.path() + "/Untitled.plxl");
    // The search is limited to this section, because the same tags may occur elsewhere in the
    // file. If the section were missing, substr would throw and the test would fail.
    const std::size_t begin = xml.find("<primaryFactories>");
    const std::string factories = xml.substr(begin, xml.find("</primaryFactories>") - begin);
    EXPECT_NE(factories.find("<uuid>"), std::string::npos) << factories;
    EXPECT_EQ(factories.find("<id>"), std::string::npos) << factories;
}

// A preset saved with its referenced nodes carries the nodes the saved
// object refers to; a node inside a referenced group comes with the group
// only, not a second time on its own. Without the option only the object
// is written.
TEST_F(QVLibraryObjectWriterTest, APresetWithItsReferencedNodesCarriesEachOnceAndNoneWithoutTheOption)
{
    // The other roots point to folders that do not exist, which leaves the temporary folder as the
    // one place for presets. The cleanup afterwards makes the module drop what it loaded under
    // earlier paths.
    QVLibraryEntry::kPreTollanUserRootPath = temp / "none-legacy/";
    QVLibraryEntry::kGlobalRootPath = temp / "none-global/";
    QVLibraryEntry::kAppBundleRootPath = temp / "none-bundle/";
    QVLibraryModule::cleanup();
    QVGroup* saved = addLayer("SavedLayer");
    QVGroup* alone = addLayer("AloneLayer");
    QVGroup* holder = addLayer("HolderLayer");
    auto* inner = make<QVGroup>(kLayerClass, "InnerLayer");
    ASSERT_NE(inner, nullptr);
    // The inner layer hangs below the holder and not at the root, yet the scene still finds it by
    // its id, so it can be referred to like any other node.
    holder->addDescendantAfter(inner, nullptr);
    ASSERT_EQ(inner->getParent(), holder);
    ASSERT_EQ(scene->getNode(inner->getInstanceID()), inner);
    // The referenced node comes first and the node that depends on it second. The inner layer is
    // named as well as its holder, which is what could write it twice.
    for (QVSceneNode* referenced : {static_cast<QVSceneNode*>(alone), static_cast<QVSceneNode*>(holder),
                                    static_cast<QVSceneNode*>(inner)})
        scene->addNodeDependency(referenced->getInstanceID(), saved->getInstanceID());
    const KWUUID& type = QVLibraryModule::kGradientType;
    // Counts a name in the whole text. This works because none of the four layer names is part of
    // another.
    const auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    const std::string folder = temp / "Gradients.localized";
    ASSERT_TRUE(QVLibraryModule::savePreset(type, "With", nullptr, true, saved));
    const std::string with = readFile(folder + "/With.plxl");
    EXPECT_EQ(count(with, "SavedLayer"), 1u);
    EXPECT_EQ(count(with, "AloneLayer"), 1u);
    EXPECT_EQ(count(with, "HolderLayer"), 1u);
    EXPECT_EQ(count(with, "InnerLayer"), 1u) << "inside its group only";
    // The referenced layers are in the file but not among its primary objects, so a paste brings
    // in the saved layer alone.
    EXPECT_EQ(readBack(folder + "/With.plxl"), std::vector<std::string>{"SavedLayer"}) << "one primary object";
    ASSERT_TRUE(QVLibraryModule::savePreset(type, "Without", nullptr, false, saved));
    const std::string without = readFile(folder + "/Without.plxl");
    EXPECT_EQ(count(without, "SavedLayer"), 1u);
    EXPECT_EQ(count(without, "AloneLayer"), 0u);
    EXPECT_EQ(count(without, "HolderLayer"), 0u);
    QVLibraryModule::cleanup();
}

// A copied channel of a compound channel is saved under the compound's
// name, a dot and its own name, and written under its full display name;
// the channel itself keeps its name.
TEST_F(QVLibraryObjectWriterTest, AChannelOfACompoundIsSavedUnderTheCompoundsNameAndWrittenWithItsFullName)
{
    QVChannelFolder folder(nullptr, "Transform", 1);
    auto* position = new QVChannelPosition("Position", &folder, 9, 0, 2);
    QVChannelBase* x = position->getChild(0);
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(x->getName().toUTF8(), "X");
    QVPasteList list;
    // The entry is made by hand because lend takes scene nodes, and this is a channel.
    list.append(new QVPasteEntry(x, x->getSerializer(), nullptr, KWString(), KWString(), 0));
    const auto shown = Writer::writePasteEntryToXML(list, 0, root.get(), nullptr, "", "", nullptr);
    ASSERT_TRUE(shown.has_value());
    // The file name takes the compound and the channel but leaves out the folder "Transform",
    // which does appear in the name written inside the file.
    EXPECT_EQ(*shown, "Position.X");
    const std::string xml = readFile(temp.path() + "/Position.X.plxl");
    EXPECT_NE(xml.find("Transform: Position: X"), std::string::npos) << xml;
    // The full name must exist in the file only; a channel left renamed or moved would change the
    // user's document.
    EXPECT_EQ(x->getName().toUTF8(), "X");
    EXPECT_EQ(x->getParent(), position);
}

TEST(QVLibraryPresetsMapTest, EqualNamesStayInOrderAndSharedSubmapsOutliveTheirMap)
{
    QVLibraryEntry a(nullptr, "a"), b(nullptr, "b");
    // Declared outside the block, so that the copied datum outlives the map it is taken from.
    QVLibraryPresetsMapDatum kept;
    std::weak_ptr<QVLibraryPresetsMap> gone;
    {
        auto map = std::make_unique<QVLibraryPresetsMap>();
        map->insert(KWString("Glow"), QVLibraryPresetsMapDatum(&a));
        map->insert(KWString("Glow"), QVLibraryPresetsMapDatum(&b));
        // The datum takes over the new submap, and copies of the datum share it.
        auto* shared = new QVLibraryPresetsMap();
        auto* alone = new QVLibraryPresetsMap();
        map->insert(KWString("Folder"), QVLibraryPresetsMapDatum(shared));
        map->insert(KWString("Other"), QVLibraryPresetsMapDatum(alone));
        auto range = map->map().equal_range(KWString("Glow"));
        ASSERT_EQ(std::distance(range.first, range.second), 2);
        // Equal keys keep the order in which they were inserted, so a comes before b.
        EXPECT_EQ(range.first->second.entry(), &a);
        EXPECT_EQ(std::next(range.first)->second.entry(), &b);
        kept = map->map().find(KWString("Folder"))->second;
        gone = map->map().find(KWString("Other"))->second.submap();
    }
    // The map held the last reference to "Other", so that submap is gone. "Folder" lives on
    // through the copy in kept.
    EXPECT_TRUE(gone.expired());
    ASSERT_TRUE(kept.submap());
    EXPECT_TRUE(kept.submap()->empty());
    // Either extension is removed, but only at the end of the name and only when something stands
    // before it.
    EXPECT_EQ(QVLibraryModule::presetKey("Soft Glow.plxl"), "Soft Glow");
    EXPECT_EQ(QVLibraryModule::presetKey("Glow.plxn"), "Glow");
    EXPECT_EQ(QVLibraryModule::presetKey(".plxn"), ".plxn") << "nothing before the extension: kept";
    EXPECT_EQ(QVLibraryModule::presetKey("plxn notes"), "plxn notes");
}

TEST_F(QVLibraryObjectWriterTest, PresetsAreSavedWhereTheNameCheckSaysAndListedByKind)
{
    QVLibraryEntry::kPreTollanUserRootPath = temp / "none-legacy/";
    QVLibraryEntry::kGlobalRootPath = temp / "none-global/";
    QVLibraryEntry::kAppBundleRootPath = temp / "none-bundle/";
    QVLibraryModule::cleanup();
    QVGroup* layer = addLayer("Layer");
    const KWUUID& type = QVLibraryModule::kGradientType;

    // An unknown type has no preset folder, so there is no path and nothing can be saved.
    EXPECT_FALSE(QVLibraryModule::presetPath(KWUUID(1u, 2u, 3u, 4u)).has_value());
    EXPECT_FALSE(QVLibraryModule::savePreset(KWUUID(1u, 2u, 3u, 4u), "x", nullptr, false, layer));
    EXPECT_EQ(QVLibraryModule::canSavePreset(type, "Sunset").value_or(""), "Sunset");
    ASSERT_TRUE(QVLibraryModule::savePreset(type, "Sunset", nullptr, false, layer));
    const std::string folder = temp / "Gradients.localized";
    EXPECT_TRUE(std::filesystem::exists(folder + "/Sunset.plxl"));
    // The check and the save agree, also for names the writer changes.
    struct Case {
        const char* typed;
        const char* answer;
    };
    // The cases build on each other: "Sunset" exists, so the next is "Sunset 1", and "Sunset.plxl"
    // then becomes "Sunset 2.plxl" with its typed extension kept. In "a/../../x" the three slashes
    // become blanks, and the dots stay because they no longer lead the name.
    for (const Case& c : {Case{"Sunset", "Sunset 1"}, Case{"a/../../x", "a .. .. x"}, Case{".Dawn", "Dawn"},
                          Case{"Sunset.plxl", "Sunset 2.plxl"}}) {
        // The check has to come before the save, since the save takes the name and a later check
        // would give the next number.
        const std::optional<std::string> answer = QVLibraryModule::canSavePreset(type, c.typed);
        EXPECT_EQ(answer.value_or("-"), c.answer) << c.typed;
        ASSERT_TRUE(QVLibraryModule::savePreset(type, c.typed, nullptr, false, layer)) << c.typed;
        const std::string file = std::string(c.answer).find(".plxl") == std::string::npos
                                     ? folder + "/" + c.answer + ".plxl"
                                     : folder + "/" + c.answer;
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    }
    // Taken as a path, "a/../../x" would lead from the preset folder up to this place.
    EXPECT_FALSE(std::filesystem::exists(temp / "x.plxl"));

    // Listed by kind: a folder three levels down is a group beside the others.
    std::filesystem::create_directories(folder + "/Warm/Deep/Deeper");
    // These copies are made past the module, so it needs the cleanup below before it reads the
    // folder again.
    std::filesystem::copy_file(folder + "/Sunset.plxl", folder + "/Warm/Deep/Deeper/Ember.plxl");
    std::filesystem::copy_file(folder + "/Sunset.plxl", folder + "/Warm/Amber.plxl");
    QVLibraryModule::cleanup();
    std::unique_ptr<QVLibraryPresetsMap> map = QVLibraryModule::getPresets(type, KWUUID());
    ASSERT_TRUE(map);
    std::vector<std::string> keys;
    for (const auto& [key, datum] : map->map())
        keys.push_back(key.toUTF8() + (datum.submap() ? "/" : ""));
    // Keys are sorted with capitals before small letters, so "a .. .. x" comes last. "Deep" holds
    // nothing but a folder and gets no key of its own, while "Deeper" is listed at the top level.
    EXPECT_EQ(keys, (std::vector<std::string>{"Dawn", "Deeper/", "Sunset", "Sunset 1", "Sunset 2", "Warm/", "a .. .. x"}));
    const auto warm = map->map().find(KWString("Warm"));
    ASSERT_NE(warm, map->map().end());
    // Warm counts its own file only; the group from the folders below it is not nested inside.
    ASSERT_EQ(warm->second.submap()->size(), 1u);
    EXPECT_EQ(warm->second.submap()->map().begin()->first.toUTF8(), "Amber");
    // A preset reads back as the object saved.
    const auto sunset = map->map().find(KWString("Sunset"));
    std::unique_ptr<QVPasteList> read = QVLibraryModule::getObjectForPreset(&sunset->second);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 1u);
    // A group has no object of its own to read, so the result is null, as it is for the presets of
    // an unknown type.
    EXPECT_FALSE(QVLibraryModule::getObjectForPreset(&warm->second));
    EXPECT_FALSE(QVLibraryModule::getPresets(KWUUID(1u, 2u, 3u, 4u), KWUUID()));

    QVLibraryModule::cleanup();
}

} // namespace qvcommandtest
