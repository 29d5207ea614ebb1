// The type-on sample (samples/text/typeon.plxn): "HOUSE" in DejaVu Sans 96,
// white on grey, typed on by a type-on behaviour over its first 36 frames at
// 24 fps with Fade On, made here through the model so that it can be made
// again (PLEXA_UPDATE_SAMPLES=1 writes it into samples/text).
//
// Frames 0, 12 and 24 are rendered by `plexa render` on GL and on the
// processor. Each is first held to what the type-on rule gives each
// character at that frame, worked out here: the ink inside every glyph's box
// (linear light above the background) against the ink of the same box at
// frame 36, where every character shows, is the character's visibility (0,
// 1, or the fading one's fraction). Then GL against the processor and both
// against the goldens (tests/data/Letterloom/text-typeon-N.png,
// PLEXA_UPDATE_GOLDEN=1 rewrites them from the GL render).

#include "TextLayerFixture.h"
#include "TextReferenceSupport.h"
#include "support/GoldenUpdate.h"

#include <Letterloom/TXTextBehavior.h>
#include <Letterloom/TXTypeOnBehavior.h>

#include <Talvex/Application/QVBehaviorFactory.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVTextLayerDescriber.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace texttypeonsample_test {

using namespace textreference;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr float kGrey = 0.5f;
constexpr int kFramesPerSecond = 24;
constexpr int kTypeOnFrames = 36;
constexpr const char* kText = "HOUSE";

/// The visibility of character i of n when the layer's type-on runs from 0
/// to `end` (a fraction of the text) with fading: the characters before
/// floor(end × n) show, the one after them shows by the fraction of end × n
/// beyond it, the rest do not.
double visibility(int i, int n, double end)
{
    const double e = end * n;
    if (i < std::floor(e + 1e-7))
        return 1.0;
    if (i < std::ceil(e))
        return e - std::floor(e + 1e-7);
    return 0.0;
}

class TextTypeOnSampleTest : public txtest::TextLayerFixture {
protected:
    static std::string samplePath() { return repoPath("samples/text/typeon.plxn"); }
    static std::string goldenPath(int frame)
    {
        return repoPath("tests/data/Letterloom/text-typeon-" + std::to_string(frame) + ".png");
    }

    std::string make()
    {
        QVDocument& document = currentDocument();
        QVScene* scene = document.getScene();
        setFrame(*scene, kWidth, kHeight, kGrey, kGrey, kGrey);
        scene->getSettings().setFrameRate(kFramesPerSecond, false);
        const KWTimeRange span(kCMTimeZero, CMTimeMake(2, 1));
        scene->setTimeRange(span);
        scene->setPlayRange(span);
        importInto(document, {writeFile("typeon.txt", kText)});
        TXTextInput& layer = *textLayers(document).back();
        const std::shared_ptr<TXTextStyle> style = layer.getStyleList().front();
        style->setFont(KWString("DejaVuSans"));
        style->setSize(96.0);
        layer.getPositionChannel().getX().setInitialValue(-165.0);
        layer.getPositionChannel().getY().setInitialValue(50.0);

        auto* factory =
            dynamic_cast<QVBehaviorFactory*>(QVFactories::getInstance().findFactory(TXTypeOnBehavior::kFactoryID));
        EXPECT_NE(factory, nullptr);
        if (!factory)
            return std::string();
        auto* typeOn = dynamic_cast<TXTypeOnBehavior*>(factory->createBehavior(KWString("Type On"), 0));
        EXPECT_NE(typeOn, nullptr);
        if (!typeOn)
            return std::string();
        layer.addBehavior(typeOn, nullptr);
        typeOn->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(kTypeOnFrames, kFramesPerSecond)));
        typeOn->getFadeOnChannel()->setValue(kCMTimeZero, 1.0);
        return save(read(save(document)));
    }

    /// Frames 0 to 36 in steps of 12, on GL or the processor.
    std::map<int, Picture> render(bool cpu, std::string* errors)
    {
        const std::string pattern = _folder + "/typeon" + (cpu ? "-cpu" : "-gl") + ".%04d.png";
        const std::string command = std::string("'") + PLEXA_PROGRAM + "' render '" + samplePath() +
                                    "' --frames 0-36:12 --overwrite --quality best" + (cpu ? " --cpu" : " --gl") + " -o '" +
                                    pattern + "'";
        EXPECT_EQ(run(command, errors), 0) << command << "\n" << *errors;
        std::map<int, Picture> frames;
        for (int f = 0; f <= 36; f += 12) {
            char name[32];
            std::snprintf(name, sizeof name, ".%04d.png", f);
            frames[f] = readPicture(_folder + "/typeon" + (cpu ? "-cpu" : "-gl") + name);
        }
        return frames;
    }
};

TEST_F(TextTypeOnSampleTest, TheCommittedSampleIsWhatTheModelMakes)
{
    const std::string made = make();
    ASSERT_FALSE(made.empty());
    checkCommittedSample(made, samplePath());
}

TEST_F(TextTypeOnSampleTest, EachFrameShowsTheCharactersTheTypeOnRuleGivesAndMatchesItsGolden)
{
    QVDocument& document = read(readText(samplePath()));
    const std::vector<TXTextInput*> layers = textLayers(document);
    ASSERT_EQ(layers.size(), 1u);
    TXTextInput& layer = *layers[0];
    QVTextLayoutDescription layout;
    ASSERT_TRUE(QVGetTextLayoutDescriber()(layer, 0.0, true, layout));
    const int n = static_cast<int>(std::char_traits<char>::length(kText));
    ASSERT_EQ(static_cast<int>(layout.glyphs.size()), n);
    const double originX = kWidth / 2.0 + layer.getPositionChannel().getX().getValueAsDouble(kCMTimeZero);
    const double originY = kHeight / 2.0 + layer.getPositionChannel().getY().getValueAsDouble(kCMTimeZero);
    // Each glyph's box in pixels (top row first), cut where it reaches into
    // a neighbour's, so that no ink is counted twice.
    struct Box {
        int x0, x1, y0, y1;
    };
    std::vector<Box> boxes;
    for (const auto& g : layout.glyphs) {
        const double left = originX + g.x + g.boundsX, right = left + g.boundsWidth;
        const double bottom = originY + g.y + g.boundsY, top = bottom + g.boundsHeight;
        boxes.push_back({static_cast<int>(std::floor(left)) - 1, static_cast<int>(std::ceil(right)) + 1,
                         kHeight - 1 - static_cast<int>(std::ceil(top)) - 1,
                         kHeight - 1 - static_cast<int>(std::floor(bottom)) + 1});
    }
    for (std::size_t i = 1; i < boxes.size(); ++i)
        if (boxes[i].x0 < boxes[i - 1].x1) {
            const int middle = (boxes[i].x0 + boxes[i - 1].x1) / 2;
            boxes[i - 1].x1 = middle;
            boxes[i].x0 = middle;
        }
    const auto ink = [&](const Picture& p, const Box& b) {
        const double background = toLinear(p.at(0, 0, 0) / 255.0);
        double sum = 0.0;
        for (int y = std::max(0, b.y0); y < std::min(kHeight, b.y1); ++y)
            for (int x = std::max(0, b.x0); x < std::min(kWidth, b.x1); ++x)
                sum += toLinear(p.at(x, y, 1) / 255.0) - background;
        return sum;
    };

    std::string errors;
    const std::map<int, Picture> gl = render(false, &errors);
    const std::map<int, Picture> cpu = render(true, &errors);
    for (const auto* frames : {&gl, &cpu}) {
        const char* where = frames == &gl ? "GL" : "CPU";
        const Picture& full = frames->at(36);
        ASSERT_EQ(full.width, kWidth) << where;
        for (int f : {0, 12, 24}) {
            const Picture& p = frames->at(f);
            ASSERT_EQ(p.width, kWidth) << where << " frame " << f;
            const double end = static_cast<double>(f) / kTypeOnFrames;
            for (int i = 0; i < n; ++i) {
                const double whole = ink(full, boxes[static_cast<std::size_t>(i)]);
                ASSERT_GT(whole, 50.0) << where << ": character " << i << " shows no ink at frame 36";
                EXPECT_NEAR(ink(p, boxes[static_cast<std::size_t>(i)]) / whole, visibility(i, n, end), 0.03)
                    << where << " frame " << f << " character " << i;
            }
        }
    }
    for (int f : {0, 12, 24}) {
        SCOPED_TRACE("frame " + std::to_string(f));
        EXPECT_TRUE(agree(gl.at(f), cpu.at(f), 16, 0.002)) << "GL against CPU";
        char name[32];
        std::snprintf(name, sizeof name, ".%04d.png", f);
        if (plexa::test::updatingGoldenImages())
            std::filesystem::copy_file(_folder + "/typeon-gl" + name, goldenPath(f),
                                       std::filesystem::copy_options::overwrite_existing);
        const Picture committed = readPicture(goldenPath(f));
        ASSERT_FALSE(committed.rgb.empty()) << "make it with PLEXA_UPDATE_GOLDEN=1";
        EXPECT_TRUE(agree(gl.at(f), committed, 16, 0.002)) << "GL against the golden";
        EXPECT_TRUE(agree(cpu.at(f), committed, 16, 0.002)) << "CPU against the golden";
    }
}

} // namespace texttypeonsample_test
