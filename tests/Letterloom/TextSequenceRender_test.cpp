// A project with a first-generation text sequence behaviour rendered by
// `plexa render`, on GL and on the processor: "HHHH" in DejaVu Sans 72,
// white on black; the behaviour selects the third character with a manual
// offset (a hard edge: influence 1 there, 0 elsewhere) and moves it by its
// position channel. The ink of every glyph is measured per glyph column
// range against the same project without the behaviour: the third glyph's
// ink stands exactly kRise pixels higher (and the others stay), as the
// influence the test works out says. With Map Animation 0 (replay) the same
// project shows the rise only on the glyph whose turn it is.

#include "TextLayerFixture.h"
#include "TextReferenceSupport.h"

#include <Letterloom/TXSequenceParams.h>
#include <Letterloom/TXTextSequenceBehavior.h>
#include <Letterloom/TXTextSequenceBehavior_Factory.h>

#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelDouble.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace textsequencerender_test {

using namespace textreference;

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr double kRise = 30.0;

class TextSequenceRenderTest : public txtest::TextLayerFixture {
protected:
    /// The project, with (edit given) or without the behaviour.
    std::string project(const std::string& name, const std::function<void(TXTextSequenceBehavior&)>& edit)
    {
        QVDocument& document = currentDocument();
        QVScene* scene = document.getScene();
        setFrame(*scene, kWidth, kHeight, 0.0f, 0.0f, 0.0f);
        scene->getSettings().setFrameRate(30, false);
        const KWTimeRange second(kCMTimeZero, CMTimeMake(30, 30));
        scene->setTimeRange(second);
        scene->setPlayRange(second);
        importInto(document, {writeFile(name + ".txt", "HHHH")});
        TXTextInput& layer = *textLayers(document).back();
        layer.getStyleList().front()->setFont(KWString("DejaVuSans"));
        layer.getStyleList().front()->setSize(72.0);
        layer.getPositionChannel().getX().setInitialValue(-110.0);
        layer.getPositionChannel().getY().setInitialValue(10.0);
        if (edit) {
            auto* b = dynamic_cast<TXTextSequenceBehavior*>(
                TXTextSequenceBehavior_Factory::_instance->createBehavior(KWString("Sequence"), 0));
            layer.addBehavior(b, nullptr);
            b->getRootChannel()->setTimeExtent(second);
            TXSequenceParams& p = b->getParams();
            p.getOffsetBehaviorChan()->setValue(kCMTimeZero, TXSequenceParams::kManual);
            p.getSpreadChan()->setValue(kCMTimeZero, 0.0);
            QVChannelBase* position = b->getSequenceChannels().findChannel(TXSequenceChannels::kPositionID, 0, 0);
            dynamic_cast<QVChannel&>(*dynamic_cast<QVChannelFolder&>(*position).getChild(1))
                .setValue(kCMTimeZero, kRise);
            b->addChannel(position);
            edit(*b);
        }
        const std::string path = _folder + "/" + name + ".plxn";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << save(document);
        return path;
    }

    Picture render(const std::string& path, int frame, bool cpu)
    {
        const std::string out = path + (cpu ? "-cpu-" : "-gl-") + std::to_string(frame) + ".png";
        const std::string command = std::string("'") + PLEXA_PROGRAM + "' render '" + path + "' --frames " +
                                    std::to_string(frame) + " --overwrite" + (cpu ? " --cpu" : " --gl") + " -o '" + out +
                                    "'";
        std::string errors;
        EXPECT_EQ(run(command, &errors), 0) << command << "\n" << errors;
        return readPicture(out);
    }

    static bool ink(const Picture& p, int x, int y) { return p.at(x, y, 0) > 128; }

    /// The column ranges of the glyphs, left to right (runs of columns with
    /// ink, gaps of at least two columns between them).
    static std::vector<std::pair<int, int>> glyphColumns(const Picture& p)
    {
        std::vector<std::pair<int, int>> runs;
        int start = -1, gap = 0;
        for (int x = 0; x < p.width; ++x) {
            bool any = false;
            for (int y = 0; y < p.height && !any; ++y)
                any = ink(p, x, y);
            if (any) {
                if (start < 0)
                    start = x;
                gap = 0;
            } else if (start >= 0 && ++gap >= 2) {
                runs.emplace_back(start, x - gap);
                start = -1;
            }
        }
        if (start >= 0)
            runs.emplace_back(start, p.width - 1);
        return runs;
    }

    /// The top ink row inside a column range (-1 without ink).
    static int top(const Picture& p, const std::pair<int, int>& columns)
    {
        for (int y = 0; y < p.height; ++y)
            for (int x = columns.first; x <= columns.second; ++x)
                if (ink(p, x, y))
                    return y;
        return -1;
    }

    /// Each glyph's rise in pixels against the plain picture.
    static std::vector<int> rises(const Picture& plain, const Picture& moved)
    {
        std::vector<int> out;
        for (const auto& columns : glyphColumns(plain))
            out.push_back(top(plain, columns) - top(moved, columns));
        return out;
    }
};

TEST_F(TextSequenceRenderTest, TheSelectedGlyphRisesOnBothRoads)
{
    // Four characters, Offset 50 %: the selection is [0.5, 0.75), which
    // holds the third character's centre (0.625) only.
    const std::string plain = project("plain", {});
    const std::string blended = project("blend", [](TXTextSequenceBehavior& b) {
        b.getParams().getOffsetChan()->setValue(kCMTimeZero, 0.5);
    });
    // Replay: a rise keyed from 0 at frame 0 to kRise at frame 1 (a span of
    // one frame); four objects over the 30-frame extent, object k playing
    // that span over frames 7.5k to 7.5(k + 1). At frame 15 the first two
    // have played it through, the third is at its start, the fourth has
    // not begun.
    const std::string replayed = project("replay", [](TXTextSequenceBehavior& b) {
        b.getParams().getMapAnimationChan()->setValue(kCMTimeZero, 0);
        QVChannelBase* position = b.getSequenceChannels().findChannel(TXSequenceChannels::kPositionID, 0, 0);
        QVChannel& y = dynamic_cast<QVChannel&>(*dynamic_cast<QVChannelFolder&>(*position).getChild(1));
        y.setValue(kCMTimeZero, 0.0);
        y.addKeypointAt(kCMTimeZero);
        y.setValue(CMTimeMake(1, 30), kRise);
    });
    for (bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        const Picture base = render(plain, 0, cpu);
        ASSERT_EQ(base.width, kWidth);
        ASSERT_EQ(glyphColumns(base).size(), 4u);
        const std::vector<int> blend = rises(base, render(blended, 0, cpu));
        ASSERT_EQ(blend.size(), 4u);
        for (int g = 0; g < 4; ++g)
            EXPECT_NEAR(blend[g], g == 2 ? kRise : 0.0, 1.0) << "glyph " << g;
        const std::vector<int> replay = rises(base, render(replayed, 15, cpu));
        ASSERT_EQ(replay.size(), 4u);
        const double expected[] = {kRise, kRise, 0.0, 0.0};
        for (int g = 0; g < 4; ++g)
            EXPECT_NEAR(replay[g], expected[g], 1.0) << "replayed glyph " << g;
    }
}

} // namespace textsequencerender_test
