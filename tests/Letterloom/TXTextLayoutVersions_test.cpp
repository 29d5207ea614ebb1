// Files of older format versions: the repairs reading makes at the end of a
// text layer's element. Each fixture of tests/data/Letterloom was written
// through the model and then edited to the old form (see the README there);
// PLEXA_UPDATE_SAMPLES=1 makes them again. Each test reads a fixture under
// several version numbers.

#include "TextLayerFixture.h"

#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXGlyphRequest.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextureGlyph.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelCrop.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelQuad.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace txtextlayoutversions_test {

class TXTextLayoutVersionsTest : public txtest::TextLayerFixture {
protected:
    static std::string fixturePath(const std::string& name)
    {
        return std::string(PLEXA_TEST_DATA_DIR "/Letterloom/").append(name);
    }

    /// The committed fixture, or (with PLEXA_UPDATE_SAMPLES) the one made
    /// now, written over it.
    std::string fixture(const std::string& name, const std::string& text,
                        const std::function<void(TXTextInput&)>& edit,
                        const std::function<std::string(std::string)>& oldForm)
    {
        if (std::getenv("PLEXA_UPDATE_SAMPLES")) {
            QVDocument& document = currentDocument();
            importInto(document, {writeFile(name + ".txt", text)});
            TXTextInput& layer = *textLayers(document).back();
            edit(layer);
            const std::string made = oldForm(save(document));
            std::ofstream(fixturePath(name), std::ios::binary | std::ios::trunc) << made;
        }
        std::ifstream in(fixturePath(name), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        EXPECT_FALSE(bytes.str().empty()) << "make it with PLEXA_UPDATE_SAMPLES=1: " << name;
        return bytes.str();
    }

    static std::string atVersion(const std::string& xml, const std::string& version)
    {
        return std::regex_replace(xml, std::regex("<qvml version=\"[0-9.]+\">"), "<qvml version=\"" + version + "\">",
                                  std::regex_constants::format_first_only);
    }

    TXTextInput& readLayer(const std::string& xml)
    {
        QVDocument& document = read(xml);
        EXPECT_EQ(textLayers(document).size(), 1u);
        return *textLayers(document).front();
    }

    /// Inserts `what` after the layer's text-path element.
    static std::string afterTextPath(const std::string& xml, const std::string& what)
    {
        const std::string anchor = "<textPathModified textPathModifiedVal=\"0\"/>\n";
        std::string out = xml;
        const std::size_t at = out.find(anchor);
        EXPECT_NE(at, std::string::npos);
        return out.insert(at + anchor.size(), what);
    }
};

TEST_F(TXTextLayoutVersionsTest, LegacyKerningsFollowThePerCharacterElements)
{
    // Three legacy per-character elements; a kerning before the first and
    // after the second.
    const std::string xml = fixture(
        "legacy-kerning-3.0.plxn", "abcd", [](TXTextInput&) {},
        [&](std::string made) {
            made = afterTextPath(made, "\t\t\t\t<parameter name=\"Kerning\" value=\"0.5\"/>\n"
                                       "\t\t\t\t<object value=\"a\"/>\n"
                                       "\t\t\t\t<object value=\"b\"/>\n"
                                       "\t\t\t\t<parameter name=\"Kerning\" value=\"-2\"/>\n"
                                       "\t\t\t\t<object value=\"c\"/>\n");
            return atVersion(made, "3.0");
        });
    struct Case {
        const char* version;
        std::map<std::int64_t, double> kernings;
    };
    // Before version 3 every kerning stood one character later; one that
    // would move before the text is dropped.
    for (const Case& c : {Case{"3.0", {{-1, 0.5}, {1, -2.0}}}, Case{"2.9", {{0, -2.0}}},
                          Case{"5.10", {{-1, 0.5}, {1, -2.0}}}}) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(readLayer(atVersion(xml, c.version)).getKernings(), c.kernings);
    }
}

TEST_F(TXTextLayoutVersionsTest, LineSpacingMovesFromTheLayerToItsParagraphsBefore52)
{
    // A layer-level line spacing of 4 as files before 5.2 kept it.
    const std::string xml = fixture(
        "line-spacing-5.1.plxn", "one\ntwo", [](TXTextInput&) {},
        [&](std::string made) {
            const std::regex text("(<parameter name=\"Text\" id=\"369\"[^\n]*\n)");
            made = std::regex_replace(made, text,
                                      "$1\t\t\t\t\t<parameter name=\"Line Spacing\" id=\"312\" flags=\"0\" "
                                      "value=\"4\" default=\"0\"/>\n",
                                      std::regex_constants::format_first_only);
            return atVersion(made, "5.1");
        });
    struct Case {
        const char* version;
        bool moved;
    };
    for (const Case& c : {Case{"5.1", true}, Case{"4.9", true}, Case{"5.2", false}, Case{"5.10", false}}) {
        SCOPED_TRACE(c.version);
        TXTextInput& layer = readLayer(atVersion(xml, c.version));
        ASSERT_EQ(layer.getParagraphStyles().size(), 2u);
        for (const auto& paragraph : layer.getParagraphStyles()) {
            const QVChannelDouble& spacing = paragraph->getLineSpacingChannel();
            EXPECT_DOUBLE_EQ(spacing.getValueAsDouble(kCMTimeZero), c.moved ? 4.0 : 0.0);
            EXPECT_EQ(spacing.getID(), 404u);
            EXPECT_FALSE(spacing.testFlag(kQVChannelFlagNotSaved));
        }
        const auto& layerSpacing =
            *dynamic_cast<QVChannel*>(layer.getObjectFolder().getChildWithID(TXTextLayout::kLineSpacingID));
        EXPECT_DOUBLE_EQ(layerSpacing.getValueAsDouble(kCMTimeZero), c.moved ? 0.0 : 4.0);
        EXPECT_TRUE(layerSpacing.testFlag(kQVChannelFlagNotSaved));
    }
}

TEST_F(TXTextLayoutVersionsTest, GlyphPivotsBaselinesAndFlatteningFollowTheVersion)
{
    // A path layout with a kerning, as version 2.0 wrote it.
    const std::string xml = fixture(
        "path-layout-2.0.plxn", "abcdef",
        [](TXTextInput& layer) {
            layer.setLayoutMethod(TXTextLayout::kLayoutPath);
            layer.setKerningAtCharOffset(1.5, 5);
        },
        [&](std::string made) { return atVersion(made, "2.0"); });
    struct Case {
        const char* version;
        int method;
        bool pivot;
        int baseline;
        bool flattened;
    };
    const Case cases[] = {
        {"2.0", TXTextLayout::kLayoutPath, true, 2, true},
        {"2.0", TXTextLayout::kLayoutParagraph, true, 1, false},
        {"3.5", TXTextLayout::kLayoutParagraph, true, 1, false},
        {"4.6", TXTextLayout::kLayoutParagraph, true, 2, false},
        {"4.9", TXTextLayout::kLayoutPath, false, 2, false},
        {"5.6", TXTextLayout::kLayoutPath, true, 2, false},
        {"5.7", TXTextLayout::kLayoutPath, false, 2, false},
        {"5.10", TXTextLayout::kLayoutParagraph, false, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " method " + std::to_string(c.method));
        std::string text = atVersion(xml, c.version);
        if (c.method != TXTextLayout::kLayoutPath)
            text = std::regex_replace(text, std::regex("(<parameter name=\"Layout Method\" id=\"314\"[^>]* value=\")2"),
                                      "$01" + std::to_string(c.method));
        TXTextInput& layer = readLayer(text);
        EXPECT_EQ(layer.getLayoutMethod(), c.method);
        EXPECT_EQ(layer.hasLegacyGlyphPivot(), c.pivot);
        EXPECT_EQ(layer.getBaselineCorrectionState(), c.baseline);
        const auto& flatten = *dynamic_cast<QVChannel*>(layer.getObjectFolder().getChildWithID(TXTextLayout::kFlattenID));
        EXPECT_EQ(flatten.getValueAsInt(kCMTimeZero) != 0, c.flattened);
        EXPECT_EQ(layer.getKernings().begin()->first, std::atoi(c.version) <= 2 ? 4 : 5);

        // A legacy pivot of the glyph itself is the font glyph's pivot (x
        // format-scaled) plus the anchor point position, z that alone; a
        // current one with the baseline anchor sits on the baseline.
        auto* anchorPoint = dynamic_cast<QVChannel*>(layer.getObjectFolder().getChildWithID(TXTextLayout::kAnchorPointID));
        auto* anchorPosition =
            dynamic_cast<QVChannel*>(layer.getObjectFolder().getChildWithID(TXTextLayout::kAnchorPositionID));
        auto* offset = dynamic_cast<QVChannelFolder*>(
            layer.getObjectFolder().getChildWithID(TXTextLayout::kAnchorPointPositionID));
        ASSERT_TRUE(anchorPoint && anchorPosition && offset);
        anchorPoint->setValue(kCMTimeZero, 0.0);
        anchorPosition->setValue(kCMTimeZero, 0.0);
        const double shift[3] = {1.0, 2.0, 3.0};
        for (std::size_t i = 0; i < 3; ++i)
            dynamic_cast<QVChannel*>(offset->getChild(i))->setValue(kCMTimeZero, shift[i]);
        auto* formatScale = dynamic_cast<QVChannelFolder*>(&layer.getStyleList().front()->getScaleChannel());
        ASSERT_NE(formatScale, nullptr);
        dynamic_cast<QVChannel*>(formatScale->getChild(0))->setValue(kCMTimeZero, 2.0);
        layer.doLayout(QVRenderState(kCMTimeZero));
        ASSERT_FALSE(layer.getTextObjects().empty());
        TXTextObject& glyph = *layer.getTextObjects().front();
        TXGlyphRequest request;
        TXTextureGlyph* font = glyph.syncGlyph(kCMTimeZero, &request);
        ASSERT_NE(font, nullptr);
        double gx = 0.0, gy = 0.0, px = 0.0, py = 0.0, pz = 0.0;
        font->getPivot(&gx, &gy, request);
        glyph.getPivot(&px, &py, &pz, kCMTimeZero);
        if (c.pivot) {
            EXPECT_NEAR(px, gx * 2.0 + 1.0, 1e-9);
            EXPECT_NEAR(py, gy + 2.0, 1e-9);
        } else {
            const KWRect<double> image = glyph.getImageBounds(QVRenderState(kCMTimeZero));
            EXPECT_NEAR(px, (image.x + image.width / 2) * 2.0 + 1.0, 1e-9);
            EXPECT_NEAR(py, 2.0, 1e-9);
        }
        EXPECT_NEAR(pz, 3.0, 1e-9);
    }
}

TEST_F(TXTextLayoutVersionsTest, OldFilesKeepTheElementsShadowByFlatteningTheText)
{
    // The paragraph layer of the path fixture with its element's drop shadow
    // switched on; text that is not flattened draws no element shadow, so a
    // file of version 2 or older is flattened for it, whatever hidden flag
    // the file gave the folder.
    std::string xml = fixture(
        "path-layout-2.0.plxn", "abcdef",
        [](TXTextInput& layer) {
            layer.setLayoutMethod(TXTextLayout::kLayoutPath);
            layer.setKerningAtCharOffset(1.5, 5);
        },
        [&](std::string made) { return atVersion(made, "2.0"); });
    xml = std::regex_replace(xml, std::regex("(<parameter name=\"Layout Method\" id=\"314\"[^>]* value=\")2"), "$011");
    struct Case {
        const char* version;
        const char* shadowFlags; // the layer's "Drop Shadow" folder as the file keeps it
        bool flattened;
    };
    const Case cases[] = {
        {"2.0", "4096", true},   // switched on
        {"2.0", "4098", true},   // switched on, hidden
        {"1.0", "4098", true},
        {"2.0", "36864", false}, // switched off
        {"3.0", "4096", false},  // a newer file keeps the text as it was
        {"5.10", "4098", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + ", shadow flags " + c.shadowFlags);
        const std::string text =
            std::regex_replace(atVersion(xml, c.version), std::regex("(<parameter name=\"Drop Shadow\" id=\"208\" flags=\")36864"),
                               std::string("$01") + c.shadowFlags, std::regex_constants::format_first_only);
        TXTextInput& layer = readLayer(text);
        ASSERT_EQ(layer.getLayoutMethod(), TXTextLayout::kLayoutParagraph);
        const auto& flatten = *dynamic_cast<QVChannel*>(layer.getObjectFolder().getChildWithID(TXTextLayout::kFlattenID));
        EXPECT_EQ(flatten.getValueAsInt(kCMTimeZero) != 0, c.flattened);
        EXPECT_EQ(layer.isFlattened(), c.flattened);
        EXPECT_EQ(layer.getDropShadowFolder().testFlag(kQVChannelFlagHidden), !c.flattened);
        EXPECT_EQ(layer.isDropShadowEnabled(), c.flattened);
    }
}

TEST_F(TXTextLayoutVersionsTest, OldFilesKeepTheElementsPinAndCropByFlatteningTheText)
{
    // The paragraph layer of the path fixture with its element's four-corner
    // pin or crop switched on; text that is not flattened is neither pinned
    // nor cropped, so a file of version 2 or older is flattened for them,
    // whatever hidden flag the file gave the folder.
    std::string xml = fixture(
        "path-layout-2.0.plxn", "abcdef",
        [](TXTextInput& layer) {
            layer.setLayoutMethod(TXTextLayout::kLayoutPath);
            layer.setKerningAtCharOffset(1.5, 5);
        },
        [&](std::string made) { return atVersion(made, "2.0"); });
    xml = std::regex_replace(xml, std::regex("(<parameter name=\"Layout Method\" id=\"314\"[^>]* value=\")2"), "$011");
    struct Case {
        const char* version;
        const char* folder; // "Four Corner" (207) or "Crop" (216)
        const char* flags;  // the folder as the file keeps it
        bool flattened;
    };
    const Case cases[] = {
        {"2.0", "\"Four Corner\" id=\"207\"", "4096", true}, // switched on
        {"2.0", "\"Four Corner\" id=\"207\"", "4098", true}, // switched on, hidden
        {"1.0", "\"Crop\" id=\"216\"", "4098", true},
        {"2.0", "\"Crop\" id=\"216\"", "4096", true},
        {"2.0", "\"Crop\" id=\"216\"", "36866", false},       // switched off
        {"3.0", "\"Four Corner\" id=\"207\"", "4096", false}, // a newer file keeps the text as it was
        {"5.10", "\"Crop\" id=\"216\"", "4098", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + ", " + c.folder + " flags " + c.flags);
        const std::string text = std::regex_replace(
            atVersion(xml, c.version), std::regex(std::string("(<parameter name=") + c.folder + " flags=\")36864"),
            std::string("$01") + c.flags, std::regex_constants::format_first_only);
        ASSERT_NE(text, atVersion(xml, c.version));
        TXTextInput& layer = readLayer(text);
        ASSERT_EQ(layer.getLayoutMethod(), TXTextLayout::kLayoutParagraph);
        const bool pin = std::string(c.folder).find("207") != std::string::npos;
        const auto& flatten =
            *dynamic_cast<QVChannel*>(layer.getObjectFolder().getChildWithID(TXTextLayout::kFlattenID));
        EXPECT_EQ(flatten.getValueAsInt(kCMTimeZero) != 0, c.flattened);
        EXPECT_EQ(layer.isFlattened(), c.flattened);
        const QVChannelBase& folder = pin ? static_cast<const QVChannelBase&>(layer.getFourCornerChannel())
                                          : static_cast<const QVChannelBase&>(layer.getCropChannel());
        EXPECT_EQ(folder.testFlag(kQVChannelFlagHidden), !c.flattened);
        EXPECT_EQ(pin ? layer.isFourCornerPinned() : layer.isCropped(), c.flattened);
    }
}

} // namespace txtextlayoutversions_test
