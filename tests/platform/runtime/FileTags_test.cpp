/*
 * Exercises rt::FileTags, which keeps a file's tags as one comma-separated extended attribute. The
 * table tests cover the text form alone, the others write to real files and also read the raw
 * attribute to confirm what is stored.
 */
#include <runtime/FileTags.h>

#include "platform/runtime/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/xattr.h>

namespace {

using rt::FileTags;
using rt::test::TempFolder;
using Names = std::vector<std::string>;

TEST(FileTags, StoredFormFollowsTheNameRules)
{
    struct Case {
        Names tags;
        std::string stored;
    };
    // Names are trimmed, then empty ones and repeats are dropped. A comma inside a name splits it:
    // "a,,b" and "," end up as "a,b".
    const Case cases[] = {
        {{}, ""},
        {{"red"}, "red"},
        {{"red", "Project X"}, "red,Project X"},
        {{"  red ", "", "\t"}, "red"},
        {{"red", "red", "blue"}, "red,blue"},
        {{"a,b", "c"}, "a,b,c"},
        {{"a,,b", ","}, "a,b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileTags::join(c.tags), c.stored);
        // Splitting and joining a stored form must give it back unchanged.
        EXPECT_EQ(FileTags::join(FileTags::split(c.stored)), c.stored);
    }
    EXPECT_EQ(FileTags::split(" x , y ,x,"), (Names{"x", "y"}));
}

TEST(FileTags, WriteReadAndRemove)
{
    TempFolder temp;
    const std::string file = temp.write("project.plxn", "content");
    EXPECT_TRUE(FileTags::read(file).empty());

    ASSERT_TRUE(FileTags::write(file, {"Client A", "draft"})) << "user attributes on " << temp.path();
    EXPECT_EQ(FileTags::read(file), (Names{"Client A", "draft"}));
    char raw[64] = {};
    const ssize_t size = ::getxattr(file.c_str(), FileTags::kAttributeName, raw, sizeof raw);
    EXPECT_EQ(std::string(raw, size > 0 ? std::size_t(size) : 0), "Client A,draft");

    ASSERT_TRUE(FileTags::write(file, {"final"}));
    EXPECT_EQ(FileTags::read(file), (Names{"final"}));
    ASSERT_TRUE(FileTags::write(file, {}));
    // An empty list removes the attribute itself instead of storing an empty value.
    EXPECT_EQ(::getxattr(file.c_str(), FileTags::kAttributeName, nullptr, 0), -1);
    // Removing what is not there is no failure.
    EXPECT_TRUE(FileTags::write(file, {}));
}

TEST(FileTags, MissingFileFailsAndReadsEmpty)
{
    TempFolder temp;
    EXPECT_FALSE(FileTags::write(temp / "none", {"a"}));
    EXPECT_TRUE(FileTags::read(temp / "none").empty());
    // The file exists, so the failure comes from the list being one byte over the limit.
    EXPECT_FALSE(FileTags::write(temp.write("big", "x"), {std::string(FileTags::kMaxListBytes + 1, 'a')}));
}

} // namespace
