#include <kernwell/KWColor.h>
#include <kernwell/KWColorCodes.h>
#include <kernwell/KWColorSpaceCache.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

KWColorSpaceHandle reloaded(const KWColorSpaceHandle& space)
{
    const std::vector<unsigned char> bytes = space.getICCProfile();
    return KWColorSpaceHandle::createFromICCProfile(bytes.data(), bytes.size());
}

} // namespace

TEST(KWColorSpaceCache, identifyColorSpaceByOriginOrByProfile)
{
    for (int id = KWColorSpaceCache::kFirstColorSpaceID; id <= KWColorSpaceCache::kLastColorSpaceID; ++id) {
        SCOPED_TRACE(id);
        const KWColorSpaceHandle space = KWColorSpaceCache::getColorSpaceByID(id);
        EXPECT_EQ(KWColorSpaceCache::identifyColorSpace(space), id);
        // A copy of the profile from elsewhere (a file, a pasteboard) is the
        // same space.
        const KWColorSpaceHandle copy = reloaded(space);
        ASSERT_FALSE(copy.isNull());
        EXPECT_EQ(copy.getColorSpaceID(), 0);
        EXPECT_EQ(KWColorSpaceCache::identifyColorSpace(copy), id);
        EXPECT_EQ(KWColorSpaceCache::identifyColorSpace(copy), id); // kept answer
    }
    EXPECT_EQ(KWColorSpaceCache::identifyColorSpace(KWColorSpaceCache::getColorSpaceByID(0)), KWColorSpaceCache::kSRGB);
}

TEST(KWColorSpaceCache, identifyColorSpaceOfAForeignOrMissingSpace)
{
    EXPECT_EQ(KWColorSpaceCache::identifyColorSpace(KWColorSpaceHandle()), KWColorSpaceCache::kUnknownColorSpace);
    // sRGB's profile with another rendering intent in its header is another
    // profile.
    std::vector<unsigned char> bytes = KWColorSpaceCache::sRGB().getICCProfile();
    ASSERT_GT(bytes.size(), 128u);
    bytes[67] ^= 1;
    const KWColorSpaceHandle foreign = KWColorSpaceHandle::createFromICCProfile(bytes.data(), bytes.size());
    ASSERT_FALSE(foreign.isNull());
    EXPECT_EQ(KWColorSpaceCache::identifyColorSpace(foreign), KWColorSpaceCache::kUnknownColorSpace);
}

TEST(KWColorSpaceCache, namedAccessorsGiveTheirIDs)
{
    struct Case {
        KWColorSpaceHandle space;
        int id;
    };
    const Case cases[] = {
        {KWColorSpaceCache::nssRGB(), 3},
        {KWColorSpaceCache::cgsRGB(), 3},
        {KWColorSpaceCache::cgGenericRGB(), 2},
        {KWColorSpaceCache::cgRec709(), 4},
        {KWColorSpaceCache::cgRec709Linear(), 1},
        {KWColorSpaceCache::cgRec601_170M(), 5},
        {KWColorSpaceCache::cgRec601_EBU(), 6},
        {KWColorSpaceCache::cgRec2020(), 9},
        {KWColorSpaceCache::cgRec2020Linear(), 10},
        {KWColorSpaceCache::cgAdobeRGB1998(), 7},
        {KWColorSpaceCache::cgLinearGray(), 8},
        {KWColorSpaceCache::getCGColorSpaceByID(3), 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.space.getColorSpaceID(), c.id);
        EXPECT_EQ(c.space.getImpl(), KWColorSpaceCache::getColorSpaceByID(c.id).getImpl()) << c.id;
    }
}

TEST(KWColorSpaceCache, storedIntegersRoundTrip)
{
    for (int id = KWColorSpaceCache::kFirstColorSpaceID; id <= KWColorSpaceCache::kLastColorSpaceID; ++id) {
        const auto asID = KWColorSpaceCache::intToColorSpaceID(id, KWColorSpaceCache::kSRGB);
        EXPECT_EQ(KWColorSpaceCache::colorSpaceIDToInt(asID), id);
    }
    // An unknown identifier read back never becomes a real space.
    EXPECT_EQ(KWColorSpaceCache::intToColorSpaceID(KWColorSpaceCache::kUnknownColorSpace), KWColorSpaceCache::kSRGB);
}

TEST(KWColorSpaceCache, h273CodesOfTheSpaces)
{
    struct Case {
        int id;
        KWColorCodes codes;
    };
    const Case cases[] = {
        {3, {1, 13, 1}}, {0, {1, 13, 1}}, {4, {1, 1, 1}}, {9, {9, 1, 9}}, {1, {1, 8, 2}}, {10, {9, 8, 2}},
        {2, {0, 0, 0}}, {5, {0, 0, 0}}, {6, {0, 0, 0}}, {7, {0, 0, 0}}, {8, {0, 0, 0}}, {-1, {0, 0, 0}}, {11, {0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KWColorSpaceCache::getH273Codes(c.id), c.codes) << c.id;
}

// A cached space lives as long as the process: its handles are not counted,
// so render threads copying the working space's handle for every source do
// not all update one shared count. Handles taken, copied and dropped on
// several threads at once leave the space in place, and colours convert
// into and out of it, also from a space the cache does not hold, exactly as
// before.
TEST(KWColorSpaceCache, cachedSpacesAreSharedUncountedAndKept)
{
    const KWColorSpaceHandle sRGB = KWColorSpaceCache::sRGB();
    const KWColorSpaceHandle linear = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709);
    const KWColorSpaceHandle foreign = reloaded(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kRec2020));
    ASSERT_FALSE(foreign.isNull());
    const auto convert = [&](const KWColor& c, const KWColorSpaceHandle& into) {
        float r = 0, g = 0, b = 0;
        c.getRGB(into, r, g, b);
        return std::vector<float>{r, g, b};
    };
    const KWColor inSRGB(0.25f, 0.5f, 0.75f, sRGB);
    const KWColor inForeign(0.125f, 0.625f, 0.375f, foreign);
    const std::vector<float> sRGBToLinear = convert(inSRGB, linear);
    const std::vector<float> foreignToSRGB = convert(inForeign, sRGB);

    EXPECT_EQ(KWColorSpaceCache::sRGB().getImpl().get(), sRGB.getImpl().get());
    EXPECT_EQ(sRGB.getImpl().use_count(), 0);
    EXPECT_EQ(foreign.getImpl().use_count(), 2); // counted: this handle and the colour's

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 2000; ++i) {
                KWColorSpaceHandle a = KWColorSpaceCache::sRGB();
                KWColorSpaceHandle b = a;
                KWColorSpaceHandle c = std::move(a);
                b = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709);
            }
        });
    for (std::thread& t : threads)
        t.join();

    EXPECT_EQ(KWColorSpaceCache::sRGB().getImpl().get(), sRGB.getImpl().get());
    EXPECT_EQ(convert(inSRGB, linear), sRGBToLinear);
    EXPECT_EQ(convert(inForeign, sRGB), foreignToSRGB);
    EXPECT_EQ(convert(KWColor(0.25f, 0.5f, 0.75f, KWColorSpaceCache::sRGB()), linear), sRGBToLinear);
}
