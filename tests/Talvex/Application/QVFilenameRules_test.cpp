/*
 * Tests the rule for file names, a limit of 255 UTF-16 units together with banned characters and
 * names, and the joining of a name to a folder, which gives an empty path when the name is invalid
 * or the folder is empty.
 */
#include <Talvex/Application/QVFilenameRules.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(QVDrovenelAdditions, FileNamesAreTestedByLengthAndCharacters)
{
    struct Case {
        std::string name;
        bool valid;
    };
    const std::string e = "\xc3\xa9"; // é: one UTF-16 unit, two bytes
    const std::string clef = "\xf0\x9d\x84\x9e"; // U+1D11E: two UTF-16 units
    std::string e255;
    for (int i = 0; i < 255; ++i)
        e255 += e;
    std::string clefs127;
    for (int i = 0; i < 127; ++i)
        clefs127 += clef;
    // The explicit length in std::string("a\0b", 3) keeps the zero byte and what follows it; built
    // from the literal alone, the name would be just "a". The 127 clefs take 508 bytes but 254
    // units, which leaves room for one more letter.
    const std::vector<Case> cases = {
        {"", false},
        {"Collection", true},
        {std::string(255, 'a'), true},
        {std::string(256, 'a'), false},
        {e255, true},                 // 255 units in 510 bytes
        {e255 + "a", false},
        {clefs127 + "a", true},       // 254 + 1 units
        {clefs127 + clef, false},     // 256 units
        {"a/b", false},
        {"/", false},
        {"ab:", false},
        {":", false},
        {".", false},
        {"..", false},
        {"...", true},
        {".hidden", true},
        {std::string("a\0b", 3), false},
        {"line\nbreak", false},
        {"tab\there", false},
        {"del\x7f", false},
        {"\xff", false},              // not UTF-8
        {"\xc0\xaf", false},          // overlong "/"
        {"\xed\xa0\x80", false},      // a surrogate
        {"caf" + e, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isValidFilename(c.name), c.valid) << "\"" << c.name << "\" (" << c.name.size() << " bytes)";
}

TEST(QVDrovenelAdditions, OnlyAValidNameIsJoinedToTheFolder)
{
    EXPECT_EQ(qvPathForFilenameInFolder("/home/u/Templates", "Title"), "/home/u/Templates/Title");
    // These fail the same name rule: the dots as whole names, the longer ones for their slash, and
    // the last for being empty.
    for (const char* name : {"..", ".", "../x", "a/../../etc", ""})
        EXPECT_EQ(qvPathForFilenameInFolder("/home/u/Templates", name), "") << name;
    EXPECT_EQ(qvPathForFilenameInFolder("", "Title"), "");
}

} // namespace
