// The in-memory pasteboard: declaring types clears and counts, contents
// only for declared types, and the first available of wanted types.

#include <runtime/Pasteboard.h>

#include <gtest/gtest.h>

namespace pasteboard_test {

TEST(Pasteboard, DeclaringClearsAndCountsChanges)
{
    rt::Pasteboard board("test");
    EXPECT_EQ(board.changeCount(), 0);
    EXPECT_TRUE(board.types().empty());

    EXPECT_EQ(board.declareTypes({rt::Pasteboard::kTypeRTF, rt::Pasteboard::kTypeString, rt::Pasteboard::kTypeRTF}), 1);
    EXPECT_EQ(board.types(), (std::vector<std::string>{"rtf", "string"}));
    EXPECT_FALSE(board.stringForType("string")) << "declared without contents";
    EXPECT_TRUE(board.setString("hello", "string"));
    EXPECT_FALSE(board.setString("x", "other")) << "an undeclared type takes nothing";
    EXPECT_FALSE(board.hasType("other"));
    EXPECT_EQ(board.stringForType("string").value_or(""), "hello");

    EXPECT_EQ(board.addTypes({"other"}), 1) << "adding types is no new change";
    EXPECT_TRUE(board.setData(std::string("a\0b", 3), "other"));
    EXPECT_EQ(board.dataForType("other").value_or("").size(), 3u);
    EXPECT_EQ(board.stringForType("string").value_or(""), "hello");

    EXPECT_EQ(board.declareTypes({"string"}), 2);
    EXPECT_FALSE(board.stringForType("string")) << "a new declaration drops the old contents";
    EXPECT_FALSE(board.hasType("other"));
    EXPECT_EQ(board.clearContents(), 3);
    EXPECT_TRUE(board.types().empty());
}

TEST(Pasteboard, FirstAvailableOfTheWantedTypes)
{
    struct Case {
        std::vector<std::string> declared, wanted;
        std::string expected;
    };
    const Case cases[] = {
        {{"string", "rtf"}, {"rtf", "string"}, "rtf"},
        {{"string"}, {"rtf", "string"}, "string"},
        {{"filenames"}, {"rtf", "string"}, ""},
        {{}, {"rtf"}, ""},
        {{"rtf"}, {}, ""},
    };
    for (const Case& c : cases) {
        rt::Pasteboard board("test");
        board.declareTypes(c.declared);
        EXPECT_EQ(board.availableTypeFromArray(c.wanted), c.expected);
    }
}

TEST(Pasteboard, GeneralAndDragAreDistinctProcessBoards)
{
    EXPECT_EQ(&rt::Pasteboard::general(), &rt::Pasteboard::general());
    EXPECT_NE(&rt::Pasteboard::general(), &rt::Pasteboard::drag());
    EXPECT_EQ(rt::Pasteboard::general().name(), "general");
    EXPECT_EQ(rt::Pasteboard::drag().name(), "drag");
}

} // namespace pasteboard_test
