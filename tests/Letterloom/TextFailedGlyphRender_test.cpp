// A 3-D text layer with a glyph that cannot be extruded, rendered by
// `plexa render`: "A⌚B" in DejaVu Sans, whose watch comes from the colour
// emoji face (the only installed face that has it), a bitmap glyph without
// an outline. The render names that glyph once on standard error, however
// many frames it draws, and draws the other two glyphs all the same.

#include "TextLayerFixture.h"
#include "TextReferenceSupport.h"

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVTextLayerDescriber.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace textfailedglyphrender_test {

using namespace textreference;

constexpr int kWidth = 320;
constexpr int kHeight = 160;
constexpr double kSize = 72.0;
constexpr double kDepth = 10.0;
/// The text (184 wide, its first baseline 67 below the layer's origin)
/// about the frame's centre.
constexpr double kLayerX = -92.0;
constexpr double kLayerY = 40.0;
constexpr char16_t kText[] = u"A\u231AB";
constexpr const char* kMessage = "plexa: the 3D text of NotoColorEmoji cannot build the character U+231A\n";

class TextFailedGlyphRenderTest : public txtest::TextLayerFixture {
protected:
    /// The project: the text about the frame's centre, face on, on blue.
    std::string make()
    {
        QVDocument& document = currentDocument();
        QVScene* scene = document.getScene();
        setFrame(*scene, kWidth, kHeight, 0.0f, 0.0f, 0.6f);
        scene->getSettings().setFrameRate(24, false);
        const KWTimeRange span(kCMTimeZero, CMTimeMake(1, 1));
        scene->setTimeRange(span);
        scene->setPlayRange(span);
        importInto(document, {writeFile("watch.txt", KWString(kText).toUTF8())});
        TXTextInput& layer = *textLayers(document).back();
        if (auto* group = dynamic_cast<QVGroup*>(layer.getParent()))
            group->setDimensionType(QVGroup::kDimension3D, false);
        const std::shared_ptr<TXTextStyle> style = layer.getStyleList().front();
        style->setFont(KWString("DejaVuSans"));
        style->setSize(kSize);
        layer.didToggleIs3D(true, true);
        QV3DExtrusionProperties& extrusion = style->getExtrusionProperties();
        extrusion.getDepthChannel().setInitialValue(kDepth);
        extrusion.getFrontProfileChannel().setInitialValue(0);
        extrusion.getBackProfileChannel().setInitialValue(2);
        layer.getPositionChannel().getX().setInitialValue(kLayerX);
        layer.getPositionChannel().getY().setInitialValue(kLayerY);
        return save(read(save(document)));
    }
};

/// The share of the box's pixels (x, y up from the frame's centre) that
/// show something other than the blue ground.
double inked(const Picture& p, double x0, double y0, double x1, double y1)
{
    int all = 0, ink = 0;
    for (int y = static_cast<int>(kHeight / 2.0 + y0); y < static_cast<int>(kHeight / 2.0 + y1); ++y)
        for (int x = static_cast<int>(kWidth / 2.0 + x0); x < static_cast<int>(kWidth / 2.0 + x1); ++x) {
            if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
                continue;
            const int row = kHeight - 1 - y;
            ++all;
            ink += p.at(x, row, 0) > 12 || p.at(x, row, 2) < 110;
        }
    return all ? static_cast<double>(ink) / all : 0.0;
}

TEST_F(TextFailedGlyphRenderTest, TheGlyphIsNamedOnceAndTheRestRenders)
{
    const std::string project = writeFile("watch.plxn", make());
    QVDocument& document = read(readText(project));
    const std::vector<TXTextInput*> layers = textLayers(document);
    ASSERT_EQ(layers.size(), 1u);
    QVTextLayoutDescription layout;
    ASSERT_TRUE(QVGetTextLayoutDescriber()(*layers[0], 0.0, true, layout));
    ASSERT_EQ(layout.glyphs.size(), 3u);
    // The watch is the emoji face's, drawn in a box of its own between the
    // letters; `plexa info` names it as the glyph that does not extrude.
    const QVTextLayoutDescription::Glyph& watch = layout.glyphs[1];
    ASSERT_EQ(watch.face, "NotoColorEmoji");
    ASSERT_GT(watch.boundsWidth, 0.0);
    ASSERT_GT(watch.boundsHeight, 0.0);
    ASSERT_EQ(layout.failedGlyphs.size(), 1u);
    EXPECT_EQ(layout.failedGlyphs[0].font, "NotoColorEmoji");
    EXPECT_EQ(layout.failedGlyphs[0].character, 0x231Au);

    const std::string pattern = _folder + "/watch.%04d.png";
    const std::string command = std::string("'") + PLEXA_PROGRAM + "' render '" + project +
                                "' --frames 0-2 --overwrite -o '" + pattern + "'";
    std::string errors;
    ASSERT_EQ(run(command, &errors), 0) << command << "\n" << errors;
    // Named once for the three frames, and nothing else is said of it.
    EXPECT_EQ(errors.find(kMessage), errors.rfind(kMessage)) << errors;
    ASSERT_NE(errors.find(kMessage), std::string::npos) << errors;
    std::size_t mentions = 0;
    for (std::size_t at = errors.find("cannot build"); at != std::string::npos; at = errors.find("cannot build", at + 1))
        ++mentions;
    EXPECT_EQ(mentions, 1u) << errors;

    for (int frame = 0; frame <= 2; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        char name[32];
        std::snprintf(name, sizeof name, "/watch.%04d.png", frame);
        const Picture p = readPicture(_folder + name);
        ASSERT_EQ(p.width, kWidth);
        ASSERT_EQ(p.height, kHeight);
        auto share = [&](const QVTextLayoutDescription::Glyph& g) {
            const double x = kLayerX + g.x + g.boundsX, y = kLayerY + g.y + g.boundsY;
            return inked(p, x, y, x + g.boundsWidth, y + g.boundsHeight);
        };
        // The letters' solids fill much of their boxes (their front faces
        // alone cover over a third of each), the watch's box stays empty
        // but for the letters' edges reaching in.
        EXPECT_GT(share(layout.glyphs[0]), 0.35);
        EXPECT_GT(share(layout.glyphs[2]), 0.5);
        EXPECT_LT(share(watch), 0.01);
    }
}

} // namespace textfailedglyphrender_test
