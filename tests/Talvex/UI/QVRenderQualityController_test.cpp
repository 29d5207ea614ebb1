// The render quality window: the overall choice it derives from the text
// quality and the three switches, and what OK and Cancel write into the
// document's four viewer states.

#include "LayerDocumentFixture.h"

#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVRenderQualityController.h>
#include <Talvex/UI/QVViewerState.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>

namespace {

class RenderQualityTest : public layerdoc::LayerDocumentFixture {
protected:
    QVDocument* document() { return objc->getDocument(); }
    QVViewerState& state(std::uint32_t i) { return *document()->getViewerState(i); }

    static bool on(const std::shared_ptr<WGButton>& button) { return button->state() == WGButton::kOnState; }
    static long tag(const std::shared_ptr<WGPopUpButton>& popUp)
    {
        return QVRenderQualityController::selectedTag(*popUp);
    }
    /// Opens the window on the document and presses `button` once it runs.
    bool runAndPress(QVRenderQualityController& window, const std::function<void()>& press)
    {
        loop.post([press] { press(); });
        return window.openDialog(document());
    }
};

} // namespace

TEST_F(RenderQualityTest, AFreshDocumentOpensWithTheNormalPreset)
{
    QVRenderQualityController window;
    window.setDocument(document());
    ASSERT_NE(window.contentView(), nullptr);
    EXPECT_EQ(window.quality(), 2);
    EXPECT_EQ(tag(window._qualityPopUp), 2);
    EXPECT_EQ(tag(window._textQualityPopUp), 2);
    EXPECT_FALSE(on(window._highQualityResamplingButton));
    EXPECT_TRUE(on(window._shapeAntialiasingButton));
    EXPECT_FALSE(on(window._intersectionAntialiasingButton));
}

TEST_F(RenderQualityTest, TheOverallChoiceFollowsTheControls)
{
    // Text quality 6 without high quality resampling matches no preset.
    for (std::uint32_t i = 0; i < 4; ++i)
        state(i).setTextRenderQuality(6);
    QVRenderQualityController window;
    window.setDocument(document());
    ASSERT_NE(window.contentView(), nullptr);
    EXPECT_EQ(window.quality(), QVRenderQualityController::kCustomQuality);
    EXPECT_EQ(tag(window._qualityPopUp), QVRenderQualityController::kCustomQuality);

    struct Step {
        const char* what;
        std::function<void()> act;
        int quality;
    };
    const Step steps[] = {
        {"preset 0 turns every switch off",
         [&] {
             QVRenderQualityController::selectItemWithTag(*window._qualityPopUp, 0);
             window._qualityPopUp->sendAction();
         },
         0},
        {"shape antialiasing back on is custom",
         [&] { window._shapeAntialiasingButton->performClick(); }, QVRenderQualityController::kCustomQuality},
        {"text quality 6 with the three switches on is the best preset",
         [&] {
             QVRenderQualityController::selectItemWithTag(*window._textQualityPopUp, 6);
             window._textQualityPopUp->sendAction();
             window._highQualityResamplingButton->performClick();
             window._intersectionAntialiasingButton->performClick();
         },
         6},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(window.quality(), step.quality) << step.what;
        EXPECT_EQ(tag(window._qualityPopUp), step.quality) << step.what;
    }
    window.setQuality(0);
    EXPECT_EQ(tag(window._textQualityPopUp), 0);
    EXPECT_FALSE(on(window._highQualityResamplingButton));
    EXPECT_FALSE(on(window._shapeAntialiasingButton));
    EXPECT_FALSE(on(window._intersectionAntialiasingButton));
}

TEST_F(RenderQualityTest, OkWithCustomKeepsEachStatesQualityAndCancelWritesNothing)
{
    state(1).setRenderQuality(4);
    QVRenderQualityController window;
    const bool confirmed = runAndPress(window, [&] {
        QVRenderQualityController::selectItemWithTag(*window._textQualityPopUp, 6);
        window._textQualityPopUp->sendAction();
        ASSERT_EQ(window.quality(), QVRenderQualityController::kCustomQuality);
        window._okButton->performClick();
    });
    EXPECT_TRUE(confirmed);
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(state(i).getRenderQuality(), i == 1 ? 4u : 2u) << i;
        EXPECT_EQ(state(i).getTextRenderQuality(), 6u) << i;
        EXPECT_TRUE(state(i).getShapeAntialiasing()) << i;
        EXPECT_FALSE(state(i).getHighQualityResampling()) << i;
    }

    QVRenderQualityController other;
    const bool cancelled = !runAndPress(other, [&] {
        other.setQuality(0);
        other._cancelButton->performClick();
    });
    EXPECT_TRUE(cancelled);
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(state(i).getTextRenderQuality(), 6u) << i;
        EXPECT_TRUE(state(i).getShapeAntialiasing()) << i;
    }

    QVRenderQualityController best;
    EXPECT_TRUE(runAndPress(best, [&] {
        best.setQuality(6);
        best.okEdit();
    }));
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(state(i).getRenderQuality(), 6u) << i;
        EXPECT_TRUE(state(i).getHighQualityResampling()) << i;
        EXPECT_TRUE(state(i).get3DIntersectionAntialiasing()) << i;
    }
}
