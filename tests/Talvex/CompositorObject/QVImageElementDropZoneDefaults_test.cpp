#include <Talvex/CompositorObject/QVImageElement.h>

#include <gtest/gtest.h>

TEST(QVImageElementDropZoneDefaults, NamesAndFilesOfEveryType)
{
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
    EXPECT_TRUE(QVImageElement::isDefaultDropZoneNameForType(KWString("Effect Source 2"), 3, false));
    EXPECT_FALSE(QVImageElement::isDefaultDropZoneNameForType(KWString("Effect Source 2"), 3, true));
    EXPECT_FALSE(QVImageElement::isDefaultDropZoneNameForType(KWString("A Transition A"), 1, false));
}

TEST(QVImageElementDropZoneDefaults, PlaceholderFilesAreRecognisedByTheirWholeName)
{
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
