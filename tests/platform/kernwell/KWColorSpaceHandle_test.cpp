#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWColorSpaceHandle.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

void put32(std::vector<unsigned char>& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(v >> shift));
}

void putTag(std::vector<unsigned char>& out, const char* text)
{
    out.insert(out.end(), text, text + 4);
}

// A minimal grey display profile (version 2.1, one gamma curve and the D50
// white point), written byte by byte so that its MD5 is known independently
// of the colour library: md5 of these 192 bytes is CBAE5892... with gamma 1
// (curve value 0x0100) and F53BCDA7... with gamma 0x0233.
std::vector<unsigned char> greyProfile(std::uint16_t gammaU8Fixed8)
{
    std::vector<unsigned char> p;
    put32(p, 192);
    put32(p, 0);
    put32(p, 0x02100000);
    putTag(p, "mntr");
    putTag(p, "GRAY");
    putTag(p, "XYZ ");
    p.resize(p.size() + 12, 0); // creation date
    putTag(p, "acsp");
    p.resize(p.size() + 24, 0);
    put32(p, 0); // rendering intent
    put32(p, 0xF6D6), put32(p, 0x10000), put32(p, 0xD32D); // D50
    put32(p, 0);
    p.resize(p.size() + 16 + 28, 0); // profile ID, reserved
    put32(p, 2);
    putTag(p, "kTRC"), put32(p, 156), put32(p, 14);
    putTag(p, "wtpt"), put32(p, 172), put32(p, 20);
    putTag(p, "curv"), put32(p, 0), put32(p, 1);
    p.push_back(static_cast<unsigned char>(gammaU8Fixed8 >> 8));
    p.push_back(static_cast<unsigned char>(gammaU8Fixed8));
    p.push_back(0), p.push_back(0);
    putTag(p, "XYZ "), put32(p, 0);
    put32(p, 0xF6D6), put32(p, 0x10000), put32(p, 0xD32D);
    return p;
}

KWColorSpaceHandle fromBytes(const std::vector<unsigned char>& bytes)
{
    return KWColorSpaceHandle::createFromICCProfile(bytes.data(), bytes.size());
}

std::string md5Text(const KWColorSpaceHandle& space)
{
    return space.getMD5().getUTF8String();
}

} // namespace

TEST(KWColorSpaceHandle, md5OfAKnownProfile)
{
    const std::vector<unsigned char> linear = greyProfile(0x0100);
    ASSERT_EQ(linear.size(), 192u);
    const KWColorSpaceHandle space = fromBytes(linear);
    ASSERT_FALSE(space.isNull());
    EXPECT_EQ(space.getModel(), KWColorSpaceHandle::kModelGray);
    EXPECT_EQ(space.getICCProfile(), linear); // the bytes given, not a re-encoding
    EXPECT_EQ(md5Text(space), "CBAE5892D27B4872D990B819400754C6");
    EXPECT_EQ(md5Text(fromBytes(greyProfile(0x0233))), "F53BCDA76F88121132332D1793BD061B");
}

TEST(KWColorSpaceHandle, md5IgnoresCreationDateAndProfileID)
{
    std::vector<unsigned char> bytes = greyProfile(0x0100);
    for (std::size_t i = 24; i < 36; ++i)
        bytes[i] = static_cast<unsigned char>(i);
    for (std::size_t i = 84; i < 100; ++i)
        bytes[i] = 0xAB;
    const KWColorSpaceHandle stamped = fromBytes(bytes);
    EXPECT_EQ(md5Text(stamped), "CBAE5892D27B4872D990B819400754C6");
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(stamped, fromBytes(greyProfile(0x0100))));
}

TEST(KWColorSpaceHandle, md5OfNoSpaceIsTheDigestOfNoBytes)
{
    EXPECT_EQ(md5Text(KWColorSpaceHandle()), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST(KWColorSpaceHandle, cacheSpaceDigestsAreStableAndDistinct)
{
    // A rebuild of a cache profile differs only in its creation date; its
    // digest is the same, so cache keys survive a restart.
    const KWColorSpaceHandle srgb = KWColorSpaceCache::sRGB();
    std::vector<unsigned char> bytes = srgb.getICCProfile();
    ASSERT_GT(bytes.size(), 128u);
    bytes[24] ^= 0x01;
    bytes[35] ^= 0x10;
    EXPECT_EQ(fromBytes(bytes).getMD5(), srgb.getMD5());

    std::vector<std::string> seen;
    for (int id = KWColorSpaceCache::kFirstColorSpaceID; id <= KWColorSpaceCache::kLastColorSpaceID; ++id) {
        const std::string digest = md5Text(KWColorSpaceCache::getColorSpaceByID(id));
        for (const std::string& other : seen)
            EXPECT_NE(digest, other) << id;
        seen.push_back(digest);
    }
}

// The same space: the same profile object (copies and moves of a handle
// included), or separate builds of equal profile bytes; never a space and no
// space, nor two different profiles.
TEST(KWColorSpaceHandle, isSameColorSpaceByObjectOrProfile)
{
    const KWColorSpaceHandle gamma1 = fromBytes(greyProfile(0x0100));
    const KWColorSpaceHandle gamma1Again = fromBytes(greyProfile(0x0100));
    const KWColorSpaceHandle gamma2 = fromBytes(greyProfile(0x0233));
    ASSERT_TRUE(gamma1 && gamma1Again && gamma2);
    KWColorSpaceHandle copy = gamma1;
    KWColorSpaceHandle moved = KWColorSpaceHandle(copy);
    EXPECT_EQ(copy.getImpl(), gamma1.getImpl());
    EXPECT_EQ(gamma1.getImpl().use_count(), 3); // gamma1, copy and moved
    struct Case {
        const char* name;
        KWColorSpaceHandle a, b;
        bool same;
    };
    const Case cases[] = {
        {"no space twice", KWColorSpaceHandle(), KWColorSpaceHandle(), true},
        {"no space and a space", KWColorSpaceHandle(), gamma1, false},
        {"a space and no space", gamma1, KWColorSpaceHandle(), false},
        {"one object", gamma1, gamma1, true},
        {"a copy", gamma1, copy, true},
        {"a moved copy", moved, gamma1, true},
        {"separate builds of one profile", gamma1, gamma1Again, true},
        {"different profiles", gamma1, gamma2, false},
        {"a cache space and a built one", KWColorSpaceCache::linearRec709(), gamma1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KWColorSpaceHandle::isSameColorSpace(c.a, c.b), c.same);
        EXPECT_EQ(KWColorSpaceHandle::isSameColorSpace(c.b, c.a), c.same);
    }
}
