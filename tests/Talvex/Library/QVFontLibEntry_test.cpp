// The Fonts category's entries draw their own icon and preview: the face's
// sample text, once, kept for the entry's life and shared with copies.

#include <Talvex/Library/QVFontLibEntry.h>

#include <kernwell/KWBitmap.h>
#include <typeset/TSFontCatalog.h>

#include "support/FontFileFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Pixels of the bitmap whose alpha (icon) or difference from the corner
// (preview) shows ink, and the rows that hold any.
struct Ink {
    int pixels = 0;
    int top = -1;    ///< first row from the top with ink
    int bottom = -1; ///< last row from the top with ink
};

Ink inkOf(const KWBitmap& bitmap, bool overBackground)
{
    Ink ink;
    const unsigned char* corner = bitmap.getRowAddress(0);
    for (int y = 0; y < bitmap.getHeight(); ++y) {
        const unsigned char* row = bitmap.getRowAddress(y);
        for (int x = 0; x < bitmap.getWidth(); ++x) {
            const unsigned char* p = row + 4 * x;
            const bool on = overBackground ? std::abs(int(p[0]) - int(corner[0])) > 60 : p[3] > 60;
            if (!on)
                continue;
            ++ink.pixels;
            if (ink.top < 0)
                ink.top = y;
            ink.bottom = y;
        }
    }
    return ink;
}

TEST(QVFontLibEntry, TheIconShowsTheSampleInTheFaceAndIsKeptForTheEntrysLife)
{
    QVFontLibEntry entry(nullptr, "DejaVuSans", "DejaVuSans", "DejaVu Sans", "Book");
    const std::shared_ptr<KWBitmap> icon = entry.drawIcon(64, 64);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->getWidth(), 64);
    const Ink ink = inkOf(*icon, false);
    EXPECT_GT(ink.pixels, 100) << "the sample is drawn";
    // The baseline 5 points above the bottom edge: "Aa" ends there.
    EXPECT_NEAR(ink.bottom, 64 - 5 - 1, 1);
    // A 48-point "A" is about 35 points high.
    EXPECT_NEAR(ink.bottom - ink.top + 1, 48 * 0.73, 3);

    bool retain = false;
    QVLibraryIconRef first = entry.getIconForEntry(64, 64, retain);
    ASSERT_TRUE(first && first->bitmap);
    EXPECT_TRUE(retain);
    QVLibraryIconRef later = entry.getIconForEntry(128, 128, retain);
    EXPECT_EQ(later, first) << "never drawn again, whatever size is asked";
    EXPECT_EQ(later->bitmap->getWidth(), 64);
    auto copy = std::static_pointer_cast<QVFontLibEntry>(entry.copy());
    EXPECT_EQ(copy->getIconForEntry(32, 32, retain), first) << "a copy keeps the icon";
}

TEST(QVFontLibEntry, ThePreviewCentresOneLineInEachHalfAtTheSizeOfItsHeight)
{
    QVFontLibEntry entry(nullptr, "DejaVuSans", "DejaVuSans", "DejaVu Sans", "Book");
    EXPECT_EQ(entry.getPreviewType(), 1);
    // 95 points high: 24-point lines (their line height fits the half).
    EXPECT_DOUBLE_EQ(entry.previewFontSize(95), 24.0);
    // The size follows the height while a line fits its half (this face's
    // line is about 0.3 of the height at that size).
    EXPECT_NEAR(entry.previewFontSize(100), 100 / 95.0 * 24.0, 1e-9);

    const std::shared_ptr<KWBitmap> preview = entry.drawPreview(288, 210);
    ASSERT_TRUE(preview);
    const Ink ink = inkOf(*preview, true);
    EXPECT_GT(ink.pixels, 200);
    EXPECT_LT(ink.top, 105) << "a line in the upper half";
    EXPECT_GT(ink.bottom, 105) << "a line in the lower half";
    QVLibraryIconRef kept = entry.getPreviewImage();
    ASSERT_TRUE(kept && kept->bitmap);
    EXPECT_EQ(entry.getPreviewImage(), kept);
    EXPECT_EQ(kept->bitmap->getWidth(), 288);
    EXPECT_EQ(kept->bitmap->getHeight(), 210);
}

// A face whose line is far taller than its em (made-up metrics: ascender
// 6000, descender 483, no line gap, 2048 units per em, so a line is 6483/2048
// of the size): at 24 points its line would be 76 points, more than the 47.5
// of a 95-point preview's upper half, so the size shrinks until one line
// fills that half exactly.
TEST(QVFontLibEntry, APreviewLineTallerThanItsHalfShrinksUntilOneLineFillsIt)
{
    // The file stays while the program runs (the shared catalogue lists it
    // from now on) and goes at its end.
    struct RemovedAtExit {
        std::string folder = fontfixture::makeTempFolder("fontlibtall");
        ~RemovedAtExit()
        {
            std::error_code error;
            std::filesystem::remove_all(folder, error);
        }
    };
    static const RemovedAtExit kept;
    const std::string& folder = kept.folder;
    ASSERT_FALSE(folder.empty());
    const std::string path = fontfixture::writeRenamedDejaVuSansWithAscender(folder, "TallVu", 6000);
    ASSERT_EQ(TSFontCatalog::shared().addFontFile(path), 1u);
    QVFontLibEntry entry(nullptr, "TallVuSans", "TallVuSans", "TallVu Sans", "Book");
    const double line = 6483.0 / 2048.0; // the line height per point of size
    // Unshrunk, 95 -> 24 (a 76-point line), 190 -> 48 (152), 40 -> 10.1 (32).
    struct Case {
        int height;
        double size;
    };
    for (const Case& c : {Case{95, 15.0053987}, Case{190, 30.0107975}, Case{40, 6.3180626}}) {
        SCOPED_TRACE(c.height);
        EXPECT_NEAR(entry.previewFontSize(c.height), c.size, 1e-6);
        EXPECT_NEAR(entry.previewFontSize(c.height) * line, c.height * 0.5, 1e-9) << "one line fills the half";
    }
    // The shrunk lines are drawn.
    const std::shared_ptr<KWBitmap> preview = entry.drawPreview(288, 210);
    ASSERT_TRUE(preview);
    EXPECT_GT(inkOf(*preview, true).pixels, 100);
}

TEST(QVFontLibEntry, AFontThatIsNotInstalledDrawsNothing)
{
    QVFontLibEntry entry(nullptr, "Plexa Made Up Sans", "PlexaMadeUpSans-Regular", "Plexa Made Up Sans", "Regular");
    const std::shared_ptr<KWBitmap> icon = entry.drawIcon(64, 64);
    ASSERT_TRUE(icon);
    EXPECT_EQ(inkOf(*icon, false).pixels, 0) << "an empty icon";
    EXPECT_EQ(entry.previewFontSize(95), 0.0);
    const std::shared_ptr<KWBitmap> preview = entry.drawPreview(288, 210);
    ASSERT_TRUE(preview);
    EXPECT_EQ(inkOf(*preview, false).pixels, 0) << "nothing drawn, not even the background";
    EXPECT_FALSE(entry.drawIcon(0, 64));
}

} // namespace
