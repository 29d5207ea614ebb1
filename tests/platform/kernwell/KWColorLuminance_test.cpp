/*
 * Checks the weights that turn linear RGB into luminance, and the Y'CbCr matrix built on the Rec.
 * 709 ones. Weights are asked for by cache space, by gamut number and for a profile the cache does
 * not know. Besides matching expected figures they must add up to 1, so that white keeps a
 * luminance of 1.
 */
#include <kernwell/KWColorLuminance.h>
#include <kernwell/KWColorSpaceCache.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Compares component by component with an inclusive tolerance. A NaN fails every comparison and so
// ends in the failure message.
testing::AssertionResult weightsNear(const KWVector3<double>& got, double r, double g, double b, double tolerance)
{
    if (std::abs(got.x - r) <= tolerance && std::abs(got.y - g) <= tolerance && std::abs(got.z - b) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z << "), expected (" << r
                                       << ", " << g << ", " << b << ")";
}

} // namespace

TEST(KWColorLuminance, cacheSpacesHaveTheirWeightsAddingUpToOne)
{
    struct Case {
        int id;
        double r, g, b;
        double tolerance;
    };
    // Rows with 1e-12 expect the standard's weights themselves; rows with 1e-4 allow for expected
    // figures rounded to four decimals.
    const Case cases[] = {
        {1, 0.2126, 0.7152, 0.0722, 1e-12},
        {3, 0.2126, 0.7152, 0.0722, 1e-12},
        {4, 0.2126, 0.7152, 0.0722, 1e-12},
        {8, 0.2126, 0.7152, 0.0722, 1e-12},
        {9, 0.2627, 0.6780, 0.0593, 1e-12},
        {10, 0.2627, 0.6780, 0.0593, 1e-12},
        {7, 0.2974, 0.6273, 0.0753, 1e-4},  // Adobe RGB (1998) as its published standard gives them
        {5, 0.2124, 0.7011, 0.0866, 1e-4},  // SMPTE 170M primaries
        {6, 0.2220, 0.7067, 0.0713, 1e-4},  // EBU 3213 primaries
        {2, 0.2318, 0.6722, 0.0960, 1e-4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const KWVector3<double> w = KWGetColorSpaceLuminanceCoefficients(KWColorSpaceCache::getColorSpaceByID(c.id));
        EXPECT_TRUE(weightsNear(w, c.r, c.g, c.b, c.tolerance));
        // The sum is held to 1e-12 even where the single weights are not, so a missing
        // normalisation shows up in the loosely checked rows too.
        EXPECT_NEAR(w.x + w.y + w.z, 1.0, 1e-12);
    }
}

TEST(KWColorLuminance, gamutWeights)
{
    for (int g : {-1, 0, 1, 2, 3, 9}) {
        SCOPED_TRACE(g);
        // The wide numbers differ by reading: 1 and 2 as a working gamut, 3 as a view gamut.
        const bool wideWorking = g == 1 || g == 2;
        const KWVector3<double> working = KWGetWorkingColorSpaceLuminanceCoefficients(g);
        EXPECT_EQ(working, KWGetColorSpaceLuminanceCoefficients(KWGetWorkingColorSpace(g)));
        EXPECT_NEAR(working.x, wideWorking ? 0.2627 : 0.2126, 1e-12);
        const KWVector3<double> view = KWGetGamutColorSpaceLuminanceCoefficients(g);
        // Numbers that name no gamut, -1 and 9, are expected to give the Rec. 709 weight.
        EXPECT_NEAR(view.x, g == 3 ? 0.2627 : 0.2126, 1e-12);
        EXPECT_NEAR(view.x + view.y + view.z, 1.0, 1e-12);
    }
}

TEST(KWColorLuminance, foreignProfileGivesItsColorantLuminances)
{
    // sRGB's profile with another header is not a cache space: its weights come
    // from the colorant tags, stored adapted to D50 with 16-bit fractions.
    std::vector<unsigned char> bytes = KWColorSpaceCache::sRGB().getICCProfile();
    ASSERT_GT(bytes.size(), 128u);
    // Flipping one bit makes the bytes differ whatever the intent was, and leaves the colorants
    // alone.
    bytes[67] ^= 1; // rendering intent in the header
    const KWColorSpaceHandle foreign = KWColorSpaceHandle::createFromICCProfile(bytes.data(), bytes.size());
    ASSERT_EQ(KWColorSpaceCache::identifyColorSpace(foreign), KWColorSpaceCache::kUnknownColorSpace);
    const KWVector3<double> w = KWGetColorSpaceLuminanceCoefficients(foreign);
    EXPECT_TRUE(weightsNear(w, 0.2126, 0.7152, 0.0722, 5e-4));
    EXPECT_NEAR(w.x + w.y + w.z, 1.0, 1e-12);

    // No space at all counts as Rec. 709.
    EXPECT_TRUE(weightsNear(KWGetColorSpaceLuminanceCoefficients(KWColorSpaceHandle()), 0.2126, 0.7152, 0.0722, 1e-12));
}

TEST(KWColorLuminance, rec709YCbCrMatrix)
{
    const KWMatrix33Tmpl<double> m = KWGetRec709YCbCrMatrix();
    // The divisors are 2 * (1 - 0.0722) = 1.8556 and 2 * (1 - 0.2126) = 1.5748. They scale the
    // colour differences to at most 0.5: for pure blue, (1 - 0.0722) / 1.8556 = 0.5.
    const double expected[3][3] = {
        {0.2126, 0.7152, 0.0722},
        {-0.2126 / 1.8556, -0.7152 / 1.8556, 0.5},
        {0.5, -0.7152 / 1.5748, -0.0722 / 1.5748},
    };
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m(r, c), expected[r][c], 1e-12) << r << ", " << c;
    }
    // No offsets: white is (1, 0, 0), black (0, 0, 0); pure blue has the
    // largest Cb and pure red the largest Cr.
    struct Case {
        double rgb[3];
        double ycbcr[3];
    };
    const Case cases[] = {
        {{1, 1, 1}, {1, 0, 0}},
        {{0, 0, 0}, {0, 0, 0}},
        {{0, 0, 1}, {0.0722, 0.5, -0.0722 / 1.5748}},
        {{1, 0, 0}, {0.2126, -0.2126 / 1.8556, 0.5}},
    };
    for (const Case& c : cases) {
        for (int r = 0; r < 3; ++r) {
            // The matrix is indexed by row, then column, and multiplies RGB as a column vector.
            const double v = m(r, 0) * c.rgb[0] + m(r, 1) * c.rgb[1] + m(r, 2) * c.rgb[2];
            EXPECT_NEAR(v, c.ycbcr[r], 1e-12);
        }
    }
}
