// What an entry offers the preview pane: where its preview file is found,
// its kind of preview, and the default movies of filters and behaviours.
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Library/QVLibraryEntry.h>

#include "../../platform/runtime/fixtures/TempFolder.h"
#include "support/LibraryRoots.h"

#include <paramlink/QVFactories.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Entry = QVLibraryEntry;

/// An entry whose preview name differs from its own (behaviours rename).
class QVRenamedPreviewEntry : public QVLibraryEntry {
public:
    QVRenamedPreviewEntry(QVLibraryEntry* parent, const std::string& name, std::string previewName)
        : QVLibraryEntry(parent, name), _previewName(std::move(previewName))
    {
    }
    std::string getPreviewName() const override { return _previewName; }

private:
    std::string _previewName;
};

TEST(QVLibraryEntryPreviewTest, ThePreviewFileIsFoundUnderTheEntrysOwnRootsInTheirOrder)
{
    struct Case {
        std::uint32_t flags;
        std::vector<std::string> files;
        std::optional<std::string> found;
    };
    const Case cases[] = {
        // A user entry looks only in its own folder.
        {Entry::kInUserDir, {"global/Behaviors/Spin.plxp"}, std::nullopt},
        {Entry::kInUserDir, {"user/Behaviors/Spin.plxp"}, "user/Behaviors/Spin.plxp"},
        {Entry::kInOlderUserDir, {"legacy/Behaviors/Spin.plxp"}, "legacy/Behaviors/Spin.plxp"},
        // An entry in both user folders tries the user's own, then the older one.
        {Entry::kInUserDir | Entry::kInOlderUserDir, {"legacy/Behaviors/Spin.plxp"}, "legacy/Behaviors/Spin.plxp"},
        {Entry::kInUserDir | Entry::kInOlderUserDir, {"legacy/Behaviors/Spin.plxp", "user/Behaviors/Spin.plxp"},
         "user/Behaviors/Spin.plxp"},
        {Entry::kInUserDir | Entry::kInOlderUserDir, {"global/Behaviors/Spin.plxp"}, std::nullopt},
        // Content of the bundle may have its preview in the machine-wide library.
        {Entry::kInAppBundle, {"global/Behaviors/Spin.plxp"}, "global/Behaviors/Spin.plxp"},
        {Entry::kInAppBundle, {"bundle/Behaviors/Spin.plxp"}, "bundle/Behaviors/Spin.plxp"},
        {Entry::kInAppBundle, {"bundle/Behaviors/Spin.plxp", "global/Behaviors/Spin.plxp"},
         "global/Behaviors/Spin.plxp"},
        {Entry::kInAppBundle, {"bundle/Behaviors/Spin.plxl"}, std::nullopt},
        {Entry::kInGlobalDir, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        rt::test::TempFolder temp;
        plexatest::LibraryRoots roots(temp.path());
        for (const std::string& file : c.files)
            temp.write(file, "<qvml/>");
        auto folder = std::make_shared<Entry>(nullptr, "Behaviors");
        folder->setFlags(c.flags);
        auto entry = std::make_shared<Entry>(folder.get(), "Spin.plxl");
        entry->setFlags(c.flags);
        const std::optional<std::string> expected =
            c.found ? std::optional<std::string>(temp / *c.found) : std::nullopt;
        EXPECT_EQ(entry->getPreviewPath(), expected) << c.flags << " " << c.files.size();
        // A preview file makes the preview live; without one an entry of no
        // factory has none.
        EXPECT_EQ(entry->getPreviewType(), c.found ? 4 : 0) << c.flags;
        EXPECT_EQ(entry->getPreviewOptions(), 2u);
    }
}

TEST(QVLibraryEntryPreviewTest, ThePreviewNameLosesItsSlashesAndColonsAndAnEntryOfNoRootLooksBesideItself)
{
    rt::test::TempFolder temp;
    plexatest::LibraryRoots roots(temp.path());
    temp.write("user/Behaviors/Spin  Fast.plxp", "<qvml/>");
    auto folder = std::make_shared<Entry>(nullptr, "Behaviors");
    folder->setFlags(Entry::kInUserDir);
    QVRenamedPreviewEntry renamed(folder.get(), "Spin.plxl", "Spin:/Fast");
    renamed.setFlags(Entry::kInUserDir);
    EXPECT_EQ(renamed.getPreviewPath(), std::optional<std::string>(temp / "user/Behaviors/Spin  Fast.plxp"));

    // No root: the parent's own path.
    temp.write("loose/Clip.plxp", "<qvml/>");
    auto loose = std::make_shared<Entry>(nullptr, temp / "loose");
    loose->clearFlags(Entry::kRootMask);
    Entry clip(loose.get(), "Clip.mov");
    EXPECT_EQ(clip.getPreviewPath(), std::optional<std::string>(temp / "loose/Clip.plxp"));
}

TEST(QVLibraryEntryPreviewTest, FiltersAndBehavioursWithoutAPreviewFilePlayTheirDefaultMovie)
{
    registerBuiltInFactories(QVFactories::getInstance());
    rt::test::TempFolder temp;
    plexatest::LibraryRoots roots(temp.path());
    auto folder = std::make_shared<Entry>(nullptr, "Content");
    folder->setFlags(Entry::kInAppBundle);
    struct Case {
        KWUUID factory;
        std::int32_t type;
        std::optional<bool> filterMovie;
    };
    const Case cases[] = {
        // The filter and behaviour bases, a gradient and a shape.
        {KWUUID(0x6efa7b80, 0xf69c11d6, 0x9f120003, 0x93670732), 2, true},
        {KWUUID(0x6ba535fe, 0xf69c11d6, 0x96f70003, 0x93670732), 2, false},
        {KWUUID(0xf32e7a31, 0x146f11d8, 0xa20a000a, 0x95af9f7e), 0, std::nullopt},
        {KWUUID(0x712462a4, 0x323911d7, 0x8f840003, 0x9389b702), 0, std::nullopt},
    };
    for (const Case& c : cases) {
        Entry entry(folder.get(), "Item");
        entry.setFlags(Entry::kInAppBundle);
        entry.setFactoryID(c.factory);
        EXPECT_EQ(entry.getPreviewType(), c.type);
        if (c.filterMovie) {
            const std::optional<std::string> movie = Entry::defaultPreviewMoviePath(*c.filterMovie);
            ASSERT_TRUE(movie) << "the framework bundle holds no default preview movie";
            EXPECT_EQ(entry.getPreviewMovie(), movie);
            EXPECT_EQ(entry.fullPreviewMovie(), movie);
        } else {
            EXPECT_FALSE(entry.getPreviewMovie());
        }
        // With a preview file the preview is live.
        temp.write("bundle/Content/Item.plxp", "<qvml/>");
        EXPECT_EQ(entry.getPreviewType(), 4);
        std::filesystem::remove(temp / "bundle/Content/Item.plxp");
    }
    EXPECT_NE(Entry::defaultPreviewMoviePath(true), Entry::defaultPreviewMoviePath(false));
}

} // namespace
