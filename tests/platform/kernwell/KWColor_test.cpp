/*
 * Checks colours and the spaces they are tied to, from the cache up to the render model. A cache
 * space is looked up by ID and shared as one object; a colour pairs components with a space handle
 * and converts when it is read in another space. Conversion does not clip, leaves alpha alone and
 * copies the components when source and target are the same space. The managed template stores a
 * converted colour as four bare floats, and the render model carries the working space with its
 * type and blending gamma.
 */
#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWManagedColorTemplate.h>
#include <kernwell/KWRenderModel.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <thread>
#include <vector>

namespace {

double srgbToLinear(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

} // namespace

TEST(KWColorSpaceCache, everyIDHasItsSpaceAndModel)
{
    for (int id = KWColorSpaceCache::kFirstColorSpaceID; id <= KWColorSpaceCache::kLastColorSpaceID; ++id) {
        SCOPED_TRACE(id);
        const KWColorSpaceHandle space = KWColorSpaceCache::getColorSpaceByID(id);
        // A fatal check, because the lines after it ask the space for its contents.
        ASSERT_FALSE(space.isNull());
        EXPECT_EQ(space.getColorSpaceID(), id);
        EXPECT_EQ(space.getModel(),
            id == KWColorSpaceCache::kLinearGray ? KWColorSpaceHandle::kModelGray : KWColorSpaceHandle::kModelRGB);
        EXPECT_FALSE(space.getICCProfile().empty());
        // Built once: a second request gives the same space object.
        EXPECT_EQ(space.getImpl(), KWColorSpaceCache::getColorSpaceByID(id).getImpl());
    }
}

TEST(KWColorSpaceCache, idZeroIsTheSRGBInterfaceSpace)
{
    // 0 is accepted as another name for sRGB, but the space still reports its own ID and not 0.
    EXPECT_EQ(KWColorSpaceCache::getColorSpaceByID(0).getImpl(), KWColorSpaceCache::sRGB().getImpl());
    EXPECT_EQ(KWColorSpaceCache::getColorSpaceByID(0).getColorSpaceID(), KWColorSpaceCache::kSRGB);
}

TEST(KWColorSpaceCache, unknownIDThrows)
{
    // -1 and 11 lie just outside the accepted range of 0 to 10.
    for (int id : {-1, 11, 1000}) {
        try {
            KWColorSpaceCache::getColorSpaceByID(id);
            // Reached only when the lookup did not throw.
            ADD_FAILURE() << id;
        } catch (const KWIllegalArgumentException& e) {
            EXPECT_EQ(e.message(), KWString::ssprintf("unknown colour space ID %d", id));
        }
    }
}

TEST(KWColorSpaceCache, intToColorSpaceIDKeepsKnownIDsAndFallsBackOtherwise)
{
    struct Case {
        int stored;
        KWColorSpaceCache::ColorSpaceID fallback;
        KWColorSpaceCache::ColorSpaceID expected;
    };
    // The last row has a fallback other than sRGB, which shows that the caller's fallback is used
    // and not a fixed one.
    const Case cases[] = {
        {1, KWColorSpaceCache::kSRGB, KWColorSpaceCache::kLinearRec709},
        {9, KWColorSpaceCache::kSRGB, KWColorSpaceCache::kRec2020},
        {10, KWColorSpaceCache::kSRGB, KWColorSpaceCache::kLinearRec2020},
        {0, KWColorSpaceCache::kSRGB, KWColorSpaceCache::kSRGB},
        {11, KWColorSpaceCache::kSRGB, KWColorSpaceCache::kSRGB},
        {-5, KWColorSpaceCache::kRec709, KWColorSpaceCache::kRec709},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KWColorSpaceCache::intToColorSpaceID(c.stored, c.fallback), c.expected) << c.stored;
    EXPECT_EQ(KWColorSpaceCache::intToColorSpaceID(42), KWColorSpaceCache::kSRGB);
    EXPECT_EQ(KWColorSpaceCache::colorSpaceIDToInt(KWColorSpaceCache::kAdobeRGB1998), 7);
}

TEST(KWColorSpaceCache, concurrentFirstUseGivesOneSpace)
{
    // Sized before the threads start and never resized, so each thread can write its own element
    // without a lock.
    std::vector<const void*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = KWColorSpaceCache::getColorSpaceByID(6).getImpl().get(); });
    // All writes must be finished before the pointers are compared.
    for (auto& t : threads)
        t.join();
    // The raw pointers outlast the handles they came from, which is fine here because the cache
    // keeps its spaces.
    for (const void* p : seen)
        EXPECT_EQ(p, seen[0]);
}

TEST(KWColorSpaceHandle, sameSpaceByObjectOrByProfile)
{
    const KWColorSpaceHandle srgb = KWColorSpaceCache::sRGB();
    const std::vector<unsigned char> icc = srgb.getICCProfile();
    const KWColorSpaceHandle reloaded = KWColorSpaceHandle::createFromICCProfile(icc.data(), icc.size());
    ASSERT_FALSE(reloaded.isNull());
    // Loading the bytes makes a new object, and the cache ID does not travel with them. The
    // comparison further down can therefore succeed only through the profile itself.
    EXPECT_NE(reloaded.getImpl(), srgb.getImpl());
    EXPECT_EQ(reloaded.getColorSpaceID(), 0);

    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(srgb, srgb));
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(srgb, reloaded));
    EXPECT_FALSE(KWColorSpaceHandle::isSameColorSpace(srgb, KWColorSpaceCache::rec709()));
    // Same primaries, different curve.
    EXPECT_FALSE(KWColorSpaceHandle::isSameColorSpace(srgb, KWColorSpaceCache::linearRec709()));
    // Two null handles count as the same space, but a null handle never equals a real one.
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(KWColorSpaceHandle(), KWColorSpaceHandle()));
    EXPECT_FALSE(KWColorSpaceHandle::isSameColorSpace(srgb, KWColorSpaceHandle()));
}

TEST(KWColorSpaceHandle, unusableProfileBytesGiveANullHandle)
{
    // At 200 bytes the block has room for a whole profile header, so it is refused for its
    // contents and not for being short.
    const unsigned char garbage[200] = {1, 2, 3};
    EXPECT_TRUE(KWColorSpaceHandle::createFromICCProfile(garbage, sizeof garbage).isNull());
    EXPECT_TRUE(KWColorSpaceHandle::createFromICCProfile(nullptr, 0).isNull());
    // A null handle answers these queries with neutral values instead of throwing.
    const KWColorSpaceHandle none;
    EXPECT_EQ(none.getModel(), KWColorSpaceHandle::kModelOther);
    EXPECT_EQ(none.getNumberOfComponents(), 0);
}

TEST(KWColor, sRGBToLinearRec709FollowsTheSRGBCurve)
{
    const KWColorSpaceHandle linear = KWColorSpaceCache::linearRec709();
    // 0.02 falls on the straight part of the curve; 0.2 and above fall on the power part.
    for (float v : {0.0f, 0.02f, 0.2f, 0.5f, 0.8f, 1.0f}) {
        SCOPED_TRACE(v);
        const KWColor color(v, v, v, 0.25f, KWColorSpaceCache::sRGB());
        float r, g, b, a;
        color.getRGBA(linear, r, g, b, a);
        EXPECT_NEAR(r, srgbToLinear(v), 1e-4);
        EXPECT_NEAR(g, srgbToLinear(v), 1e-4);
        EXPECT_NEAR(b, srgbToLinear(v), 1e-4);
        EXPECT_EQ(a, 0.25f); // alpha is never converted
    }
}

TEST(KWColor, roundTripThroughLinearRec709StaysWithinOneStep)
{
    const KWColorSpaceHandle srgb = KWColorSpaceCache::sRGB();
    const KWColorSpaceHandle linear = KWColorSpaceCache::linearRec709();
    // Black, white and the pure primaries sit at the ends of the range, where clipping or rounding
    // would show first; 0.003 comes back through the straight part of the curve.
    const float samples[][3] = {{0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.25f, 0.5f, 0.75f},
        {0.9f, 0.1f, 0.4f}, {0.003f, 0.5f, 0.999f}};
    for (const auto& s : samples) {
        float r, g, b;
        KWColor(s[0], s[1], s[2], srgb).getRGB(linear, r, g, b);
        float r2, g2, b2;
        KWColor(r, g, b, linear).getRGB(srgb, r2, g2, b2);
        // One step is one level of an 8-bit channel.
        EXPECT_NEAR(r2, s[0], 1.0 / 255);
        EXPECT_NEAR(g2, s[1], 1.0 / 255);
        EXPECT_NEAR(b2, s[2], 1.0 / 255);
    }
}

TEST(KWColor, widerGamutColourLeavesTheRangeUnclamped)
{
    // Pure Rec. 2020 green lies outside sRGB: red and blue go negative and
    // green exceeds 1 rather than being clipped.
    float r, g, b;
    KWColor(0.0f, 1.0f, 0.0f, KWColorSpaceCache::linearRec2020()).getRGB(KWColorSpaceCache::linearRec709(), r, g, b);
    // The expected colour is about (-0.59, 1.13, -0.10), so these bounds leave room for rounding.
    EXPECT_LT(r, -0.1f);
    EXPECT_GT(g, 1.0f);
    EXPECT_LT(b, 0.0f);
}

TEST(KWColor, greySpaceUsesRedAsTheLevel)
{
    float r, g, b;
    // Going into a grey space, the one level is written to all three outputs.
    KWColor(0.5f, 0.5f, 0.5f, KWColorSpaceCache::linearRec709()).getRGB(KWColorSpaceCache::linearGray(), r, g, b);
    EXPECT_NEAR(r, 0.5f, 1e-4);
    EXPECT_EQ(g, r);
    EXPECT_EQ(b, r);
    // Coming from a grey space, green and blue are ignored: their zeros do not darken the result.
    KWColor(0.5f, 0.0f, 0.0f, KWColorSpaceCache::linearGray()).getRGB(KWColorSpaceCache::linearRec709(), r, g, b);
    EXPECT_NEAR(r, 0.5f, 1e-4);
    EXPECT_NEAR(g, 0.5f, 1e-4);
    EXPECT_NEAR(b, 0.5f, 1e-4);
    // Even with no conversion to do, the level is spread to green and blue, so this is not a plain
    // copy of (0.25, 0, 0).
    KWColor(0.25f, 0.0f, 0.0f, KWColorSpaceCache::linearGray()).getRGB(KWColorSpaceCache::linearGray(), r, g, b);
    EXPECT_EQ(r, 0.25f);
    EXPECT_EQ(g, 0.25f);
    EXPECT_EQ(b, 0.25f);
}

TEST(KWColor, sameSpaceCopiesComponentsExactly)
{
    // 1.5 and -0.25 are there to show that equal spaces bypass both rounding and clipping.
    const KWColor color(0.123456f, 1.5f, -0.25f, 0.5f, KWColorSpaceCache::rec709());
    float r, g, b, a;
    color.getRGBA(KWColorSpaceCache::rec709(), r, g, b, a);
    EXPECT_EQ(r, 0.123456f);
    EXPECT_EQ(g, 1.5f);
    EXPECT_EQ(b, -0.25f);
    EXPECT_EQ(a, 0.5f);
}

TEST(KWColor, conversionWithoutASpaceThrows)
{
    float r, g, b;
    // A missing space on either side is an error; it is not taken as sRGB, although ID 0 is.
    EXPECT_THROW(KWColor().getRGB(KWColorSpaceCache::sRGB(), r, g, b), KWNullPointerException);
    EXPECT_THROW(KWColor(1, 1, 1, KWColorSpaceCache::sRGB()).getRGB(KWColorSpaceHandle(), r, g, b),
        KWNullPointerException);
}

TEST(KWColor, setRGBAReplacesComponentsInItsOwnSpace)
{
    KWColor color(0, 0, 0, KWColorSpaceCache::sRGB());
    EXPECT_EQ(color.getAlpha(), 1.0f);
    // Only the numbers change. Nothing is converted, and the colour stays in the space it was made
    // with.
    color.setRGBA(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(color.getRed(), 0.1f);
    EXPECT_EQ(color.getGreen(), 0.2f);
    EXPECT_EQ(color.getBlue(), 0.3f);
    EXPECT_EQ(color.getAlpha(), 0.4f);
    EXPECT_EQ(color.getColorSpace().getColorSpaceID(), KWColorSpaceCache::kSRGB);
}

TEST(KWManagedColorTemplate, holdsFourFloatsInOrder)
{
    using Managed = KWManagedColorTemplate<>;
    // The size leaves no room for a space handle: the space is known only from the template
    // argument. Code that reads the object as four packed floats relies on this order.
    static_assert(sizeof(Managed) == 4 * sizeof(float));
    static_assert(offsetof(Managed, red) == 0);
    static_assert(offsetof(Managed, green) == 4);
    static_assert(offsetof(Managed, blue) == 8);
    static_assert(offsetof(Managed, alpha) == 12);
    static_assert(Managed::kColorSpaceID == 0);
}

TEST(KWManagedColorTemplate, assignmentConvertsTheSystemColourIntoItsSpace)
{
    KWManagedColorTemplate<> interfaceColor;
    interfaceColor = KWColor(0.0f, 192.0f / 255.0f, 1.0f, 0.5f, KWColorSpaceCache::sRGB());
    // Exact equality holds because the source is already in the template's default space, so the
    // components are copied.
    EXPECT_EQ(interfaceColor.red, 0.0f);
    EXPECT_EQ(interfaceColor.green, 192.0f / 255.0f);
    EXPECT_EQ(interfaceColor.blue, 1.0f);
    EXPECT_EQ(interfaceColor.alpha, 0.5f);

    // A colour from another space arrives converted to sRGB.
    interfaceColor = KWColor(0.5f, 0.5f, 0.5f, 1.0f, KWColorSpaceCache::linearRec709());
    // The inverse curve gives 1.055 * 0.5^(1 / 2.4) - 0.055, about 0.7354.
    EXPECT_NEAR(interfaceColor.red, 0.7354, 1e-3);
    EXPECT_NEAR(interfaceColor.blue, 0.7354, 1e-3);

    // With another template argument the same assignment converts the other way, from 0.5 to about
    // 0.2140.
    KWManagedColorTemplate<KWColorSpaceCache::kLinearRec709> linearColor;
    linearColor = KWColor(0.5f, 0.5f, 0.5f, 1.0f, KWColorSpaceCache::sRGB());
    EXPECT_NEAR(linearColor.green, srgbToLinear(0.5), 1e-4);
}

TEST(KWRenderModel, defaultsAndExplicitWorkingSpace)
{
    const KWRenderModel standard;
    EXPECT_EQ(standard.getType(), 0);
    EXPECT_EQ(standard.getBlendingGamma(), KWRenderModel::getDefaultBlendingGamma());
    EXPECT_EQ(standard.getWorkingColorSpace().getColorSpaceID(), KWColorSpaceCache::kLinearRec709);

    // The working space given here is not linear. The model keeps it as given and offers its
    // linear counterpart separately, with the same primaries.
    const KWRenderModel wide(1, KWColorSpaceCache::rec2020(), 2.2f);
    EXPECT_EQ(wide.getType(), 1);
    EXPECT_EQ(wide.getBlendingGamma(), 2.2f);
    EXPECT_EQ(wide.getWorkingColorSpace().getColorSpaceID(), KWColorSpaceCache::kRec2020);
    EXPECT_EQ(wide.getLinearWorkingColorSpace().getColorSpaceID(), KWColorSpaceCache::kLinearRec2020);

    // Scenes copy their render model whole.
    const KWRenderModel copy = wide;
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(copy.getWorkingColorSpace(), wide.getWorkingColorSpace()));
    // The type number is stored as given, here with the other arguments left at their defaults.
    EXPECT_EQ(KWRenderModel(7).getType(), 7);
}
