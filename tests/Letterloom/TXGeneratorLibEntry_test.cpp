#include <Letterloom/TXGeneratorLibEntry.h>
#include <Letterloom/TXTextFramework.h>

#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/QVLibraryModule.h>

#include <paramlink/QVFactories.h>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

TEST(TXGeneratorLibEntry, TheTextGeneratorsByCategoryWithTheirLibraryNames)
{
    registerBuiltInFactories(QVFactories::getInstance());
    TXRegisterTextFramework(QVFactories::getInstance());
    QVLibraryEntry folder(nullptr, "Generators.localized");
    TXGeneratorLibEntry::buildTreeWithRoot(&folder);
    std::set<std::string> names;
    // Entries sit in a folder per category, or in the folder itself when
    // their factory names no category.
    std::vector<QVLibraryEntry*> entries;
    for (const auto& child : folder.getDescendants()) {
        if (child->isLeaf())
            entries.push_back(child.get());
        for (const auto& entry : child->getDescendants())
            entries.push_back(entry.get());
    }
    for (QVLibraryEntry* entry : entries) {
        names.insert(entry->getDisplayName());
        EXPECT_TRUE(entry->isTypeOfObject(QVLibraryModule::kTextGeneratorParentType));
        EXPECT_FALSE(entry->shouldBeArchived());
    }
    for (const char* key : {"Text Number Generator Library Name", "Text Timecode Generator Library Name",
                            "Text From File Generator Library Name", "Text Time Date Generator Library Name"})
        EXPECT_EQ(names.count(QVLocalizedString(key).toUTF8()), 1u) << key;
    EXPECT_EQ(TXGeneratorLibEntry::_getDisplayName(KWUUID(1, 2, 3, 4)), nullptr);

    // The Generators category's filter lets them through.
    QVLibraryEntryFilter filter(0, QVLibraryModule::kImageGeneratorType, QVLibraryModule::kTextGeneratorParentType,
                                {}, "", "");
    ASSERT_FALSE(folder.getDescendants().empty());
    EXPECT_GE(folder.numberOfDescendants(&filter), 1u);
}

} // namespace
