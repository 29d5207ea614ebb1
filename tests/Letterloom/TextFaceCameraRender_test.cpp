// Glyphs that face the camera, rendered by `plexa render` on GL and on the
// processor: "H" in DejaVu Sans 120, white on black, its glyph origin at the
// world origin, seen by a camera 400 units away. The expected picture is
// made by the same run: the camera straight ahead on the z axis, looking at
// the glyph head on. The camera is then carried 40 degrees round the y axis
// on the same circle, turned to look at the origin: with "Text Layout Face
// Camera" on the glyph turns with it, the whole arrangement is the head-on
// one turned rigidly, and the picture must be the head-on picture (ink box
// within a pixel, pixels within 48/255 on at most 2 % of them, the glyph's
// edges resampled differently). With the setting off the glyph is seen
// obliquely: its ink is narrower by about cos 40° (0.77).

#include "TextLayerFixture.h"
#include "TextReferenceSupport.h"

#include <Letterloom/TXTextObject.h>

#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition3D.h>

#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <cmtime/KWTimeRange.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <string>

namespace textfacecamerarender_test {

using namespace textreference;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr double kDistance = 400.0;

class TextFaceCameraRenderTest : public txtest::TextLayerFixture {
protected:
    /// The project: the camera `degrees` round the y axis, the glyphs
    /// facing it or not.
    std::string project(const std::string& name, double degrees, bool face)
    {
        QVDocument& document = currentDocument();
        QVScene* scene = document.getScene();
        setFrame(*scene, kWidth, kHeight, 0.0f, 0.0f, 0.0f);
        TXTextInput* layer = TXTextInput::create(KWString("Text"), 0);
        const KWTimeRange second(kCMTimeZero, CMTimeMake(30, 30));
        scene->getSettings().setFrameRate(30, false);
        scene->setTimeRange(second);
        scene->setPlayRange(second);
        scene->addRootNode(layer);
        layer->setTimeExtent(second, true);
        layer->setText(kCMTimeZero, KWString("H"));
        layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
        layer->getStyleList().front()->setSize(120.0);
        layer->doLayout(QVRenderState(kCMTimeZero));
        // The glyph's origin onto the world origin.
        KWMatrix44Tmpl<double> m;
        layer->getTextObjects().front()->getTransformMatrix(m, QVRenderParams(QVRenderState(kCMTimeZero)), true, true,
                                                            0.0, 0.0, nullptr);
        layer->getPositionChannel().getX().setInitialValue(-m(0, 3));
        layer->getPositionChannel().getY().setInitialValue(-m(1, 3));
        dynamic_cast<QVChannel&>(*layer->getObjectFolder().getDescendant(TXTextLayout::kFaceCameraID))
            .setInitialValue(face ? 1.0 : 0.0);

        auto* camera = dynamic_cast<QVCamera*>(_app.createSceneNode(qvChanRefClassID::kCamera, KWString("Camera"), 0));
        EXPECT_NE(camera, nullptr);
        scene->addRootNodeBefore(camera, nullptr);
        camera->setTimeExtent(second, true);
        const double a = degrees * std::numbers::pi / 180.0;
        camera->setTranslation(kDistance * std::sin(a), 0.0, kDistance * std::cos(a), kCMTimeZero);
        camera->setRotation(0.0, a, 0.0, kCMTimeZero);
        const std::string path = _folder + "/" + name + ".plxn";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << save(document);
        return path;
    }

    Picture render(const std::string& path, bool cpu)
    {
        const std::string out = path + (cpu ? "-cpu.png" : "-gl.png");
        const std::string command = std::string("'") + PLEXA_PROGRAM + "' render '" + path +
                                    "' --frames 0 --overwrite" + (cpu ? " --cpu" : " --gl") + " -o '" + out + "'";
        std::string errors;
        EXPECT_EQ(run(command, &errors), 0) << command << "\n" << errors;
        return readPicture(out);
    }

    /// The share of pixels more than 48/255 apart in some channel.
    static double apart(const Picture& a, const Picture& b)
    {
        if (a.width != b.width || a.height != b.height || a.rgb.empty())
            return 1.0;
        std::size_t far = 0;
        for (std::size_t i = 0; i < a.rgb.size(); i += 3) {
            int w = 0;
            for (int c = 0; c < 3; ++c)
                w = std::max(w, std::abs(a.rgb[i + c] - b.rgb[i + c]));
            far += w > 48;
        }
        return static_cast<double>(far) / static_cast<double>(a.rgb.size() / 3);
    }

    struct Box {
        int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
        int width() const { return x1 - x0 + 1; }
        int height() const { return y1 - y0 + 1; }
    };
    static Box ink(const Picture& p)
    {
        Box b;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                if (p.at(x, y, 0) > 128) {
                    b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x);
                    b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
                }
        return b;
    }
};

TEST_F(TextFaceCameraRenderTest, TheGlyphTurnsToFaceACameraTurnedFortyDegrees)
{
    const std::string ahead = project("ahead", 0.0, true);
    const std::string facing = project("facing", 40.0, true);
    const std::string oblique = project("oblique", 40.0, false);
    for (bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        const Picture expected = render(ahead, cpu);
        ASSERT_EQ(expected.width, kWidth);
        const Box e = ink(expected);
        ASSERT_GT(e.width(), 20);
        ASSERT_GT(e.height(), 20);
        ASSERT_LT(e.x1, kWidth - 1);
        ASSERT_GT(e.y0, 0);

        const Picture turned = render(facing, cpu);
        const Box f = ink(turned);
        EXPECT_NEAR(f.x0, e.x0, 1);
        EXPECT_NEAR(f.x1, e.x1, 1);
        EXPECT_NEAR(f.y0, e.y0, 1);
        EXPECT_NEAR(f.y1, e.y1, 1);
        EXPECT_LE(apart(turned, expected), 0.02);

        const Box o = ink(render(oblique, cpu));
        ASSERT_GT(o.width(), 0);
        const double ratio = static_cast<double>(o.width()) / e.width();
        EXPECT_GT(ratio, 0.6);
        EXPECT_LT(ratio, 0.88);
    }
}

} // namespace textfacecamerarender_test
