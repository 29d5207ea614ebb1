/*
 * Checks the export settings' defaults and copy rules, the link between one render quality number
 * and three switches, the way through XML text and back, and the hash. Two helpers make up the XML
 * part: one writes a settings object as an element, the other parses such text and hands the
 * matching element to a settings object. The version number is left out of both equality and
 * copying, so the tests check it on its own.
 */
#include <Talvex/Document/QVExportSettings.h>

#include <Talvex/Document/QVProjectFileScopes.h>

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// The header opens the element and the body fills it, so endElement comes after both. The stream
// is closed before the text is taken, so that nothing it still holds is lacking from the result.
std::string writeExportSettings(QVExportSettings& settings)
{
    std::ostringstream out;
    KWXMLWriteStream stream(out, 5, 10);
    settings.writeHeader(stream, true);
    settings.writeBody(stream, true, true, true);
    stream.endElement();
    stream.close();
    return out.str();
}

// Reads the "exportSettings" element of a project-like text.
bool readExportSettings(QVExportSettings& settings, const std::string& xml)
{
    // Acts as the top-level handler while parsing. The write overrides are empty because it is
    // used for reading alone.
    struct Root : KWSerializer {
        QVExportSettings* settings;
        void writeHeader(KWSerializerWriteStream&, bool) override {}
        void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
        void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}
        bool parseBegin(KWSerializerReadStream& s) override
        {
            s.pushScope(QVSceneScope);
            return true;
        }
        bool parseEnd(KWSerializerReadStream&) override { return true; }
        bool parseElement(KWSerializerReadStream& s, KWStreamElement& e) override
        {
            // Inside the scope pushed by parseBegin, tag 33 is the settings element. From here the
            // settings object handles what is nested in it, while other elements are passed over.
            if (e.getTag() == 33)
                s.pushHandler(settings);
            return true;
        }
    } root;
    // Set before parsing starts, because parseElement passes this pointer on. The root borrows it
    // and the caller keeps ownership.
    root.settings = &settings;
    KWXMLReadStream stream(xml.data(), xml.size());
    stream.pushHandler(&root);
    return stream.parse();
}

} // namespace

TEST(QVExportSettings, DefaultsAndCopyRules)
{
    QVExportSettings a;
    EXPECT_EQ(a.getResolutionMode(), 3u);
    EXPECT_EQ(a.getColorMode(), 2u);
    EXPECT_EQ(a.getColorSpace(), 3u);
    EXPECT_EQ(a.getStoredRenderQuality(), 10);
    EXPECT_EQ(a.getTextRenderQuality(), 6);
    EXPECT_EQ(a.getFieldRenderingMode(), 2u);
    EXPECT_EQ(a.getCamera(), 0u);

    a.setVersion(7);
    a.setCamera(3);
    QVExportSettings copy(a);
    EXPECT_EQ(copy.getVersion(), 0u) << "a copy starts at version 0";
    EXPECT_EQ(copy.getCamera(), 3u);
    QVExportSettings target;
    target.setVersion(2);
    target = a;
    EXPECT_EQ(target.getVersion(), 2u) << "assignment keeps the target's version";
    EXPECT_EQ(target.getCamera(), 3u);
    EXPECT_TRUE(copy == a) << "equality ignores the version";
    EXPECT_FALSE(copy != a);
    copy.setShadowsMode(0);
    EXPECT_TRUE(copy != a);
}

TEST(QVExportSettings, RenderQualityAndTheSwitches)
{
    struct Case {
        int set;
        int text;
        bool shapes, resampling, intersections;
        int answered;
    };
    // The last column is what getRenderQuality returns afterwards. It differs from the set value
    // for 1: the switches are all off, as for 0, but the text quality is 1, and that pair gives 8.
    const Case cases[] = {
        {0, 0, false, false, false, 0}, {1, 1, false, false, false, 8}, {2, 2, true, false, false, 2},
        {5, 5, true, false, false, 5},  {6, 6, true, true, true, 6},     {10, 10, true, true, true, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        QVExportSettings s;
        s.setRenderQuality(c.set);
        EXPECT_EQ(s.getTextRenderQuality(), c.text);
        EXPECT_EQ(s.getUseShapeAntialiasing(), c.shapes);
        EXPECT_EQ(s.getUseHighQualityResampling(), c.resampling);
        EXPECT_EQ(s.getUse3DIntersectionAntialiasing(), c.intersections);
        EXPECT_EQ(s.getRenderQuality(), c.answered);
    }
    QVExportSettings s;
    // Quality 6 turns all three switches on. With one of them off they no longer fit text quality
    // 6, so the answer is 8, the custom value.
    s.setRenderQuality(6);
    s.setUseHighQualityResampling(false);
    EXPECT_EQ(s.getRenderQuality(), 8);
    QVExportSettings custom;
    custom.setRenderQuality(2);
    custom.setRenderQuality(8);
    EXPECT_EQ(custom.getTextRenderQuality(), 2) << "custom changes only the stored quality";
    EXPECT_EQ(custom.getRenderQuality(), 2) << "the switches still match the text quality";
}

TEST(QVExportSettings, ElementWritesVersionOneAndReadsBack)
{
    QVExportSettings s;
    // Version 4 makes sure that the 1 found in the text is not simply the object's own value.
    s.setVersion(4);
    s.setLocationMode(1);
    s.setPremultiplyAlpha(false);
    s.setRenderQuality(2);
    const std::string text = writeExportSettings(s);
    EXPECT_NE(text.find("<exportSettings>\n\t\t<version>1</version>\n\t\t<locationMode>1</locationMode>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<premultiplyAlpha>0</premultiplyAlpha>"), std::string::npos);
    EXPECT_NE(text.find("<depthOfFieldMode>2</depthOfFieldMode>\n\t</exportSettings>"), std::string::npos);

    QVExportSettings back;
    ASSERT_TRUE(readExportSettings(back, text));
    EXPECT_TRUE(back == s);
    EXPECT_EQ(back.getVersion(), 1u);
}

TEST(QVExportSettings, ReadingKeepsTheFileVersionAndClampsColorSpaces)
{
    // Both color space values are too high and are read as 3: 7 becomes 3 and so does 4. The
    // unknown element bogus does not make the parse fail or disturb the values before it.
    QVExportSettings s;
    ASSERT_TRUE(readExportSettings(s, "<qvml version=\"5.10\"><exportSettings><version>3</version><colorSpace>7</colorSpace>"
                        "<colorSpaceUserSetting>4</colorSpaceUserSetting><camera>2</camera><bogus>1</bogus>"
                        "</exportSettings></qvml>"));
    EXPECT_EQ(s.getVersion(), 3u);
    EXPECT_EQ(s.getColorSpace(), 3u);
    EXPECT_EQ(s.getColorSpaceUserSetting(), 3u);
    EXPECT_EQ(s.getCamera(), 2u);
}

TEST(QVExportSettings, HashFollowsEveryField)
{
    QVExportSettings a, b;
    KWHashWriteStream ha, hb;
    a.writeToHashStream(ha);
    b.writeToHashStream(hb);
    EXPECT_EQ(ha.getHash(), hb.getHash());
    b.setFrameBlendingMode(0);
    // b needs a new stream, since hb already holds the hash of its earlier state.
    KWHashWriteStream hc;
    b.writeToHashStream(hc);
    EXPECT_NE(ha.getHash(), hc.getHash());
}
