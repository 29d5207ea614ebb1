/*
 * Checks how library file entries take their description, theme, flags and type from an XML file
 * or from the app bundle's cache, and how an edit goes back into the file. The edit tests write a
 * small file into a temporary folder, change it through one entry and read it again through a
 * fresh one. The cache tests point the static bundle root at a temporary folder and call
 * saveXMLCache around their work, since the loaded cache is shared by all entries. The last test
 * builds a small tree of factories in the shared registry and asks for the common type of several
 * objects.
 */
#include <Talvex/Library/QVFileSystemLibEntry.h>
#include <Talvex/Application/Factories/QVSphere_Factory.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <paramlink/QVFactories.h>

#include "../../platform/runtime/fixtures/TempFolder.h"

#include <runtime/FileSystem.h>
#include <runtime/Interaction.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace {

using FSEntry = QVFileSystemLibEntry;

// Returns the whole file as one string, so that tests can compare tabs, line ends and escapes
// exactly.
std::string readText(const std::string& path)
{
    std::string text;
    rt::FileSystem::readFile(path, text);
    return text;
}

// An entry for a file given by its absolute path (a root without location bits).
std::shared_ptr<FSEntry> entryFor(const std::string& path)
{
    // With kXML alone and no kInAppBundle, the entry takes its values from the file and not from
    // the bundle's cache.
    auto entry = std::make_shared<FSEntry>(nullptr, path, QVLibraryEntry::kXML);
    return entry;
}

// The description stands second and runs over three lines, so a rewrite has to take out several
// lines and not just one.
const char* kTabbed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<qvml version=\"5.10\">\n"
                      "\t<theme>Calm</theme>\n"
                      "\t<description>old\n"
                      "spread over\n"
                      "lines</description>\n"
                      "\t<scene>\n"
                      "\t</scene>\n"
                      "</qvml>\n";

TEST(QVLibraryObjectFile, DescriptionRewriteByElementPositions)
{
    rt::test::TempFolder temp;
    const std::string file = temp.write("Spin.plxl", kTabbed);
    auto entry = entryFor(file);
    ASSERT_TRUE(entry->readXMLData());
    EXPECT_EQ(entry->getDescription(), "old\nspread over\nlines");
    EXPECT_EQ(entry->getXMLDescription(2), "spread over\n");
    EXPECT_EQ(entry->getXMLDescription(3), "lines");
    EXPECT_EQ(entry->getXMLDescription(4), "");

    // The new value has line breaks, markup characters and quotes. Each break is written as &#xA;,
    // which keeps the element on one line, while quotes stay as they are in element text. The
    // element moves from behind the theme to the place right after the opening qvml tag.
    ASSERT_TRUE(entry->setDescription("one\ntwo <&> \"q\"\nthree", true));
    const std::string written = readText(file);
    EXPECT_EQ(written, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<qvml version=\"5.10\">\n"
                       "\t<description>one&#xA;two &lt;&amp;&gt; \"q\"&#xA;three</description>\n"
                       "\t<theme>Calm</theme>\n"
                       "\t<scene>\n"
                       "\t</scene>\n"
                       "</qvml>\n");
    // A fresh entry holds nothing from the edit, so the value it returns proves that the escapes
    // in the file turn back into the same text.
    auto again = entryFor(file);
    ASSERT_TRUE(again->readXMLData());
    EXPECT_EQ(again->getDescription(), "one\ntwo <&> \"q\"\nthree");
    EXPECT_EQ(again->getTheme(), "Calm");

    // A second edit replaces the element instead of adding one.
    ASSERT_TRUE(again->setTheme("Bold", true));
    ASSERT_TRUE(again->setDescription("short", true));
    const std::string twice = readText(file);
    // First and last position are equal when the tag occurs once, but also when it is absent; the
    // search for both elements below rules out the second case.
    EXPECT_EQ(twice.find("<description>"), twice.rfind("<description>"));
    EXPECT_EQ(twice.find("<theme>"), twice.rfind("<theme>"));
    EXPECT_NE(twice.find("\t<description>short</description>\n\t<theme>Bold</theme>\n"), std::string::npos) << twice;
}

TEST(QVLibraryObjectFile, RefusedFilesStayUntouched)
{
    rt::test::TempFolder temp;
    rt::ScriptedInteraction interaction;
    // The installed interaction is a local object behind a global pointer, so null is installed
    // again before the test ends.
    rt::Interaction::install(&interaction);
    // The three texts fail for different reasons: an element without its end tag, a declaration
    // without a root element, and text without any markup.
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"unclosed.plxl", "<qvml version=\"5.10\">\n\t<description>cut\n</qvml>\n"},
        {"noroot.plxl", "<?xml version=\"1.0\"?>\n"},
        {"garbage.plxl", "not xml at all"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = temp.write(c.name, c.text);
        auto entry = entryFor(file);
        EXPECT_FALSE(entry->setDescription("new", true));
        // The entry was never read, so its description is still the initial empty string; a
        // refused write must not leave "new" in it.
        EXPECT_EQ(entry->getDescription(), "") << "the value in memory stays";
        EXPECT_EQ(readText(file), c.text);
    }
    // One alert for each of the three refused files. The count is checked again below to show that
    // an unchanged value raises none.
    ASSERT_EQ(interaction.alerts().size(), 3u);
    EXPECT_EQ(interaction.alerts()[0].message, "The description could not be saved.");

    // The same value again writes nothing (the file would be refused).
    auto entry = entryFor(temp / "garbage.plxl");
    EXPECT_TRUE(entry->setDescription("", true));
    EXPECT_EQ(interaction.alerts().size(), 3u);
    EXPECT_FALSE(entry->readXMLData()) << "a file that does not parse is dropped by the scan";
    rt::Interaction::install(nullptr);
}

TEST(QVLibraryObjectFile, ContentCacheOfTheBundle)
{
    rt::test::TempFolder temp;
    // The root path is a static used by every entry, so the old value is kept and put back at the
    // end.
    const std::string saved = QVLibraryEntry::kAppBundleRootPath;
    QVLibraryEntry::kAppBundleRootPath = temp / "bundle";
    // The cache is keyed by the path below the bundle root, here the parent's name, a slash and
    // the file name. A has a full type of 32 hex digits in mixed case; B's type is one digit
    // short; C is not listed.
    temp.write("bundle/LibraryCache.plist",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>Content/A.plxl</key><dict><key>desc</key><string>From the cache</string>"
               "<key>theme</key><string>T</string><key>isScene</key><string>1</string>"
               "<key>type</key><string>6BA535FEf69c11d696f7000393670732</string></dict>"
               "<key>Content/B.plxl</key><dict><key>type</key><string>6ba535fef69c11d696f700039367073</string></dict>"
               "</dict></plist>\n");
    // This call drops the loaded cache and writes no file, so the next lookup loads the plist just
    // written under the new root.
    QVFileSystemLibEntry::saveXMLCache();
    // The children are given a plain pointer to this entry, so it is declared before them and
    // outlives them.
    FSEntry content(nullptr, "Content", QVLibraryEntry::kFolder | QVLibraryEntry::kInAppBundle);
    auto a = std::make_shared<FSEntry>(&content, "A.plxl", QVLibraryEntry::kXML | QVLibraryEntry::kInAppBundle);
    auto b = std::make_shared<FSEntry>(&content, "B.plxl", QVLibraryEntry::kXML | QVLibraryEntry::kInAppBundle);
    auto c = std::make_shared<FSEntry>(&content, "C.plxl", QVLibraryEntry::kXML | QVLibraryEntry::kInAppBundle);
    ASSERT_TRUE(a->lookupInXMLCache());
    EXPECT_EQ(a->getDescription(), "From the cache");
    EXPECT_EQ(a->getTheme(), "T");
    EXPECT_TRUE(a->getFlags() & QVLibraryEntry::kDocumentFile);
    // The 32 digits are read as four words of eight, whatever their case: 6BA535FE, f69c11d6,
    // 96f70003 and 93670732.
    EXPECT_EQ(a->getFactoryID(), KWUUID(0x6ba535fe, 0xf69c11d6, 0x96f70003, 0x93670732));
    ASSERT_TRUE(b->lookupInXMLCache()) << "31 digits: no type, but an answer";
    EXPECT_TRUE(b->getFactoryID().isNull());
    EXPECT_FALSE(c->lookupInXMLCache());
    FSEntry user(nullptr, "A.plxl", QVLibraryEntry::kXML | QVLibraryEntry::kInUserDir);
    EXPECT_FALSE(user.lookupInXMLCache()) << "only bundle entries use the cache";
    // Dropped once more, so that no later lookup answers from this test's plist.
    QVFileSystemLibEntry::saveXMLCache();
    QVLibraryEntry::kAppBundleRootPath = saved;
}

TEST(QVLibraryObjectFile, AParsedBundleEntryJoinsTheLoadedContentCacheUntilItIsReleased)
{
    rt::test::TempFolder temp;
    const std::string saved = QVLibraryEntry::kAppBundleRootPath;
    QVLibraryEntry::kAppBundleRootPath = temp / "bundle";
    // The plist lists A and not C, so the first read of C has to go to the file itself.
    const std::string cacheText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                  "<key>Content/A.plxl</key><dict><key>desc</key><string>A</string></dict>"
                                  "</dict></plist>\n";
    const std::string cacheFile = temp.write("bundle/LibraryCache.plist", cacheText);
    const std::string file = temp.write("bundle/Content/C.plxl", kTabbed);
    QVFileSystemLibEntry::saveXMLCache();
    FSEntry content(nullptr, "Content", QVLibraryEntry::kFolder | QVLibraryEntry::kInAppBundle);
    constexpr auto kBundleXML = QVLibraryEntry::kXML | QVLibraryEntry::kInAppBundle;
    auto parsed = std::make_shared<FSEntry>(&content, "C.plxl", kBundleXML);
    ASSERT_TRUE(parsed->readXMLData()) << "not in the cache: the file is parsed";
    ASSERT_EQ(parsed->getDescription(), "old\nspread over\nlines");

    // The file is gone; a second entry for it answers from the cache alone.
    std::filesystem::remove(file);
    auto again = std::make_shared<FSEntry>(&content, "C.plxl", kBundleXML);
    ASSERT_TRUE(again->lookupInXMLCache());
    EXPECT_EQ(again->getDescription(), "old\nspread over\nlines");
    EXPECT_EQ(again->getTheme(), "Calm");
    EXPECT_TRUE(again->getFlags() & QVLibraryEntry::kDocumentFile);
    EXPECT_EQ(readText(cacheFile), cacheText) << "the bundle's file is never written";

    // Released, the cache is the bundle's file again.
    QVFileSystemLibEntry::saveXMLCache();
    auto third = std::make_shared<FSEntry>(&content, "C.plxl", kBundleXML);
    // The plist does not list C and the file has been removed, so nothing can answer once the
    // added record is dropped.
    EXPECT_FALSE(third->lookupInXMLCache());
    QVFileSystemLibEntry::saveXMLCache();
    QVLibraryEntry::kAppBundleRootPath = saved;
}

// The object type of a file with several primary objects: their nearest
// common super-type, where a particle emitter among them wins, and where an
// object of a preferred type wins over a behaviour type; none when their
// chains end apart or a factory is not registered.
TEST(QVLibraryObjectFile, SeveralPrimaryObjectsGetTheirNearestCommonTypeByTheRules)
{
    // The registry is a single shared instance. The ids checked below must be there first, because
    // the test's own factories name some of them as parents.
    registerBuiltInFactories(QVFactories::getInstance());
    const KWUUID effect(0x6efa7b80, 0xf69c11d6, 0x9f120003, 0x93670732);
    const KWUUID element(0x05b553b9, 0x0ca311d7, 0xb6b70003, 0x93670732);
    const KWUUID group(0x44da0700, 0xf6ab11d6, 0x8c240003, 0x93670732);
    const KWUUID behavior(0x6ba535fe, 0xf69c11d6, 0x96f70003, 0x93670732);
    const KWUUID emitter(0xeb05a238, 0xb3c511d7, 0xa70f0003, 0x9366fb58);
    const KWUUID preferredA(0x6e9391bf, 0xadb411d8, 0x8785000a, 0x9598188a);
    ASSERT_NE(QVFactories::getInstance().findFactory(effect), nullptr);
    ASSERT_NE(QVFactories::getInstance().findFactory(group), nullptr);
    ASSERT_NE(QVFactories::getInstance().findFactory(behavior), nullptr);
    // Factories of the test's own (any factory class stands for a kind).
    auto id = [](std::uint32_t n) { return KWUUID(0x7e570000 + n, 0, 0, 0x1ab); };
    const KWUUID blurs = id(1), softBlur = id(2), hardBlur = id(3), sharpen = id(4);
    const KWUUID motions = id(5), spin = id(6), wobble = id(7);
    std::vector<std::unique_ptr<QVSphere_Factory>> own;
    // The registry gets a plain pointer while the vector keeps ownership, so each factory must be
    // removed from the registry before the vector is destroyed.
    auto add = [&](const KWUUID& classID, const KWUUID& parentID) {
        own.push_back(std::make_unique<QVSphere_Factory>(classID, parentID, 0));
        ASSERT_TRUE(QVFactories::getInstance().addFactory(own.back().get()));
    };
    ASSERT_EQ(QVFactories::getInstance().findFactory(emitter), nullptr) << "the emitter is the test's own";
    ASSERT_EQ(QVFactories::getInstance().findFactory(preferredA), nullptr);
    // The chains run softBlur and hardBlur to blurs to effect, sharpen to effect, and spin, wobble
    // and preferredA to motions to behavior. So softBlur and hardBlur meet at blurs, but softBlur
    // and sharpen only at effect.
    add(blurs, effect);
    add(softBlur, blurs);
    add(hardBlur, blurs);
    add(sharpen, effect);
    add(emitter, element);
    add(motions, behavior);
    add(spin, motions);
    add(wobble, motions);
    // It has the same parent as spin and wobble, so without the preference for its id the pair of
    // spin and preferredA would give motions.
    add(preferredA, motions);

    struct Case {
        const char* what;
        std::vector<KWUUID> types;
        std::optional<KWUUID> type; ///< none: no type found
    };
    // The winning rules are tried in both orders, since the result must not depend on which object
    // comes first. An emitter wins only where a common type exists: spin, group and emitter
    // together give none.
    const Case cases[] = {
        {"one object", {softBlur}, softBlur},
        {"two filters of one kind", {softBlur, hardBlur}, blurs},
        {"two filters of different kinds", {softBlur, sharpen}, effect},
        {"a group and a particle emitter", {group, emitter}, emitter},
        {"the emitter first", {emitter, group}, emitter},
        {"a behaviour and a scene node", {spin, group}, std::nullopt},
        {"no common type, one an emitter", {spin, group, emitter}, std::nullopt},
        {"two behaviours, one preferred", {spin, preferredA}, preferredA},
        {"the preferred one first", {preferredA, wobble}, preferredA},
        {"two behaviours", {spin, wobble}, motions},
        {"a factory not registered", {softBlur, id(99)}, std::nullopt},
        {"none", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as true, so the call itself has to clear it when there is no common type, also
        // for the empty list.
        bool found = true;
        const KWUUID type = QVFileSystemLibEntry::commonObjectType(c.types, found);
        EXPECT_EQ(found, c.type.has_value());
        if (c.type) {
            EXPECT_EQ(type, *c.type);
        }
    }
    // The registry outlives this test, and its pointers would dangle once the vector frees the
    // factories.
    for (const auto& factory : own)
        QVFactories::getInstance().removeFactory(factory.get());
}

} // namespace
