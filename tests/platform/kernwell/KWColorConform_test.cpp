/*
 * Tests the fixed conversions between linear and encoded versions of a colour space. A conversion
 * is looked up by a pair of space IDs or by two space handles, and comes back empty when the pair
 * has none. Found conversions are checked by their codes and matrix, by round trips, and against
 * the general ICC conversion. The last test checks the underlying transfer curves directly.
 */
#include <kernwell/KWColor.h>
#include <kernwell/KWColorConform.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

TEST(KWColorConform, fixedPairsAndTheirCodes)
{
    struct Case {
        int from, to;
        KWColorCodes fromCodes, toCodes;
    };
    // Only the middle code differs within a pair: 8 is the linear side and 1 the encoded side, as
    // the curve test at the end shows. Each pair is listed in both directions.
    const Case cases[] = {
        {1, 4, {0, 8, 0}, {0, 1, 0}},
        {4, 1, {0, 1, 0}, {0, 8, 0}},
        {9, 10, {3, 1, 0}, {3, 8, 0}},
        {10, 9, {3, 8, 0}, {3, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        const std::optional<KWColorConform> conform = KWColorConform::find(c.from, c.to);
        ASSERT_TRUE(conform.has_value());
        EXPECT_EQ(conform->getSourceCodes(), c.fromCodes);
        EXPECT_EQ(conform->getDestinationCodes(), c.toCodes);
        const double* m = conform->getMatrix();
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(m[i], i % 4 == 0 ? 1.0 : 0.0); // same primaries: identity
        // Found the same way from the spaces, also from copies of their profiles.
        const KWColorSpaceHandle to = KWColorSpaceCache::getColorSpaceByID(c.to);
        const std::vector<unsigned char> icc = to.getICCProfile();
        // A space rebuilt from profile bytes is not the cached object, so this lookup succeeds
        // only if spaces are recognised by more than their ID.
        const KWColorSpaceHandle toCopy = KWColorSpaceHandle::createFromICCProfile(icc.data(), icc.size());
        const auto bySpaces = KWColorConform::find(KWColorSpaceCache::getColorSpaceByID(c.from), toCopy);
        ASSERT_TRUE(bySpaces.has_value());
        EXPECT_EQ(bySpaces->getDestinationCodes(), c.toCodes);
    }
}

TEST(KWColorConform, otherPairsHaveNoFixedConversion)
{
    // Neither a space paired with itself nor a mix of the two families, such as 1 with 10, has a
    // fixed conversion.
    const int pairs[][2] = {{1, 1}, {1, 10}, {4, 9}, {3, 1}, {1, 3}, {0, 1}, {9, 1}, {10, 4}, {-1, 4}};
    for (const auto& p : pairs)
        EXPECT_FALSE(KWColorConform::find(p[0], p[1]).has_value()) << p[0] << " -> " << p[1];
    // An empty handle gives no conversion rather than an exception.
    EXPECT_FALSE(KWColorConform::find(KWColorSpaceHandle(), KWColorSpaceCache::rec709()).has_value());
}

TEST(KWColorConform, linearAndEncodedRoundTrip)
{
    const auto encode = KWColorConform::find(KWColorSpaceCache::kLinearRec2020, KWColorSpaceCache::kRec2020);
    const auto decode = KWColorConform::find(KWColorSpaceCache::kRec2020, KWColorSpaceCache::kLinearRec2020);
    ASSERT_TRUE(encode && decode);
    // Both pieces of the curve, the knee, extended range and negatives.
    for (double v : {0.0, 0.001, 0.018, 0.01805, 0.0181, 0.02, 0.18, 0.5, 1.0, 2.5, -0.01, -0.4}) {
        double r = v, g = v / 2, b = 1.0 - v;
        // apply overwrites its arguments, so decode starts from what encode produced. The linear
        // knee lies near 0.08124 / 4.5 = 0.01805, and the tight tolerance would reveal the two
        // directions switching pieces at different points.
        encode->apply(r, g, b);
        decode->apply(r, g, b);
        EXPECT_NEAR(r, v, 1e-12);
        EXPECT_NEAR(g, v / 2, 1e-12);
        EXPECT_NEAR(b, 1.0 - v, 1e-12);
    }
    // And from the encoded side, across the knee at 0.08124.
    for (double v : {0.0, 0.05, 0.081, 0.0812, 0.08124, 0.0813, 0.3, 0.9, 1.0}) {
        double r = v, g = v, b = v;
        decode->apply(r, g, b);
        encode->apply(r, g, b);
        EXPECT_NEAR(r, v, 1e-12) << v;
    }
}

TEST(KWColorConform, agreesWithTheICCConversion)
{
    const int pairs[][2] = {{1, 4}, {4, 1}, {9, 10}, {10, 9}};
    for (const auto& p : pairs) {
        const KWColorSpaceHandle from = KWColorSpaceCache::getColorSpaceByID(p[0]);
        const KWColorSpaceHandle to = KWColorSpaceCache::getColorSpaceByID(p[1]);
        const auto conform = KWColorConform::find(p[0], p[1]);
        ASSERT_TRUE(conform);
        for (float v : {0.0f, 0.01f, 0.05f, 0.2f, 0.5f, 0.8f, 1.0f}) {
            float r = v, g = 0.3f, b = 1.0f - v;
            float er, eg, eb;
            // Must come before apply, which replaces r, g and b with the converted values.
            KWColor(r, g, b, from).getRGB(to, er, eg, eb);
            conform->apply(r, g, b);
            // Much looser than the round trip, because two separate conversion paths are compared
            // in single precision.
            EXPECT_NEAR(r, er, 2e-4) << p[0] << " -> " << p[1] << " at " << v;
            EXPECT_NEAR(g, eg, 2e-4);
            EXPECT_NEAR(b, eb, 2e-4);
        }
    }
}

TEST(KWColorConform, transferCurves)
{
    struct Case {
        int code;
        double encoded, linear;
    };
    const Case cases[] = {
        {8, 0.37, 0.37},
        {1, 0.045, 0.01},                                  // linear segment: 4.5 L
        {1, 1.0, 1.0},
        {1, 0.408848, 0.18},                               // 18 % grey: code value 40.9 %
        {13, 0.02, 0.02 / 12.92},
        {13, 1.0, 1.0},
        {13, 1.055 * std::pow(0.5, 1.0 / 2.4) - 0.055, 0.5},
        {1, -0.045, -0.01},                                // mirrored below 0
    };
    // Each row is read both ways. For code 1, linear 0.01 is on the straight piece and encodes to
    // 4.5 * 0.01 = 0.045; -0.01 gives the same size with a minus sign. Code 13 divides by 12.92
    // near zero and uses a power curve higher up.
    for (const Case& c : cases) {
        EXPECT_NEAR(KWColorConform::decode(c.code, c.encoded), c.linear, 1e-6) << c.code << " " << c.encoded;
        EXPECT_NEAR(KWColorConform::encode(c.code, c.linear), c.encoded, 1e-6) << c.code << " " << c.linear;
    }
    try {
        KWColorConform::decode(16, 0.5);
        // Records the failure without leaving the test, so the encode check below still runs.
        ADD_FAILURE() << "transfer 16 accepted";
    } catch (const KWIllegalArgumentException& e) {
        EXPECT_EQ(e.message(), KWString("unsupported transfer code 16"));
    }
    EXPECT_THROW(KWColorConform::encode(0, 0.5), KWIllegalArgumentException);
}
