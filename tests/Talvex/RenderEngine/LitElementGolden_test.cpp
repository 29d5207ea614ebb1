// A lit element with a drop shadow, built through the scene objects (an
// image element with lighting on, its drop shadow on, and one point light in
// front of it) and rendered whole by the scene renderer on the processor and
// with GL, compared with a golden frame.

#include "RenderSourceTestKit.h"

#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVLight.h>

#include <Vantrix/VxNimbrel.h>

#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <cmtime/KWTimeRange.h>

namespace litelementgolden_test {

using namespace rendersourcetest;

/// An image element drawing an opaque light grey rectangle over its bounds,
/// straight at the pixel transform it is handed.
class GreyCard : public QVImageElement {
public:
    explicit GreyCard(const KWRect<double>& bounds) : QVImageElement(nullptr, KWString("card"), 0), bounds(bounds) {}
    GreyCard(const GreyCard& other, std::uint32_t flags) : QVImageElement(other, flags), bounds(other.bounds) {}

    void getOriginalBounds(KWRect<double>& rect, const QVRenderState&) override { rect = bounds; }
    void getBounds(KWRect<double>* rect, const QVRenderState&) override { *rect = bounds; }
    NBRef<NBNode> getNimbrelGraph(const QVRenderParams& params, NBRenderer*, KWColorSpaceHandle& colorSpace,
                                  KWMatrix44Tmpl<double>& pixelTransform) override
    {
        NBRef<NBNode> grey(new NBSolidColor(0.6f, 0.6f, 0.6f, 1.0f));
        NBRef<NBNode> card(new NBCrop(0, 0, static_cast<int>(bounds.width), static_cast<int>(bounds.height)));
        card->SetInput(0, grey);
        Matrix corner;
        corner[0][3] = bounds.x;
        corner[1][3] = bounds.y;
        colorSpace = params.getWorkingColorSpace();
        return VxNimbrel::createTransformNode(pixelTransform * corner, card, false, false, KWVector2<float>(1, 1),
                                              false);
    }

    KWRect<double> bounds;
};

class LitElementGoldenTest : public RenderSourceFixture {
protected:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 100;

    /// The card (80 x 50 at the centre) lit by a point light 60 units in
    /// front of its upper-left part, casting a drop shadow down and right.
    GreyCard* buildScene()
    {
        auto* card = new GreyCard(KWRect<double>(-40, -25, 80, 50));
        scene().addRootNode(card);
        card->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(100, 1)));
        card->setIsLit(kCMTimeZero, QVElement::kLightingLit);
        card->setDropShadowEnable(true, kCMTimeZero);
        card->setDropShadowDistance(10, kCMTimeZero);
        card->setDropShadowBlur(4, kCMTimeZero);
        auto* light = new QVLight(nullptr, KWString("light"), 0);
        scene().addRootNode(light);
        light->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(100, 1)));
        light->getTypeChannel().setValue(kCMTimeZero, QVLight::kPoint);
        light->getAttenuationValueChannel().setValue(kCMTimeZero, 0.0);
        light->setTranslation(-20, 10, 60, kCMTimeZero);
        return card;
    }

    std::shared_ptr<KWBitmap> renderScene(bool cpu)
    { return renderSceneFrame(cpu, kWidth, kHeight); }
};

TEST_F(LitElementGoldenTest, APointLightInFrontLightsTheCardAndItsShadowFalls)
{
    buildScene();
    for (bool cpu : {true, false}) {
        const std::string what = cpu ? "processor" : "GL";
        if (!cpu)
            requireGL();
        std::shared_ptr<KWBitmap> frame = renderScene(cpu);
        ASSERT_TRUE(frame) << what;
        if (cpu || !plexa::test::updatingGoldenImages())
            expectGolden(frame, "lit_element_drop_shadow.png", what);

        // The renderer's bitmap holds the bottom row first (scene y up).
        // The card is brightest under the light and darker towards its far
        // corner; the shadow, down and right of the card, is darker than the
        // background beside it.
        const auto under = pixelAt(*frame, 80 - 20, 50 + 10);
        const auto far = pixelAt(*frame, 80 + 36, 50 - 22);
        EXPECT_GT(under[0], far[0] + 20) << what;
        EXPECT_EQ(under[0], under[1]) << what << ": a white light keeps the grey neutral";
        const auto shadow = pixelAt(*frame, 80 + 44, 50 - 26);
        const auto background = pixelAt(*frame, 5, 5);
        EXPECT_LT(shadow[2], background[2]) << what;
    }
}

} // namespace litelementgolden_test
