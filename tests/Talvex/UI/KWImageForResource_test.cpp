// Interface images by name: the bundle's PNGs as drawn by
// scripts/make-interface-images.py, and a placeholder for a missing name.

#include <Talvex/UI/KWImageForResource.h>

#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <string>

namespace kwimage_test {

std::uint8_t alphaAt(const ui::Image& image, int x, int y) { return image.pixel(x, y) & 0xff; }

TEST(KWImageForResource, TheInterfaceImagesAreReadByName)
{
    const struct {
        const char* name;
        int size;
    } images[] = {
        {"M_TransportControls_Play", 20},  {"M_TransportControls_Pause", 20},
        {"M_TransportControls_GoToStart", 20}, {"M_TransportControls_Loop", 20},
        {"M_TransportControls_Record", 20}, {"M_TransportControls_Record_Selected", 20},
        {"M_TransportControls_AudioActive", 20}, {"M_TransportControls_AudioMuted", 20},
        {"M_Toolbar_VideoTimeline", 20}, {"M_Toolbar_AudioTimeline", 20}, {"M_Toolbar_KeyframeEditor", 20},
        {"M_Toolbar_DisplayCurrentTime_Normal", 16}, {"M_Toolbar_DisplayDuration_Normal", 16},
    };
    for (const auto& i : images) {
        SCOPED_TRACE(i.name);
        const ui::Image image = KWImageForResource(i.name);
        EXPECT_FALSE(KWImageIsPlaceholder(image));
        EXPECT_EQ(image.pixelWidth(), i.size);
        EXPECT_EQ(image.pixelHeight(), i.size);
        EXPECT_EQ(alphaAt(image, 0, 0), 0) << "line art on a transparent ground";
        int opaque = 0;
        for (int y = 0; y < image.pixelHeight(); ++y)
            for (int x = 0; x < image.pixelWidth(); ++x)
                opaque += alphaAt(image, x, y) == 255;
        EXPECT_GT(opaque, 8) << "something is drawn";
    }
    // The play triangle's middle: opaque light grey, straight alpha.
    const std::uint32_t middle = KWImageForResource("M_TransportControls_Play").pixel(9, 10);
    EXPECT_EQ(middle, 0xe1e1e1ffu);
}

TEST(KWImageForResource, AMissingNameGivesAPlaceholderLoggedOnce)
{
    rt::LogCapture log;
    for (const char* name : {"M_No_Such_Image", "M_No_Such_Image", "../Localizable", ""}) {
        const ui::Image image = KWImageForResource(name);
        EXPECT_TRUE(KWImageIsPlaceholder(image)) << name;
        EXPECT_EQ(image.pixelWidth(), 16);
        EXPECT_EQ(image.pixelHeight(), 16);
    }
    int told = 0;
    for (const std::string& m : log.messages())
        told += m.find("\"M_No_Such_Image\"") != std::string::npos;
    EXPECT_EQ(told, 1);
}

} // namespace kwimage_test
