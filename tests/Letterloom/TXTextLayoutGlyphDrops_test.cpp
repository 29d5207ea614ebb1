// Channels dropped on text while its glyphs are edited one by one: which
// channel of the selected glyphs' styles they land on, values against keys,
// undo and notification, and the drops the element is left to decide.

#include "TextLayerFixture.h"

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextLayout_Factory.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/Viewer/Tools/QVTool.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelScale3D.h>

#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <runtime/UndoManager.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace txtextlayoutglyphdrops_test {

/// "abcdef" with a second style over "def".
struct TwoStyles {
    std::unique_ptr<TXTextLayout> layer;
    // Shared pointers, so the styles stay reachable here even after a test has released the layer
    // to a scene.
    std::shared_ptr<TXTextStyle> front, back; // the styles of [0, 3) and [3, 6)
};

// The helpers give the tests here the same starting point: a layer with known styles, a channel
// built as a drag would carry it, and one call to drop it.
class TXTextLayoutGlyphDropsTest : public txtest::TextLayerFixture {
protected:
    static TwoStyles twoStyles()
    {
        TwoStyles made;
        made.layer = laidOutLayer(u"abcdef", "DejaVuSans", 36.0);
        // The range is an offset and a length, so {3, 3} covers "def" and leaves "abc" in a run of
        // its own.
        made.layer->splitStyleRunsInRange(KWRange{3, 3});
        // The run that starts at offset 0 supplies the front style and the other one the back
        // style, whatever order the runs come in.
        for (const auto& run : made.layer->getStyleRuns())
            (run->getOffset() == 0 ? made.front : made.back) = run->getStyle();
        // Glyph editing has to be on for a drop to reach the styles; with it off the layer's own
        // channels take the drop.
        made.layer->setGlyphOSCOn(true);
        return made;
    }
    // Reads the three coordinates in one go so that a test can compare them with a plain vector;
    // the time matters only once the channel has keys.
    static std::vector<double> offset(const TXTextStyle& style, const CMTime& t = kCMTimeZero)
    {
        QVChannelPosition3D& o = style.getOffsetChannel();
        return {o.getX().getValueAsDouble(t), o.getY().getValueAsDouble(t), o.getZ().getValueAsDouble(t)};
    }
    /// A position as dragged from a layer's transform (the layer's ID, not
    /// the style's).
    static std::unique_ptr<QVChannelPosition3D> draggedPosition(const char* name, double x, double y, double z)
    {
        auto position = std::make_unique<QVChannelPosition3D>(KWString(name), nullptr, 101, 0, 3);
        position->setPosition(kCMTimeZero, x, y, z);
        return position;
    }
    // Aims at the layer's root channel, so the target gives no hint and the destination has to
    // follow from the dropped channel's name. The result tells whether the drop was handled.
    static bool drop(TXTextLayout& layer, QVChannelBase& channel, std::uint32_t flags = 0)
    {
        return layer.performDragOperation(&channel, layer.getRootChannel(), 1, 1, 1, flags, kCMTimeZero);
    }
};

// Checks the name mapping alone, without a layer. A leading "Transform" is skipped, "Position"
// becomes "Offset" and a trailing coordinate is cut: "Transform.Position.X" loses its first part,
// maps the second and ignores the X, which gives "Offset".
TEST_F(TXTextLayoutGlyphDropsTest, TheChannelPathComesFromTheDroppedChannelsName)
{
    struct Case {
        const char* name;
        const char* path;
    };
    // An empty path means that the name leads to no channel, as when "Transform" or "Style" stands
    // alone. In "Title Style 2.Transform.Position" the first part names a style, so the part after
    // it is taken literally and the result is "Transform", not "Offset".
    const Case cases[] = {
        {"Transform.Position", "Offset"},
        {"Transform.Position.X", "Offset"},
        {"Position", "Offset"},
        {"Transform.Rotation.Z", "Rotation"},
        {"Transform.Scale", "Scale"},
        {"Transform", ""},
        {"Opacity", "Opacity"},
        {"Anchor Point.X", "Anchor Point"},
        {"Position.Position", "Offset"}, // only the first is read as the offset
        // A style's own channel keeps the name after the style's, up to the
        // next dot; "Transform" and "Position" mean nothing there.
        {"Style.Size", "Size"},
        {"Style.Face.Color", "Face"},
        {"Title Style 2.Transform.Position", "Transform"},
        {"Style", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TXGlyphDropChannelPath(KWString(c.name)).toUTF8(), std::string(c.path)) << c.name;
}

TEST_F(TXTextLayoutGlyphDropsTest, ChannelsDroppedOnGlyphSelectedTextLandOnTheirStylesChannels)
{
    struct Case {
        const char* what;
        std::vector<std::uint32_t> glyphs;
        // A factory instead of a ready channel, because the rows differ in channel type and the
        // channel must be owned by the loop while it is dropped.
        std::function<std::unique_ptr<QVChannelBase>()> make;
        std::function<void(const TwoStyles&, const std::string&)> check;
    };
    const std::vector<double> zero{0, 0, 0};
    const Case cases[] = {
        {"a layer's position lands on the styles' offset",
         {1, 4},
         [] { return draggedPosition("Transform.Position", 10, 20, 30); },
         [&](const TwoStyles& s, const std::string& what) {
             // Glyph 1 lies in "abc" and glyph 4 in "def", so both styles have a selected glyph
             // and both take the whole position.
             EXPECT_EQ(offset(*s.front), (std::vector<double>{10, 20, 30})) << what;
             EXPECT_EQ(offset(*s.back), (std::vector<double>{10, 20, 30})) << what;
             // The values are copied but the name is not: the target stays "Offset" although the
             // source is called "Transform.Position".
             EXPECT_EQ(s.front->getOffsetChannel().getName().toUTF8(), "Offset") << what;
         }},
        {"only the styles of selected glyphs take it",
         {4},
         [] { return draggedPosition("Position", 5, 6, 7); },
         [&](const TwoStyles& s, const std::string& what) {
             // Glyph 4 belongs to the second run only, so the first style must stay at zero.
             EXPECT_EQ(offset(*s.front), zero) << what;
             EXPECT_EQ(offset(*s.back), (std::vector<double>{5, 6, 7})) << what;
         }},
        {"one coordinate of a position lands on that of the offset",
         {1, 4},
         [] {
             // The coordinate as dragged: named by its path, still in its
             // position.
             auto position = draggedPosition("Transform.Position", 9, 8, 7);
             // Only this row gives Y its full path as a name; the loop below recognises the row by
             // it.
             position->getY().setName(KWString("Transform.Position.Y"));
             return std::unique_ptr<QVChannelBase>(position.release());
         },
         [&](const TwoStyles& s, const std::string& what) {
             // Of 9, 8, 7 only the Y value arrives. X and Z stay 0, which shows that the parent
             // position was not copied along with its coordinate.
             EXPECT_EQ(offset(*s.front), (std::vector<double>{0, 8, 0})) << what;
             EXPECT_EQ(offset(*s.back), (std::vector<double>{0, 8, 0})) << what;
         }},
        {"a style's channel lands on the channel of that name, keeping its range",
         {0},
         [] {
             // 99 differs from the 36 the layer was laid out with, so the checks can tell the
             // style that took the drop from the one that did not.
             return std::make_unique<QVChannelDouble>(99.0, KWString("Style.Size"), nullptr, TXTextStyle::kSizeID, 0);
         },
         [&](const TwoStyles& s, const std::string& what) {
             EXPECT_DOUBLE_EQ(s.front->getSizeChannel().getValueAsDouble(kCMTimeZero), 99.0) << what;
             EXPECT_DOUBLE_EQ(s.back->getSizeChannel().getValueAsDouble(kCMTimeZero), 36.0) << what;
         }},
    };
    for (const Case& c : cases) {
        // A fresh layer for each row, so that neither a selection nor a dropped value carries over
        // to the next.
        TwoStyles s = twoStyles();
        // Each call adds its glyph to the selection. The rows with {1, 4} depend on this, since
        // they expect both styles to change.
        for (std::uint32_t glyph : c.glyphs)
            s.layer->setFocusedGlyphSelection(glyph);
        std::unique_ptr<QVChannelBase> made = c.make();
        // The coordinate case drops the position's Y, which it owns.
        QVChannelBase* dropped = made.get();
        // For a size channel the cast gives null and the name is not looked at. For a whole
        // position the name does not match, so the position itself is dropped.
        if (auto* position = dynamic_cast<QVChannelPosition3D*>(made.get());
            position && position->getY().getName().toUTF8() == "Transform.Position.Y")
            dropped = &position->getY();
        // Taken before the drop and compared by pointer afterwards: a drop may change the
        // channel's value but must not replace the info that describes it.
        const QVChannelInfo* sizeInfo = s.front->getSizeChannel().getInfo();
        EXPECT_TRUE(drop(*s.layer, *dropped)) << c.what;
        c.check(s, c.what);
        EXPECT_EQ(s.front->getSizeChannel().getInfo(), sizeInfo) << c.what;
    }
}

// Follows one keyed drop through copying, notification and undo, then repeats it without the flag
// to show the difference in key times.
TEST_F(TXTextLayoutGlyphDropsTest, DropFlagTwoCopiesTheKeysAtTheScenesCurrentTimeAndTheDropUndoes)
{
    QVObjCDocument window;
    // The document is a local of this test, so the application's pointer to it is cleared again at
    // the end.
    _app.setCurrentDoc(window.getDocument());
    QVScene* scene = window.getDocument()->getScene();
    QVNotificationManager* notifications = window.getDocument()->getNotificationManager();
    rt::UndoManager* undo = window.undoManager();
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(notifications, nullptr);
    TwoStyles s = twoStyles();
    // From here on s.layer is null, and the test reaches the layer through the raw pointer handed
    // to the scene.
    TXTextLayout* layer = s.layer.release();
    scene->addRootNode(layer);
    layer->selectAllGlyphs();
    // Discards what the setup recorded, so that the undo below applies to the drop and not to
    // adding the layer.
    undo->removeAllActions();

    // Keys at 0 s and 1 s from 0 to 100 in X.
    const CMTime one = CMTimeMakeWithSeconds(1.0, 600), two = CMTimeMakeWithSeconds(2.0, 600),
                 three = CMTimeMakeWithSeconds(3.0, 600);
    auto dragged = draggedPosition("Transform.Position", 0, 0, 0);
    dragged->getX().addKeypointAt(kCMTimeZero);
    dragged->getX().addKeypointAt(one);
    // Changes the key at 1 s only; the one at 0 s keeps the 0 it was created with.
    dragged->getX().setValue(one, 100.0);
    // The drop itself is given time zero, so keys that land at 2 s can only have been moved there
    // by the scene's current time.
    scene->setCurrentTime(two);
    // Delivers what the setup left pending. With the flags at 0 before the drop, a flag found
    // afterwards was raised by it.
    notifications->processNotifications();
    ASSERT_EQ(notifications->getPendingFlags(), 0u);

    // The keys move as a block that begins at the current time: 0 s becomes 2 s and 1 s becomes 3
    // s, with their values 0 and 100 unchanged.
    EXPECT_TRUE(layer->performDragOperation(dragged.get(), layer->getRootChannel(), 1, 1, 1, kQVDropKeyframes,
                                            kCMTimeZero));
    for (const auto& style : {s.front, s.back}) {
        const QVChannelDouble& x = style->getOffsetChannel().getX();
        EXPECT_EQ(x.getNumberOfKeyframes(), 2u);
        EXPECT_NE(x.getKeyframe(two), 0u);
        EXPECT_NE(x.getKeyframe(three), 0u);
        EXPECT_DOUBLE_EQ(x.getValueAsDouble(two), 0.0);
        EXPECT_DOUBLE_EQ(x.getValueAsDouble(three), 100.0);
    }
    EXPECT_NE(notifications->getPendingFlags() & 8u, 0u);
    // Each style's offset kept its state for undo.
    undo->closeEventGroup();
    ASSERT_GE(undo->undoCount(), 1u);
    undo->undo();
    // One undo must restore both styles: the copied keys are gone, and the value at 3 s is back
    // from 100 to 0.
    for (const auto& style : {s.front, s.back}) {
        EXPECT_EQ(style->getOffsetChannel().getX().getNumberOfKeyframes(), 0u);
        EXPECT_DOUBLE_EQ(style->getOffsetChannel().getX().getValueAsDouble(three), 0.0);
    }

    // Without the flag the value is assigned: the keys stay where they were.
    EXPECT_TRUE(layer->performDragOperation(dragged.get(), layer->getRootChannel(), 1, 1, 1, 0, kCMTimeZero));
    // The scene still stands at 2 s, yet the key is found at 1 s, so the current time plays no
    // part in a plain assignment.
    EXPECT_NE(s.front->getOffsetChannel().getX().getKeyframe(one), 0u);
    EXPECT_DOUBLE_EQ(s.front->getOffsetChannel().getX().getValueAsDouble(one), 100.0);

    // Drops the recorded actions while the document they belong to still exists.
    undo->removeAllActions();
    _app.setCurrentDoc(nullptr);
}

// A false result leaves the drop to others, but it does not promise that nothing changed: styles
// handled before the failing one keep their new value.
TEST_F(TXTextLayoutGlyphDropsTest, AStyleWithoutAMatchLeavesTheDropUnhandled)
{
    TwoStyles s = twoStyles();
    s.layer->selectAllGlyphs();
    auto scale = std::make_unique<QVChannelScale3D>(KWString("Transform.Scale"), nullptr, 102, 0);
    scale->getX().setValue(kCMTimeZero, 3.0);

    // Nothing matches a channel no style has.
    QVChannelDouble stray(1.0, KWString("Stray"), nullptr, 987654, 0);
    EXPECT_FALSE(drop(*s.layer, stray));

    // The second style without its scale: the first keeps the drop.
    QVChannelScale3D& backScale = s.back->getScaleChannel();
    const double backX = backScale.getX().getValueAsDouble(kCMTimeZero);
    // The back style's own scale must differ from the dropped 3, or the last check could not show
    // that it was left alone.
    ASSERT_NE(backX, 3.0);
    QVChannelFolder* root = s.back->getRootChannel();
    // Takes the channel out of the style's folder without destroying it; the reference stays
    // usable and the same channel is put back after the drop.
    ASSERT_TRUE(root->removeDescendant(&backScale));
    EXPECT_FALSE(drop(*s.layer, *scale));
    root->push_back(&backScale);
    EXPECT_DOUBLE_EQ(s.front->getScaleChannel().getX().getValueAsDouble(kCMTimeZero), 3.0);
    EXPECT_DOUBLE_EQ(s.back->getScaleChannel().getX().getValueAsDouble(kCMTimeZero), backX);
}

namespace {

/// A layer whose insertion point has no style, as an override may answer:
/// nothing selected then means no selected style at all.
class StylelessLayer : public TXTextLayout {
public:
    StylelessLayer() : TXTextLayout(TXTextLayout_Factory::_instance, KWString("Text"), 0) {}
    std::shared_ptr<TXTextStyle> getStyleAtInsertionPoint(std::uint32_t) override { return nullptr; }
};

} // namespace

// Here no glyph is selected, so the style at the insertion point stands for the selection. If
// glyph editing is off or there is no such style, the drop goes to the layer.
TEST_F(TXTextLayoutGlyphDropsTest, WithoutGlyphEditingOrASelectedStyleTheElementTakesTheDrop)
{
    // The element takes a position dropped on the layer's own position.
    struct Case {
        const char* what;
        bool glyphEditing;
        bool styleless;
        bool layerTakesIt;
    };
    const Case cases[] = {
        {"glyph editing on, a style at the cursor", true, false, false},
        {"glyph editing off", false, false, true},
        {"no selected style", true, true, true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TXTextLayout> layer;
        if (c.styleless)
            layer = std::make_unique<StylelessLayer>();
        else
            layer = laidOutLayer(u"abc", "DejaVuSans", 36.0);
        layer->setGlyphOSCOn(c.glyphEditing);
        auto dragged = draggedPosition("Transform.Position", 10, 20, 30);
        // The target is the layer's own position, not the root, so the element has an obvious
        // taker for the drop when the styles do not claim it.
        QVChannelPosition3D& own = layer->getPositionChannel();
        // Handled in all three rows; only the values below tell who took it.
        EXPECT_TRUE(layer->performDragOperation(dragged.get(), &own, 1, 1, 1, 0, kCMTimeZero)) << c.what;
        EXPECT_DOUBLE_EQ(own.getX().getValueAsDouble(kCMTimeZero), c.layerTakesIt ? 10.0 : 0.0) << c.what;
        // The text "abc" has a single style, so the front of the list is the one at the insertion
        // point. It must hold the position exactly when the layer does not.
        if (!c.styleless) {
            EXPECT_EQ(offset(*layer->getStyleList().front()),
                      (c.layerTakesIt ? std::vector<double>{0, 0, 0} : std::vector<double>{10, 20, 30}))
                << c.what;
        }
    }
}

namespace {

/// A canvas tool of a given class.
class ToolOfClass : public QVTool {
public:
    explicit ToolOfClass(const KWUUID& id) : QVTool(nullptr, nullptr, nullptr, nullptr), _id(id) {}
    // The class ID is what tells one tool from another here, so a bare tool that reports the
    // chosen ID is enough.
    KWUUID getClassID() const override { return _id; }

private:
    KWUUID _id;
};

} // namespace

// Walks through the answers in order: the layer's own setting while there is no window, then the
// canvas, which needs the glyph control shown and a current tool other than the text tool, or
// none.
TEST_F(TXTextLayoutGlyphDropsTest, GlyphEditingIsOnWhileTheCanvasShowsTheGlyphControlWithoutTheTextTool)
{
    const KWUUID glyphControl{0x8361F597u, 0x8381471Du, 0xB5808984u, 0x780C607Eu};
    const KWUUID textTool{0x5991092Cu, 0x932311D7u, 0x80D30003u, 0x938BC594u};
    rt::ManualLoop loop;
    // Work posted to the main loop now waits until this test runs it. The loop is declared outside
    // the inner block so that it outlives the document and the controller.
    rt::MainLoop::install(&loop);
    {
        QVObjCDocument window;
        QVScene* scene = window.getDocument()->getScene();
        std::unique_ptr<TXTextLayout> made = laidOutLayer(u"abc", "DejaVuSans", 36.0);
        TXTextLayout* layer = made.release();
        scene->addRootNode(layer);
        // Without a project window the stand-in answers.
        EXPECT_FALSE(layer->isGlyphOSCOn());
        // Left on for the rest of the test, so the false answer after the controller appears must
        // come from the canvas.
        layer->setGlyphOSCOn(true);
        EXPECT_TRUE(layer->isGlyphOSCOn());
        {
            QVProjectWindowController controller(&window);
            QVCanvasModule* canvas = controller.mainCanvasModule();
            ASSERT_NE(canvas, nullptr);
            // The window's canvas answers now, whatever the stand-in says.
            EXPECT_FALSE(layer->isGlyphOSCOn()) << "another onscreen control";
            canvas->setCurrentOSCClass(glyphControl);
            EXPECT_EQ(canvas->getCurrentTool(), nullptr);
            EXPECT_TRUE(layer->isGlyphOSCOn()) << "the glyph control and no tool";
            canvas->setCurrentTool(std::make_shared<ToolOfClass>(textTool), nullptr, false);
            EXPECT_FALSE(layer->isGlyphOSCOn()) << "the text tool";
            // An ID equal to neither of the two above: the text tool is the exception, not the
            // presence of a tool.
            canvas->setCurrentTool(std::make_shared<ToolOfClass>(KWUUID{1u, 2u, 3u, 4u}), nullptr, false);
            EXPECT_TRUE(layer->isGlyphOSCOn()) << "another tool";

            // Then a position dropped on the text lands on its style.
            auto dragged = draggedPosition("Transform.Position", 1, 2, 3);
            EXPECT_TRUE(drop(*layer, *dragged));
            EXPECT_EQ(offset(*layer->getStyleList().front()), (std::vector<double>{1, 2, 3}));
            EXPECT_DOUBLE_EQ(layer->getPositionChannel().getX().getValueAsDouble(kCMTimeZero), 0.0);
        }
        // The controller is gone but the document still exists, so work left over from closing the
        // window runs while its document is alive.
        loop.runUntilIdle();
    }
    // A second pass for what destroying the document may have posted.
    loop.runUntilIdle();
    // The installed pointer refers to a local, so it has to be cleared before the loop goes out of
    // scope.
    rt::MainLoop::install(nullptr);
}

} // namespace txtextlayoutglyphdrops_test
