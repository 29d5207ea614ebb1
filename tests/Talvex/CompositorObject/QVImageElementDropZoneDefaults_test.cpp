/*
 * Checks what a drop zone derives from its type number: its default name, its placeholder file and
 * its preview picture. The first test pins the tables, and the next two go the other way and
 * decide from a name or a path whether it is still the default. The last one loads the placeholder
 * files and compares single pixels. The QVImageElement functions used are static, so no element or
 * scene is needed.
 */
#include <Talvex/CompositorObject/QVImageElement.h>

#include <imageio/KWLoadBitmap.h>
#include <kernwell/KWBitmap.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(QVImageElementDropZoneDefaults, NamesAndFilesOfEveryType)
{
    // Type 3 is the one type whose name depends on the title flag, and it shares its files with
    // type 0. Types 4 and -1 are out of range: they still get a name, but empty file names.
    const struct {
        int type;
        bool title;
        const char* name;
        const char* file;
        const char* preview;
    } cases[] = {
        {0, false, "Drop Zone", "Drop Zone.tiff", "Image_Effects_1280x720"},
        {1, false, "Transition A", "Drop Zone Transition A.tiff", "Image_Transition_A_1280x720"},
        {2, false, "Transition B", "Drop Zone Transition B.tiff", "Image_Transition_B_1280x720"},
        {3, false, "Effect Source", "Drop Zone.tiff", "Image_Effects_1280x720"},
        {3, true, "Title Background", "Drop Zone.tiff", "Image_Effects_1280x720"},
        {4, false, "Drop Zone", "", ""},
        {-1, false, "Drop Zone", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QVImageElement::defaultDropZoneNameForType(c.type, c.title).toUTF8(), c.name) << c.type;
        EXPECT_EQ(QVImageElement::defaultDropZoneFootageFilenameForType(c.type), c.file) << c.type;
        EXPECT_EQ(QVImageElement::previewDropZoneFootageFilenameForType(c.type), c.preview) << c.type;
    }
    EXPECT_TRUE(QVImageElement::defaultDropZoneFootageForType(4, false).isEmpty());
    EXPECT_TRUE(QVImageElement::previewDropZoneFootageForType(7).isEmpty());
}

TEST(QVImageElementDropZoneDefaults, NamesAreRecognisedAtTheStartOnly)
{
    EXPECT_TRUE(QVImageElement::isDefaultDropZoneName(KWString("Drop Zone 3")));
    EXPECT_TRUE(QVImageElement::isDefaultDropZoneName(KWString("Transition B")));
    EXPECT_TRUE(QVImageElement::isDefaultDropZoneName(KWString("Title Background 12")));
    EXPECT_FALSE(QVImageElement::isDefaultDropZoneName(KWString("My Drop Zone")));
    EXPECT_FALSE(QVImageElement::isDefaultDropZoneName(KWString("")));
    // The name expected for type 3 follows the title flag, so the same text matches as an effect
    // and fails as a title.
    EXPECT_TRUE(QVImageElement::isDefaultDropZoneNameForType(KWString("Effect Source 2"), 3, false));
    EXPECT_FALSE(QVImageElement::isDefaultDropZoneNameForType(KWString("Effect Source 2"), 3, true));
    // The default name is in this text, but at offset 2, and a match has to begin at offset 0.
    EXPECT_FALSE(QVImageElement::isDefaultDropZoneNameForType(KWString("A Transition A"), 1, false));
}

TEST(QVImageElementDropZoneDefaults, PlaceholderFilesAreRecognisedByTheirWholeName)
{
    // Only the last path component counts, and it must belong to the type asked about: Drop
    // Zone.tiff matches types 0 and 3 but not 1. Type 5 has no file name, so even a real
    // placeholder is refused.
    const struct {
        const char* path;
        int type;
        bool placeholder;
    } cases[] = {
        {"/res/Drop Zone Transition A.tiff", 1, true},
        {"/res/Drop Zone Transition A.png", 1, true}, // projects written so far
        {"/res/Drop Zone.tiff", 0, true},
        {"/res/Drop Zone.tiff", 3, true},
        {"/res/Drop Zone.tiff", 1, false},
        {"/Users/me/My Drop Zone.tiff", 0, false}, // a user's file, not the placeholder
        {"/Users/me/Drop Zone.tiff.mov", 0, false},
        {"/Drop Zone.tiff/clip.mov", 0, false},
        {"", 0, false},
        {"/res/Drop Zone.tiff", 5, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QVImageElement::isDefaultDropZoneFootageForType(KWURL(KWString(c.path)), c.type, false),
            c.placeholder)
            << c.path << " type " << c.type;
}

TEST(QVImageElementDropZoneDefaults, ThePlaceholdersAreTIFFPicturesOfADashedFrame)
{
    // As make-drop-zone-placeholders.py draws them: 640 x 360, a dark field,
    // a dashed frame 24 pixels in, the source's letter in the middle.
    const struct {
        int type;
        bool letter;
    } cases[] = {{0, false}, {1, true}, {2, true}};
    const unsigned char field[4] = {38, 38, 42, 255}, frame[4] = {120, 120, 128, 255}, letter[4] = {190, 190, 198, 255};
    for (const auto& c : cases) {
        const KWURL url = QVImageElement::defaultDropZoneFootageForType(c.type, false);
        ASSERT_FALSE(url.isEmpty()) << c.type;
        EXPECT_EQ(url.getFilename().toUTF8(), QVImageElement::defaultDropZoneFootageFilenameForType(c.type));
        const std::shared_ptr<KWBitmap> bitmap = KWLoadBitmap(url);
        ASSERT_TRUE(bitmap) << c.type;
        // Size and channel order are asserted because the reads below compute raw addresses at
        // four bytes per pixel and would run outside a smaller bitmap.
        ASSERT_EQ(bitmap->getWidth(), 640);
        ASSERT_EQ(bitmap->getHeight(), 360);
        ASSERT_EQ(bitmap->getChannelOrder(), KWPixelFormat::kRGBA8);
        auto at = [&](int x, int y) { return bitmap->getRowAddress(y) + 4 * x; };
        EXPECT_EQ(std::memcmp(at(0, 0), field, 4), 0) << c.type;
        EXPECT_EQ(std::memcmp(at(639, 359), field, 4), 0) << c.type;
        EXPECT_EQ(std::memcmp(at(24, 24), frame, 4), 0) << c.type;       // a dash starts at the corner
        EXPECT_EQ(std::memcmp(at(24 + 20, 24), field, 4), 0) << c.type;  // the gap after a 16-pixel dash
        // The letters' middle column is set in row 0 of both glyphs.
        EXPECT_EQ(std::memcmp(at(320 - 50 + 2 * 20 + 10, 180 - 70 + 10), letter, 4) == 0, c.letter) << c.type;
    }
}
