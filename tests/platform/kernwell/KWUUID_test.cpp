/*
 * Checks an identifier of four 32-bit words against its text, its 16 bytes and its pair of 64-bit
 * words. A shared table of rows drives the conversions in both directions and also fills the
 * containers in a later test. The other tests cover letter case, malformed text, the null value,
 * ordering and use in constant expressions.
 */
#include <kernwell/KWUUID.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Identifiers seen in three notations (words, 16 bytes, two 64-bit words);
// all must agree with the one text form.
struct Row {
    const char* text;
    KWUUID words;
    // Each word is laid out with its least significant byte first: 0x6EFA7B80 becomes 80 7B FA 6E.
    KWUUID::Bytes bytes;
    // Each value packs two words with the earlier one in the low half: 0x6EFA7B80 and 0xF69C11D6
    // give 0xF69C11D66EFA7B80.
    KWUUID::Words64 words64;
};

const std::vector<Row> kRows = {
    {"6D5E3B5E-92EE-4A34-9864-EB75A700D6A1",
     KWUUID(0x6d5e3b5e, 0x92ee4a34, 0x9864eb75, 0xa700d6a1),
     {0x5E, 0x3B, 0x5E, 0x6D, 0x34, 0x4A, 0xEE, 0x92, 0x75, 0xEB, 0x64, 0x98, 0xA1, 0xD6, 0x00, 0xA7},
     {0x92EE4A346D5E3B5Eull, 0xA700D6A19864EB75ull}},
    {"6EFA7B80-F69C-11D6-9F12-000393670732",
     KWUUID(0x6EFA7B80, 0xF69C11D6, 0x9F120003, 0x93670732),
     {0x80, 0x7B, 0xFA, 0x6E, 0xD6, 0x11, 0x9C, 0xF6, 0x03, 0x00, 0x12, 0x9F, 0x32, 0x07, 0x67, 0x93},
     {0xF69C11D66EFA7B80ull, 0x936707329F120003ull}},
    {"9279A0E1-20D6-4A82-B26B-4CF79391FF47",
     KWUUID(0x9279A0E1, 0x20D64A82, 0xB26B4CF7, 0x9391FF47),
     {0xE1, 0xA0, 0x79, 0x92, 0x82, 0x4A, 0xD6, 0x20, 0xF7, 0x4C, 0x6B, 0xB2, 0x47, 0xFF, 0x91, 0x93},
     {0x20d64a829279a0e1ull, 0x9391ff47b26b4cf7ull}},
    {"03F65194-01B2-11D7-80C1-000393670732",
     KWUUID(0x03F65194, 0x01B211D7, 0x80C10003, 0x93670732),
     {0x94, 0x51, 0xF6, 0x03, 0xD7, 0x11, 0xB2, 0x01, 0x03, 0x00, 0xC1, 0x80, 0x32, 0x07, 0x67, 0x93},
     {0x01B211D703F65194ull, 0x9367073280C10003ull}},
    {"3C902211-4465-11D7-887B-00039366FB58",
     KWUUID(0x3C902211, 0x446511D7, 0x887B0003, 0x9366FB58),
     {0x11, 0x22, 0x90, 0x3C, 0xD7, 0x11, 0x65, 0x44, 0x03, 0x00, 0x7B, 0x88, 0x58, 0xFB, 0x66, 0x93},
     {0x446511D73C902211ull, 0x9366FB58887B0003ull}},
};

TEST(KWUUID, notationsAgree)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(row.words.getUTF8String(), row.text);
        EXPECT_EQ(row.words.getString(), KWString(row.text));
        // fromString answers an optional, and an empty one equals no identifier, so a refused
        // parse fails here too.
        EXPECT_EQ(KWUUID::fromString(row.text), row.words);
        EXPECT_EQ(row.words.getBytes(), row.bytes);
        EXPECT_EQ(KWUUID::fromBytes(row.bytes), row.words);
        EXPECT_EQ(row.words.getWords64(), row.words64);
        EXPECT_EQ(KWUUID::fromWords64(row.words64[0], row.words64[1]), row.words);
    }
}

TEST(KWUUID, readsEitherCase)
{
    EXPECT_EQ(KWUUID(KWString("6d5e3b5e-92ee-4a34-9864-eb75a700d6a1")),
              KWUUID(0x6d5e3b5e, 0x92ee4a34, 0x9864eb75, 0xa700d6a1));
    EXPECT_EQ(KWUUID::fromString(std::string_view("9279a0E1-20d6-4A82-b26b-4cf79391FF47")),
              KWUUID(0x9279A0E1, 0x20D64A82, 0xB26B4CF7, 0x9391FF47));
}

TEST(KWUUID, malformedTextIsRefusedWithoutThrowing)
{
    // Several entries are exactly 36 bytes long, the correct length, so a length check alone would
    // let them through; hyphen positions and every digit have to be checked as well.
    const std::vector<std::string> bad = {
        "",
        "03F65194-01B2-11D7-80C1-00039367073",   // one digit short
        "03F65194-01B2-11D7-80C1-0003936707321", // one digit long
        "03F65194_01B2-11D7-80C1-000393670732",  // wrong separator
        "03F65194-01B2-11D7-80C1000393670732-",  // separator moved
        "03F6519G-01B2-11D7-80C1-000393670732",  // not a digit
        " 3F65194-01B2-11D7-80C1-000393670732",  // space
        "+3F65194-01B2-11D7-80C1-000393670732",  // sign
        "03F65194-01B2-11D7-80C1-00039367073\xC3\xA9",
        std::string("03F65194-01B2-11D7-80C1-00039367073\0", 36),
        "{03F65194-01B2-11D7-80C1-000393670732}",
    };
    for (const std::string& text : bad) {
        // The string_view carries its own length, so the entry that ends in a zero byte is tested
        // with all 36 bytes.
        EXPECT_FALSE(KWUUID::fromString(std::string_view(text)).has_value()) << text;
        // A constructor has no empty answer to give, so the same bad text yields the null
        // identifier.
        EXPECT_TRUE(KWUUID(KWString(text)).isNull()) << text;
    }
    EXPECT_FALSE(KWUUID::fromString(static_cast<const char*>(nullptr)).has_value());
}

TEST(KWUUID, nullAndComparisons)
{
    EXPECT_TRUE(KWUUID().isNull());
    EXPECT_EQ(KWUUID().getUTF8String(), "00000000-0000-0000-0000-000000000000");
    // One set bit in the last word is enough to make an identifier non-null.
    EXPECT_FALSE(KWUUID(0, 0, 0, 1).isNull());

    // Word by word, w0 first.
    const std::vector<KWUUID> ascending = {
        KWUUID(0, 0, 0, 0),          KWUUID(0, 0, 0, 0xFFFFFFFF), KWUUID(0, 0, 1, 0),
        KWUUID(0, 1, 0, 0),          KWUUID(1, 0, 0, 0),          KWUUID(0xFFFFFFFF, 0, 0, 0),
    };
    // All 36 ordered pairs are compared, equal ones included, so a < that holds both ways or for
    // equal values fails. The second entry has a full last word and still sorts below the third,
    // whose w2 is only 1.
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            EXPECT_EQ(ascending[i] < ascending[j], i < j) << i << " " << j;
            EXPECT_EQ(ascending[i] == ascending[j], i == j) << i << " " << j;
            EXPECT_EQ(ascending[i] != ascending[j], i != j) << i << " " << j;
        }
    }
}

TEST(KWUUID, usableInOrderedAndUnorderedContainers)
{
    std::unordered_set<KWUUID> hashed;
    std::set<KWUUID> ordered;
    for (const Row& row : kRows) {
        hashed.insert(row.words);
        ordered.insert(row.words);
    }
    // A duplicate must not grow the set, which needs equal identifiers to have equal hashes.
    hashed.insert(kRows[0].words);
    EXPECT_EQ(hashed.size(), kRows.size());
    EXPECT_EQ(ordered.size(), kRows.size());
    EXPECT_EQ(hashed.count(KWUUID(0x9279A0E1, 0x20D64A82, 0xB26B4CF7, 0x9391FF47)), 1u);
}

TEST(KWUUID, constantsAtCompileTime)
{
    constexpr KWUUID id(0x03F65194, 0x01B211D7, 0x80C10003, 0x93670732);
    // These checks run while compiling; a conversion that stops being constexpr breaks the build,
    // not the test run.
    static_assert(!id.isNull());
    static_assert(KWUUID::fromWords64(id.getWords64()[0], id.getWords64()[1]) == id);
    static_assert(KWUUID::fromBytes(id.getBytes()) == id);
    SUCCEED();
}

} // namespace
