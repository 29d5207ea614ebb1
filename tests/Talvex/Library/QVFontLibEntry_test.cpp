// The Fonts category's entries draw their own icon and preview: the face's
// sample text, once, kept for the entry's life and shared with copies.

#include <Talvex/Library/QVFontLibEntry.h>

#include <kernwell/KWBitmap.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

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
