/*
 * Feeds short texts to the strings-table parser and checks both what was stored and what was
 * logged. Texts go through StringsTable::parse with a made-up file name, or through
 * StringsTable::load with a real file in a temporary folder, and values are read back with find,
 * which gives a null pointer for an absent key. A LogCapture has to exist before the parse it
 * watches. A damaged entry costs only itself, while a comment left open ends the reading.
 */
#include <runtime/Log.h>
#include <runtime/StringsTable.h>

#include "platform/runtime/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using rt::StringsTable;

// Collects those of the given keys that the table holds. An absent key is left out instead of
// being stored as empty, so one comparison with an expected map proves presence, absence and value
// together.
std::map<std::string, std::string> contents(const StringsTable& table, std::initializer_list<const char*> keys)
{
    std::map<std::string, std::string> out;
    for (const char* key : keys)
        if (const std::string* value = table.find(key))
            out[key] = *value;
    return out;
}

TEST(StringsTable, parsesEntriesEscapesAndComments)
{
    struct Case {
        const char* name;
        std::string text;
        std::string key;
        std::string expected;
    };
    // Raw literals hand the backslashes to the parser; plain literals are used where the bytes
    // themselves must be in the text. For the surrogate pair, D83C and DFAC join to 0x10000 +
    // (0x3C << 10) + 0x3AC = U+1F3AC, which is F0 9F 8E AC in UTF-8.
    const Case cases[] = {
        {"plain", R"("Hello" = "Bonjour";)", "Hello", "Bonjour"},
        {"no spaces", R"("a"="b";)", "a", "b"},
        {"quote and backslash", R"("q" = "say \"hi\" \\ done";)", "q", "say \"hi\" \\ done"},
        {"newline and tab", R"("nt" = "a\nb\tc";)", "nt", "a\nb\tc"},
        {"apostrophe and return", R"("ar" = "it\'s\r";)", "ar", "it's\r"},
        {"BMP escape", R"("u" = "caf\u00E9";)", "u", "caf\xC3\xA9"},
        {"surrogate pair", R"("s" = "\uD83C\uDFAC";)", "s", "\xF0\x9F\x8E\xAC"},
        {"raw UTF-8", "\"r\" = \"\xE2\x82\xAC 5\";", "r", "\xE2\x82\xAC 5"},
        {"escaped key", R"("a\"b" = "x";)", "a\"b", "x"},
        {"empty value", R"("e" = "";)", "e", ""},
        {"block comment", "/* note\n   more */ \"k\" = \"v\";", "k", "v"},
        {"comment inside entry", "\"k\" /* x */ = // y\n \"v\" ;", "k", "v"},
        {"line comment after", "\"k\" = \"v\"; // trailing", "k", "v"},
        {"comment marks inside quotes", R"("k" = "a // b /* c */";)", "k", "a // b /* c */"},
        {"byte-order mark", "\xEF\xBB\xBF\"k\" = \"v\";", "k", "v"},
        {"CRLF lines", "\"x\" = \"1\";\r\n\"k\" = \"v\";\r\n", "k", "v"},
    };
    for (const Case& c : cases) {
        rt::LogCapture log;
        const StringsTable table = StringsTable::parse(c.text, "test.strings");
        const std::string* value = table.find(c.key);
        // Must stop the test on null, because the next check dereferences the pointer.
        ASSERT_NE(value, nullptr) << c.name;
        EXPECT_EQ(*value, c.expected) << c.name;
        EXPECT_TRUE(log.messages().empty()) << c.name << ": " << (log.messages().empty() ? "" : log.messages()[0]);
    }
}

TEST(StringsTable, malformedLineIsSkippedWithAWarning)
{
    struct Case {
        const char* name;
        std::string badLine;
        std::string warning;
    };
    // Line 2 of each text is damaged; lines 1 and 3 must still load.
    const Case cases[] = {
        {"missing semicolon", R"("bad" = "x")", "lib.strings:2: malformed entry skipped (expected ';')"},
        {"missing equals", R"("bad" "x";)", "lib.strings:2: malformed entry skipped (expected '=')"},
        {"unquoted key", R"(bad = "x";)", "lib.strings:2: malformed entry skipped (expected a quoted key)"},
        {"unquoted value", R"("bad" = x;)", "lib.strings:2: malformed entry skipped (expected a quoted value)"},
        {"unterminated string", R"("bad" = "x;)", "lib.strings:2: malformed entry skipped (unterminated string)"},
        {"unknown escape", R"("bad" = "\q";)", R"(lib.strings:2: malformed entry skipped (invalid escape \q))"},
        {"short \\u", R"("bad" = "\u12";)", R"(lib.strings:2: malformed entry skipped (invalid \u escape))"},
        {"lone surrogate", R"("bad" = "\uD800";)",
         R"(lib.strings:2: malformed entry skipped (unpaired surrogate in a \u escape))"},
        {"invalid UTF-8", "\"bad\" = \"\xFF\";", "lib.strings:2: malformed entry skipped (invalid UTF-8)"},
        // Keys and texts end up in C strings, where a NUL would cut them short.
        {"NUL escape", R"("bad" = "a\0b";)", R"(lib.strings:2: malformed entry skipped (\0 is not allowed))"},
        {"NUL as \\u0000", R"("bad" = "a\u0000b";)",
         R"(lib.strings:2: malformed entry skipped (\u0000 is not allowed))"},
        {"NUL in a key", R"("b\0ad" = "x";)", R"(lib.strings:2: malformed entry skipped (\0 is not allowed))"},
        {"raw NUL byte", std::string("\"bad\" = \"a") + '\0' + "b\";",
         "lib.strings:2: malformed entry skipped (a NUL character is not allowed)"},
    };
    for (const Case& c : cases) {
        rt::LogCapture log;
        // The damaged line sits between two good ones, so the parser has to recover at the line
        // break: in the unterminated case the open quote must not swallow "third".
        const StringsTable table =
            StringsTable::parse("\"first\" = \"1\";\n" + c.badLine + "\n\"third\" = \"3\";\n", "lib.strings");
        EXPECT_EQ(contents(table, {"first", "bad", "third"}),
                  (std::map<std::string, std::string>{{"first", "1"}, {"third", "3"}}))
            << c.name;
        // Comparing the whole list also proves that one damaged line gives one warning and no
        // follow-ups.
        EXPECT_EQ(log.messages(), std::vector<std::string>{c.warning}) << c.name;
    }
}

TEST(StringsTable, laterDuplicateWins)
{
    const StringsTable table = StringsTable::parse("\"k\" = \"old\";\n\"k\" = \"new\";\n", "dup.strings");
    // The second line replaces the value of the first, so the size stays 1.
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(*table.find("k"), "new");
}

TEST(StringsTable, unterminatedCommentEndsReading)
{
    rt::LogCapture log;
    const StringsTable table = StringsTable::parse("\"a\" = \"1\";\n/* open\n\"b\" = \"2\";\n", "c.strings");
    EXPECT_EQ(contents(table, {"a", "b"}), (std::map<std::string, std::string>{{"a", "1"}}));
    EXPECT_EQ(log.messages(), std::vector<std::string>{"c.strings:2: unterminated comment"});
}

TEST(StringsTable, loadReadsAFileAndNamesItInWarnings)
{
    rt::test::TempFolder temp;
    const std::string file = temp.write("Localizable.strings", "\"ok\" = \"yes\";\n\"broken\" = ;\n");
    rt::LogCapture log;
    StringsTable table;
    ASSERT_TRUE(StringsTable::load(file, table));
    EXPECT_EQ(*table.find("ok"), "yes");
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{file + ":2: malformed entry skipped (expected a quoted value)"});

    // Drops the warning of the first load, so that the next check sees only what the absent file
    // adds.
    log.clear();
    EXPECT_FALSE(StringsTable::load(temp / "absent.strings", table));
    EXPECT_TRUE(log.messages().empty()) << "a missing table is normal, not worth a warning";
    // A folder in the file's place fails too, but unlike an absent file it is reported.
    EXPECT_FALSE(StringsTable::load(temp.mkdir("folder.strings"), table));
    EXPECT_TRUE(log.contains("not a regular file"));
}

} // namespace
