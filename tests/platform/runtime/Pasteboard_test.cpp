// The in-memory pasteboard: declaring types clears and counts, contents
// only for declared types, and the first available of wanted types.

#include <runtime/Pasteboard.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pasteboard_test {

TEST(Pasteboard, DeclaringClearsAndCountsChanges)
{
    rt::Pasteboard board("test");
    EXPECT_EQ(board.changeCount(), 0);
    EXPECT_TRUE(board.types().empty());

    // A type named twice is kept once, at its first place: three names give two types. The call
    // returns the new change count, here 1.
    EXPECT_EQ(board.declareTypes({rt::Pasteboard::kTypeRTF, rt::Pasteboard::kTypeString, rt::Pasteboard::kTypeRTF}), 1);
    EXPECT_EQ(board.types(), (std::vector<std::string>{"rtf", "string"}));
    EXPECT_FALSE(board.stringForType("string")) << "declared without contents";
    EXPECT_TRUE(board.setString("hello", "string"));
    EXPECT_FALSE(board.setString("x", "other")) << "an undeclared type takes nothing";
    EXPECT_FALSE(board.hasType("other"));
    EXPECT_EQ(board.stringForType("string").value_or(""), "hello");

    EXPECT_EQ(board.addTypes({"other"}), 1) << "adding types is no new change";
    // The length is given because the contents hold a null byte; built from the literal alone, the
    // string would end after "a" and the size would be 1 instead of 3.
    EXPECT_TRUE(board.setData(std::string("a\0b", 3), "other"));
    EXPECT_EQ(board.dataForType("other").value_or("").size(), 3u);
    EXPECT_EQ(board.stringForType("string").value_or(""), "hello");

    EXPECT_EQ(board.declareTypes({"string"}), 2);
    EXPECT_FALSE(board.stringForType("string")) << "a new declaration drops the old contents";
    EXPECT_FALSE(board.hasType("other"));
    // Clearing counts as a change just like declaring, which takes the count from 2 to 3.
    EXPECT_EQ(board.clearContents(), 3);
    EXPECT_TRUE(board.types().empty());
}

TEST(Pasteboard, FirstAvailableOfTheWantedTypes)
{
    struct Case {
        std::vector<std::string> declared, wanted;
        std::string expected;
    };
    // The order of `wanted` decides, not that of `declared`: with "string" declared first, "rtf"
    // still wins because it is wanted first. No match, or an empty list on either side, gives an
    // empty string.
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
    // Comparing addresses shows that repeated calls hand out the same board and that the two
    // boards are separate objects.
    EXPECT_EQ(&rt::Pasteboard::general(), &rt::Pasteboard::general());
    EXPECT_NE(&rt::Pasteboard::general(), &rt::Pasteboard::drag());
    EXPECT_EQ(rt::Pasteboard::general().name(), "general");
    EXPECT_EQ(rt::Pasteboard::drag().name(), "drag");
}

/// A bridge that logs what the board tells it and, when asked, refills
/// the board from "the desktop" before a read.
struct RecordingBridge final : rt::PasteboardBridge {
    std::vector<std::string> log;
    std::optional<std::string> desktop;
    void boardChanged(rt::Pasteboard& board) override
    {
        // Writes the whole board into one entry, with "-" for a type declared without contents, as
        // in "changed string=ours rtf=-". A cleared board leaves plain "changed".
        std::string entry = "changed";
        for (const auto& [type, contents] : board.contents())
            entry += " " + type + "=" + contents.value_or("-");
        log.push_back(entry);
    }
    void boardWillBeRead(rt::Pasteboard& board) override
    {
        log.push_back("read");
        if (!desktop)
            return;
        // Refilling goes through the board and is not told back.
        board.declareTypes({rt::Pasteboard::kTypeString});
        board.setString(*desktop, rt::Pasteboard::kTypeString);
        // Used up after one refill; otherwise each further read would declare the types again and
        // raise the change count.
        desktop.reset();
    }
};

TEST(Pasteboard, ABridgeHearsEveryChangeAndMayRefillBeforeAnyRead)
{
    rt::Pasteboard board("bridged");
    RecordingBridge bridge;
    board.setBridge(&bridge);
    EXPECT_EQ(board.bridge(), &bridge);
    board.declareTypes({"string"});
    board.setString("ours", "string");
    EXPECT_FALSE(board.setString("x", "other")) << "nothing set, nothing told";
    board.addTypes({"rtf"});
    board.clearContents();
    // Five calls leave four entries, since the refused setString changed nothing. No "read"
    // appears, so changing the board does not ask the bridge.
    EXPECT_EQ(bridge.log, (std::vector<std::string>{"changed string=-", "changed string=ours",
                                                    "changed string=ours rtf=-", "changed"}));

    bridge.log.clear();
    bridge.desktop = "theirs";
    EXPECT_EQ(board.stringForType("string").value_or(""), "theirs");
    // Declaring made 1, adding a type left it there, clearing made 2, and the refill's own
    // declaration made 3. Asking for the count is itself a read and is among the five logged
    // below.
    EXPECT_EQ(board.changeCount(), 3) << "two changes of ours, the refill a third";
    EXPECT_TRUE(board.hasType("string"));
    EXPECT_EQ(board.types(), (std::vector<std::string>{"string"}));
    EXPECT_EQ(board.availableTypeFromArray({"rtf", "string"}), "string");
    EXPECT_EQ(bridge.log, (std::vector<std::string>(5, "read"))) << "every read asks; the refill told nothing";

    // Detaches the bridge, after which a change is no longer reported to it.
    board.setBridge(nullptr);
    bridge.log.clear();
    board.declareTypes({"string"});
    EXPECT_TRUE(bridge.log.empty());
}

} // namespace pasteboard_test
