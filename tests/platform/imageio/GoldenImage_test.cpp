// The one golden-image rule the tests of every layer use
// (tests/support/GoldenImage.h): where its bounds lie, what it says when a
// picture fails, and its update mode.

#include <support/GoldenImage.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWString.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace goldenimage_test {

namespace fs = std::filesystem;

constexpr int kWidth = 100, kHeight = 10; // 1000 pixels: 0.1 % is one pixel

// Red runs from 20 to 218 across and green from 20 to 110 down, so a pixel's colour gives its
// position. The values keep clear of 0 and 255, which lets the tests add or subtract 2 in a colour
// channel without wrapping.
std::unique_ptr<KWBitmap> ramp()
{
    auto bitmap = std::make_unique<KWBitmap>(kWidth, kHeight, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false);
    KWBitmap& b = *bitmap;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            unsigned char* p = b.getRowAddress(y) + 4 * x;
            p[0] = static_cast<unsigned char>(2 * x + 20);
            p[1] = static_cast<unsigned char>(10 * y + 20);
            p[2] = 128;
            p[3] = 255;
        }
    // Alpha 0 here lets the tests tell a change of invisible colour from a change that shows.
    b.getRowAddress(kHeight - 1)[4 * (kWidth - 1) + 3] = 0; // one clear pixel in the corner
    return bitmap;
}

// Gives each test a freshly written golden of ramp() in a folder of its own, so a test may
// overwrite the golden without affecting the next.
class GoldenImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running side by side out of each other's folders.
        dir = fs::temp_directory_path() / ("plexa-golden-rule-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        golden = (dir / "ramp.png").string();
        KWImageIO::writePNG(*ramp(), KWURL(KWString::fromUTF8(golden)));
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        // A failed comparison keeps its picture outside dir, under the golden's stem, the label
        // and the process id. This removes the one labelled "rule"; a file that is not there is no
        // error.
        fs::remove(fs::temp_directory_path() / ("plexa-golden-ramp-rule-" + std::to_string(::getpid()) + ".png"));
    }

    fs::path dir;
    std::string golden;
};

TEST_F(GoldenImageTest, BoundsEachChannelAndCountsPixelsBeyondOne)
{
    struct Case {
        const char* what;
        std::function<void(KWBitmap&)> change;
        bool matches;
    };
    const auto at = [](KWBitmap& b, int x, int y, int c) -> unsigned char& { return b.getRowAddress(y)[4 * x + c]; };
    // Three bounds show in these rows. A difference of 1 is allowed everywhere, 2 in at most 0.1 %
    // of the pixels, and 3 fails even in one pixel. Colour under alpha 0 does not count, however
    // far off: in the corner, 218 + 100 wraps to 62 and still matches.
    const Case cases[] = {
        {"the same picture", [](KWBitmap&) {}, true},
        {"every channel of every pixel 1/255 off",
         [&](KWBitmap& b) {
             // Colour channels only: alpha is 255 nearly everywhere, and one more would wrap to 0.
             for (int y = 0; y < kHeight; ++y)
                 for (int x = 0; x < kWidth; ++x)
                     for (int c = 0; c < 3; ++c)
                         ++at(b, x, y, c);
         },
         true},
        {"one pixel 2/255 off (0.1 %)", [&](KWBitmap& b) { at(b, 5, 5, 1) += 2; }, true},
        {"two pixels 2/255 off (0.2 %)",
         [&](KWBitmap& b) {
             // The two changes are in different channels and directions; what is counted is
             // pixels, 2 of 1000.
             at(b, 5, 5, 1) += 2;
             at(b, 6, 5, 2) -= 2;
         },
         false},
        // A stale golden: within the worst-channel bound everywhere, off on a
        // third of the picture.
        {"a third of the pixels 2/255 off",
         [&](KWBitmap& b) {
             // 100 / 3 is 33 columns, so 330 of the 1000 pixels are off by 2, an amount that a
             // single pixel may have.
             for (int y = 0; y < kHeight; ++y)
                 for (int x = 0; x < kWidth / 3; ++x)
                     at(b, x, y, 0) += 2;
         },
         false},
        {"one alpha 3/255 off", [&](KWBitmap& b) { at(b, 50, 0, 3) -= 3; }, false},
        {"the colour under a clear pixel far off", [&](KWBitmap& b) { at(b, kWidth - 1, kHeight - 1, 0) += 100; },
         true},
        {"the clear pixel showing", [&](KWBitmap& b) { at(b, kWidth - 1, kHeight - 1, 3) = 100; }, false},
    };
    for (const Case& c : cases) {
        // Each row changes a new copy, so the differences do not add up from row to row.
        const std::unique_ptr<KWBitmap> got = ramp();
        c.change(*got);
        // An AssertionResult turns into a bool only when asked to, hence the cast.
        EXPECT_EQ(static_cast<bool>(plexa::test::matchesGoldenImage(*got, golden, "rule")), c.matches) << c.what;
    }
}

TEST_F(GoldenImageTest, AFailureSaysWhereAndByHowMuch)
{
    const std::unique_ptr<KWBitmap> picture = ramp();
    KWBitmap& got = *picture;
    // Alpha of the pixel at 42, 7 goes from 255 to 250, the 5/255 and the place expected in the
    // message.
    got.getRowAddress(7)[4 * 42 + 3] = 250;
    const ::testing::AssertionResult r = plexa::test::matchesGoldenImage(got, golden, "alpha");
    ASSERT_FALSE(r);
    const std::string message = r.message();
    EXPECT_NE(message.find("largest difference 5/255 (channel A at 42, 7"), std::string::npos) << message;
    EXPECT_NE(message.find("1 of 1000 pixels beyond 1/255"), std::string::npos) << message;
    // The picture is kept for a look.
    const fs::path kept =
        fs::temp_directory_path() / ("plexa-golden-ramp-alpha-" + std::to_string(::getpid()) + ".png");
    EXPECT_TRUE(fs::exists(kept)) << message;
    // TearDown removes only the picture labelled "rule", so this one has to be removed here.
    fs::remove(kept);

    KWBitmap small(kWidth, kHeight - 1, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false);
    // The result is a temporary, and its text is copied into the string before it goes away.
    const std::string size = plexa::test::matchesGoldenImage(small, golden).message();
    EXPECT_NE(size.find("is 100 x 9, the golden image"), std::string::npos) << size;
    const std::string missing = plexa::test::matchesGoldenImage(got, (dir / "none.png").string()).message();
    EXPECT_NE(missing.find("cannot read the golden image"), std::string::npos) << missing;
}

TEST_F(GoldenImageTest, UpdateModeWritesThePictureWithoutComparing)
{
    const std::unique_ptr<KWBitmap> picture = ramp();
    KWBitmap& got = *picture;
    got.getRowAddress(0)[0] = 0; // far from the golden
    // The variable holds for the whole process, so it is unset again before the comparison below
    // and before other tests run.
    ASSERT_EQ(::setenv("PLEXA_UPDATE_GOLDEN", "1", 1), 0);
    ASSERT_TRUE(plexa::test::updatingGoldenImages());
    ::testing::internal::CaptureStdout();
    plexa::test::expectGoldenImage(got, golden, "update");
    const std::string said = ::testing::internal::GetCapturedStdout();
    ::unsetenv("PLEXA_UPDATE_GOLDEN");
    EXPECT_NE(said.find("wrote the golden image " + golden), std::string::npos) << said;
    // Red at 0, 0 went from 20 to 0, far beyond the bounds, so this can match only if the golden
    // was really replaced.
    EXPECT_TRUE(plexa::test::matchesGoldenImage(got, golden));
    // Any other value compares.
    ASSERT_EQ(::setenv("PLEXA_UPDATE_GOLDEN", "0", 1), 0);
    // The variable being set is not enough: with "0" the goldens are left alone.
    EXPECT_FALSE(plexa::test::updatingGoldenImages());
    ::unsetenv("PLEXA_UPDATE_GOLDEN");
}

} // namespace goldenimage_test
