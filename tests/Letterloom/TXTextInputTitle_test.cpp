// A new scene's default title: its text, name and time range, the
// paragraph box over the title-safe width, and where it sits.

#include "TextLayerFixture.h"

#include <Letterloom/TXTextInput.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <cmtime/CMTime.h>

#include <gtest/gtest.h>

#include <vector>

namespace txtextinputtitle_test {

// Checks the default title layout by setting the scene size, pixel aspect ratio and title-safe
// preference first, then running the set-up and reading the layer back. One test calls the set-up
// directly on a layer it owns, and another goes through the scene, which makes the layer and hands
// back an identifier. The last shows that a plain text layout keeps its text when given the same
// call. The set-up takes its measurements from scene and preference, so those must be in place
// before it runs.
class TXTextInputTitleTest : public txtest::TextLayerFixture {};

TEST_F(TXTextInputTitleTest, TitleFillsTheTitleSafeWidthAndSitsOnItsLowerEdge)
{
    struct Case {
        int width, height;
        float safe;
        double aspect;
        // Width is scene width × aspect × safe: 720 × 0.9 × 0.8 = 518.4. With the origin at the
        // scene's centre, y is half the safe height below it, raised by half the 100-unit box:
        // -(1080 × 0.8 / 2) + 50 = -382. The aspect ratio does not enter y.
        double boxWidth, y;
    };
    const Case cases[] = {
        {1920, 1080, 0.8f, 1.0, 1536.0, -382.0},
        {1280, 720, 0.9f, 1.0, 1152.0, -274.0},
        {720, 480, 0.8f, 0.9, 518.4, -142.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        QVDocument& document = currentDocument();
        QVScene& scene = *document.getScene();
        scene.getSettings().width = c.width;
        scene.getSettings().height = c.height;
        scene.setPixelAspectRatio(c.aspect);
        _preferences.store().setSafeZonesTitlePercentage(c.safe);

        std::unique_ptr<TXTextInput> layer(TXTextInput::create(KWString("Text"), 0));
        ASSERT_TRUE(layer);
        layer->setupDefaultTitleTextLayout(&scene);

        const KWString title = QVLocalizedString("Text Layout Default Title Text");
        EXPECT_EQ(title, KWString("Title"));
        EXPECT_EQ(layer->getString(), title);
        EXPECT_EQ(layer->getName(), title);
        EXPECT_EQ(layer->getLayoutMethod(), TXTextLayout::kLayoutParagraph);
        EXPECT_EQ(layer->getTimeExtent(), scene.getTimeRange());
        KWRect<double> box;
        layer->getParagraphBounds(box);
        EXPECT_NEAR(box.width, c.boxWidth, 1e-3);
        EXPECT_DOUBLE_EQ(box.height, 100.0);
        // x starts at 1 so that the expected 0 can only come from the call writing it.
        double x = 1, y = 0;
        layer->getTranslation(&x, &y, kCMTimeZero);
        EXPECT_DOUBLE_EQ(x, 0.0);
        EXPECT_NEAR(y, c.y, 1e-4);
        EXPECT_EQ(layer->getSelectionStart(), 0u);
        EXPECT_EQ(layer->getSelectionEnd(), title.size());
        EXPECT_TRUE(layer->isFinishedInitializing());
    }
}

TEST_F(TXTextInputTitleTest, SceneMakesItsTitleFromTheEditableTextLayer)
{
    QVDocument& document = currentDocument();
    QVScene& scene = *document.getScene();
    scene.getSettings().width = 1920;
    scene.getSettings().height = 1080;
    _preferences.store().setSafeZonesTitlePercentage(0.8f);

    // Starting from an empty list means the single entry found later must come from
    // createTitleText.
    EXPECT_TRUE(scene.getAllTextInputElements().empty());
    const std::uint32_t id = scene.createTitleText();
    ASSERT_NE(id, 0u);
    // The scene is asked for the node by identifier, and the pointer is only borrowed, so no
    // unique_ptr holds it.
    auto* layer = dynamic_cast<TXTextInput*>(scene.getNode(id));
    ASSERT_TRUE(layer);
    EXPECT_EQ(scene.getAllTextInputElements(), std::vector<std::uint32_t>{id}) << "the scene lists its text input";
    EXPECT_TRUE(layer->isSelected());
    EXPECT_EQ(layer->getString(), KWString("Title"));
    KWRect<double> box;
    layer->getParagraphBounds(box);
    EXPECT_NEAR(box.width, 1536.0, 1e-3); // the preference is single precision
    double x = 0, y = 0;
    layer->getTranslation(&x, &y, kCMTimeZero);
    EXPECT_NEAR(y, -382.0, 1e-4);
}

// Nodes other than editable text layers are not titles.
TEST_F(TXTextInputTitleTest, PlainSceneNodesIgnoreTheTitleSetUp)
{
    QVDocument& document = currentDocument();
    std::unique_ptr<TXTextLayout> plain(TXTextLayout::create(KWString("Plain"), 0));
    ASSERT_TRUE(plain);
    const KWString before = plain->getString();
    // The upcast makes the call through the QVSceneNode interface, as code that knows only the
    // node type would.
    static_cast<QVSceneNode*>(plain.get())->setupDefaultTitleTextLayout(document.getScene());
    EXPECT_EQ(plain->getString(), before);
}

} // namespace txtextinputtitle_test
