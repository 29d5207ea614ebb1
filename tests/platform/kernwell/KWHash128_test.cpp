#include <kernwell/KWException.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWHash64.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

struct AddCase {
    KWHash128 a, b, sum;
};

TEST(KWHash128, additionCarriesAcrossWords)
{
    const std::uint32_t max = 0xFFFFFFFF;
    const std::vector<AddCase> cases = {
        {KWHash128(0, 0, 0, 1), KWHash128(0, 0, 0, 2), KWHash128(0, 0, 0, 3)},
        {KWHash128(0, 0, 0, max), KWHash128(0, 0, 0, 1), KWHash128(0, 0, 1, 0)},
        {KWHash128(0, max, max, max), KWHash128(0, 0, 0, 1), KWHash128(1, 0, 0, 0)},
        {KWHash128(0, 0, max, max), KWHash128(0, 0, max, max), KWHash128(0, 1, max, max - 1)},
        // The carry out of the top word is dropped: addition modulo 2^128.
        {KWHash128(max, max, max, max), KWHash128(0, 0, 0, 2), KWHash128(0, 0, 0, 1)},
        {KWHash128(1, 2, 3, 4), KWHash128(), KWHash128(1, 2, 3, 4)},
    };
    for (const AddCase& c : cases) {
        KWHash128 h = c.a;
        h += c.b;
        EXPECT_EQ(h, c.sum) << h.getUTF8String();
        KWHash128 g = c.b;
        g += c.a;
        EXPECT_EQ(g, c.sum) << "order of terms";
    }
}

TEST(KWHash128, zeroMeansNotComputed)
{
    EXPECT_TRUE(KWHash128().isZero());
    EXPECT_FALSE(KWHash128(0, 0, 0, 1).isZero());
    EXPECT_FALSE(KWHash128(1, 0, 0, 0).isZero());
}

TEST(KWHash128, numericOrder)
{
    const std::vector<KWHash128> ascending = {
        KWHash128(), KWHash128(0, 0, 0, 7), KWHash128(0, 0, 1, 0), KWHash128(0, 1, 0, 0),
        KWHash128(1, 0, 0, 0),
    };
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            EXPECT_EQ(ascending[i] < ascending[j], i < j);
            EXPECT_EQ(ascending[i] == ascending[j], i == j);
            EXPECT_EQ(ascending[i] != ascending[j], i != j);
        }
    }
}

TEST(KWHash128, textFormRoundTripsAndIsAnIdentifier)
{
    const KWHash128 h(0x0123ABCD, 0x00000000, 0xFFFFFFFF, 0x00000009);
    const std::string text = h.getUTF8String();
    EXPECT_EQ(text, "0123ABCD00000000FFFFFFFF00000009");
    EXPECT_EQ(h.getString(), KWString(text));
    for (char c : text)
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)));
    EXPECT_EQ(KWHash128(KWString(text)), h);
    EXPECT_EQ(KWHash128::fromString("0123abcd00000000ffffffff00000009"), h);
    EXPECT_EQ(KWHash128(0, 0, 0, 1).getUTF8String(), "00000000000000000000000000000001");
}

TEST(KWHash128, malformedTextGivesZeroOrNothing)
{
    const std::vector<std::string> bad = {
        "",
        "0123ABCD00000000FFFFFFFF0000000",   // 31 digits
        "0123ABCD00000000FFFFFFFF000000091", // 33 digits
        "0123ABCD-0000000FFFFFFFF00000009",
        "0123ABCD00000000FFFFFFFF0000000G",
        "0x23ABCD00000000FFFFFFFF00000009",
    };
    for (const std::string& text : bad) {
        EXPECT_FALSE(KWHash128::fromString(std::string_view(text)).has_value()) << text;
        EXPECT_TRUE(KWHash128(KWString(text)).isZero()) << text;
    }
    EXPECT_FALSE(KWHash128::fromString(static_cast<const char*>(nullptr)).has_value());
}

TEST(KWHash128, usableInUnorderedContainers)
{
    std::unordered_set<KWHash128> set = {KWHash128(0, 0, 0, 1), KWHash128(0, 0, 0, 2),
                                         KWHash128(0, 0, 0, 1)};
    EXPECT_EQ(set.size(), 2u);
}

// These digests are file format (freeze keys and cache file names are made
// from them): if this test fails, the hash changed and stored files no longer
// match. Never update the expected values to make it pass. They are the
// canonical XXH3-128 digests of the inputs (as xxh128sum prints them, in
// upper case), computed once with libxxhash 0.8.
TEST(KWHashBytes, frozenDigests)
{
    struct Vector {
        std::string input;
        const char* digest;
    };
    const std::vector<Vector> vectors = {
        {"", "99AA06D3014798D86001C324468D497F"},
        {"Plexa", "653D9622CDC797C8EBF1DC9C82001A42"},
        {"This is a scene node hash without effects.", "C7EDAB10986CD34796FC2056729DC30B"},
    };
    for (const Vector& v : vectors)
        EXPECT_EQ(KWHashBytes(v.input.data(), v.input.size()).getUTF8String(), v.digest) << v.input;
}

TEST(KWHashBytes, distinctInputsDistinctHashesAndNullOnlyWhenEmpty)
{
    const char a[] = "a";
    const char b[] = "b";
    EXPECT_NE(KWHashBytes(a, 1), KWHashBytes(b, 1));
    EXPECT_NE(KWHashBytes(a, 1), KWHashBytes(a, 0));
    EXPECT_EQ(KWHashBytes(nullptr, 0), KWHashBytes(a, 0));
    EXPECT_THROW(KWHashBytes(nullptr, 1), KWNullPointerException);
}

// The 64-bit digest names media files between runs (their identity): the
// canonical XXH3-64 digests, as xxh64sum -H3 prints them, computed once with
// libxxhash 0.8. Never update them to make the test pass.
TEST(KWHashBytes64, frozenDigests)
{
    const struct {
        std::string input;
        std::uint64_t digest;
    } vectors[] = {
        {"", 0x2d06800538d394c2ull},
        {"abc", 0x78af5f94892f3950ull},
        {"/media/clip.mov\n1048576\n1700000000000000000\n", 0x039ce6a14acca20aull},
    };
    for (const auto& v : vectors)
        EXPECT_EQ(KWHashBytes64(v.input.data(), v.input.size()), v.digest) << v.input;
    EXPECT_EQ(KWHashBytes64(nullptr, 0), 0x2d06800538d394c2ull);
    EXPECT_THROW(KWHashBytes64(nullptr, 1), KWNullPointerException);
}

} // namespace
