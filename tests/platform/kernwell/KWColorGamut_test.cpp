/*
 * Checks the functions that turn a gamut number into the other kind of gamut, into colour spaces
 * and into H.273 codes. The same integers are read both as view gamuts and as working gamuts, so
 * each table feeds one value to both readings. Numbers that name no gamut are included, because
 * callers get a defined answer for them rather than an exception.
 */
#include <kernwell/KWColorGamut.h>
#include <kernwell/KWColorSpaceCache.h>

#include <gtest/gtest.h>

TEST(KWColorGamut, workingAndViewGamutsMapEachOther)
{
    struct Case {
        int value;
        KWWorkingGamutValue workingOfView;  // KWGetWorkingGamut(value as a view gamut)
        KWColorGamutValue viewOfWorking;    // KWGetColorGamut(value as a working gamut)
    };
    // The maps are not inverses: working 2 gives view 3, but view 3 gives working 1. A round trip
    // is therefore checked only from the view side.
    const Case cases[] = {
        {-1, 0, 0}, {0, 0, 0}, {1, 0, 3}, {2, 0, 3}, {3, 1, 0}, {4, 0, 0}, {1000, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KWGetWorkingGamut(c.value), c.workingOfView) << c.value;
        EXPECT_EQ(KWGetColorGamut(c.value), c.viewOfWorking) << c.value;
    }
    // Going round from a real gamut comes back to it.
    for (KWColorGamutValue g : {kKWColorGamutRec709, kKWColorGamutRec2020})
        EXPECT_EQ(KWGetColorGamut(KWGetWorkingGamut(g)), g);
}

TEST(KWColorGamut, spacesOfTheGamuts)
{
    struct Case {
        int value;
        int gamutSpace;      // KWGetGamutColorSpace, 0 = null handle
        int uiSpace;         // KWGetUIColorSpaceID
        int workingSpace;    // KWGetWorkingColorSpace
        int gammaEquivalent; // KWGetWorkingColorSpaceGammaEquivalent
    };
    const Case cases[] = {
        {0, 4, 3, 1, 4}, {1, 4, 9, 10, 9}, {2, 4, 9, 10, 9}, {3, 9, 3, 1, 4}, {-1, 0, 3, 1, 4}, {7, 0, 3, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(KWGetGamutColorSpace(c.value).getColorSpaceID(), c.gamutSpace);
        // An ID of 0 alone would not prove a null handle, since a space loaded from profile bytes
        // also reports 0.
        EXPECT_EQ(KWGetGamutColorSpace(c.value).isNull(), c.gamutSpace == 0);
        EXPECT_EQ(KWGetUIColorSpaceID(c.value), c.uiSpace);
        EXPECT_EQ(KWGetUIColorSpace(c.value).getColorSpaceID(), c.uiSpace);
        EXPECT_EQ(KWGetWorkingColorSpace(c.value).getColorSpaceID(), c.workingSpace);
        EXPECT_EQ(KWGetWorkingColorSpaceGammaEquivalent(c.value).getColorSpaceID(), c.gammaEquivalent);
    }
    EXPECT_EQ(KWGetWorkingColorSpace().getColorSpaceID(), KWColorSpaceCache::kLinearRec709);
}

TEST(KWColorGamut, h273CodesOfOutputAndWorkingGamuts)
{
    struct Case {
        int value;
        KWColorCodes output;
        KWColorCodes working;
    };
    // Unlike the space lookups, the codes have no fallback: a number without codes in that reading
    // gives three zeros.
    const Case cases[] = {
        {0, {1, 1, 1}, {1, 8, 2}},
        {1, {0, 0, 0}, {9, 8, 2}},
        {2, {0, 0, 0}, {9, 8, 2}},
        {3, {9, 1, 9}, {0, 0, 0}},
        {-1, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KWGetColorGamutH273Codes(c.value), c.output) << c.value;
        EXPECT_EQ(KWGetWorkingGamutH273Codes(c.value), c.working) << c.value;
    }
}
