// Interface images by name: the bundle's PNGs as drawn by
// scripts/make-interface-images.py, and a placeholder for a missing name.

#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/FunctionBar/QVKBSIdentifier.h>
#include <Talvex/UI/QVToolbarSegmentObject.h>

#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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

// Every picture the tool bar's segments and menus name (glyphs 0 to 25) and
// every button picture the function strip names (its 40 commands, by
// short identifier, and its navigator and text items) is shipped: drawn
// by scripts/make-tool-images.py, 20 x 20, something drawn in it.
TEST(KWImageForResource, EveryToolAndFunctionStripPictureIsShipped)
{
    std::vector<std::string> names;
    for (std::uint64_t glyph = 0; glyph < 26; ++glyph)
        names.emplace_back(createToolGlyph(glyph));
    names.emplace_back("M_Toolbar_MaximizeCanvas");
    for (const QVKBSIdentifier* model : QVKBSIdentifier::models())
        if (model->shortIdentifier.rfind("projectbrowser.", 0) != 0)
            names.push_back(QVKBSIdentifier::imageNameForShortIdentifier(model->shortIdentifier));
    for (const char* sid : {QVKBS_SID_Navigator, QVKBS_SID_Text_FontSize, QVKBS_SID_Text_Kerning, "text.FontSizeIn",
                            "text.FontSizeOut", "text.KerningIn", "text.KerningOut", "text.AlignmentLeft",
                            "text.AlignmentCenter", "text.AlignmentRight"})
        names.push_back(QVKBSIdentifier::imageNameForShortIdentifier(sid));
    ASSERT_EQ(names.size(), 27u + 36u + 10u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(name.empty());
        const ui::Image image = KWImageForResource(name);
        EXPECT_FALSE(KWImageIsPlaceholder(image));
        EXPECT_EQ(image.pixelWidth(), 20);
        EXPECT_EQ(image.pixelHeight(), 20);
        // The ink of at least twenty whole pixels, on a transparent ground.
        int ink = 0;
        for (int y = 0; y < image.pixelHeight(); ++y)
            for (int x = 0; x < image.pixelWidth(); ++x)
                ink += alphaAt(image, x, y);
        EXPECT_GT(ink, 20 * 255) << "something is drawn";
        EXPECT_EQ(alphaAt(image, 0, 0), 0);
    }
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
