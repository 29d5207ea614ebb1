// The text tool in an 800 x 600 viewer of an offscreen window over a
// 1920 x 1080 scene (film (0, 0) at the view's centre): new layers from a
// click or a drag, typing and input-method composition as one undo step, the
// key bindings, the caret's blink on an injected wall clock, copy and paste
// within the process, and the deletion of an empty layer when the tool ends.

#include "TextToolFixture.h"
#include "support/GLBlendChecks.h"
#include "support/GLRecorder.h"
#include "../../Talvex/CompositorObject/ElementTestSupport.h"
#include <Talvex/Document/QVDocumentImportHooks.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/Undo/QVPasteList.h>
#include <set>

#include <Letterloom/TXNumberGenerator.h>
#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTabStop.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/UI/TXParagraphOSC.h>
#include <Letterloom/UI/TXRulersOverlay.h>
#include <Letterloom/UI/TXScrollBarsOverlay.h>
#include <Letterloom/UI/TXSearchOverlay.h>
#include <Letterloom/UI/TXTextPathOSC.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVTextSearchDelegate.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <ui/Menu.h>
#include <ui/Responder.h>

#include <array>

#include <gtest/gtest.h>

namespace txtexttool_test {

class TXTextToolTest : public texttooltest::TextToolFixture {
protected:
    /// "hello" typed at the origin, kerned after its first letter, with a
    /// right tab at 150 and in a 72-point style; all of it selected.
    TXTextInput* typeStyledHello()
    {
        click(0, 0);
        type("hello");
        TXTextInput* source = tool->text();
        source->setKerningAtCharOffset(3.5, 1);
        source->getParagraphStyles().front()->insertTab(150, kTXTabRight);
        source->setSelection(0, 5);
        auto big = std::make_shared<TXTextStyle>(*source->getStyleAtCharOffset(0));
        big->getSizeChannel().setValue(kCMTimeZero, 72);
        source->setStyle(big);
        source->setSelection(0, 5);
        return source;
    }
};

TEST_F(TXTextToolTest, AClickMakesATypeLayerAndADragABox)
{
    struct Case {
        double dx, dy;
        int method;
    } cases[] = {{0, 0, 0}, {10, 0, 0}, {40, 0, 1}, {-30, 40, 1}};
    for (const Case& c : cases) {
        drag(100, 50, 100 + c.dx, 50 + c.dy);
        TXTextInput* layer = tool->text();
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->getLayoutMethod(), c.method) << c.dx << " " << c.dy;
        EXPECT_TRUE(layer->isFinishedInitializing());
        EXPECT_TRUE(layer->isSelected());
        if (c.method == 1) {
            KWRect<double> box;
            layer->getParagraphBounds(box);
            EXPECT_NEAR(box.x, std::min(0.0, c.dx), 1e-6);
            EXPECT_NEAR(box.width, std::abs(c.dx), 1e-6);
            EXPECT_NEAR(box.height, std::abs(c.dy), 1e-6);
        }
        tool->endWithDocument(document.getDocument());
        loop.runUntilIdle();
        tool->beginWithDocument(document.getDocument());
    }
}

TEST_F(TXTextToolTest, TheToolsAreFoundByTheirClassNames)
{
    // The tool bar's text segment names its tools by class.
    EXPECT_EQ(QVToolClassID("TXTextTool"), TXTextTool::kClassID);
    EXPECT_EQ(QVToolClassID("TX3DTextTool"), TX3DTextTool::kClassID);
    EXPECT_EQ(tool->getClassID(), TXTextTool::kClassID);
    EXPECT_EQ(tool->getName(), "Text");
    EXPECT_EQ(tool->getRefreshInterval(), 0.25);
    EXPECT_NE(QVUIComponents::getInstance().findByClassID<QVToolComponent>(TX3DTextTool::kClassID), nullptr);
}

namespace {
int gVRAMWarnings = 0;
}

// A click with the 3D text tool makes a centred 3D layer and raises the
// graphics-memory warning once; the flat tool raises none.
TEST_F(TXTextToolTest, The3DToolsLayerIsCentredThreeDAndWarnsOfGraphicsMemory)
{
    const QVDocumentImportHooks saved = QVDocument::getImportHooks();
    QVDocumentImportHooks hooks = saved;
    hooks.show3DTextVRAMWarning = [] { ++gVRAMWarnings; };
    QVDocument::setImportHooks(hooks);
    gVRAMWarnings = 0;
    click(0, 0);
    ASSERT_NE(tool->text(), nullptr);
    EXPECT_FALSE(tool->text()->is3D());
    EXPECT_EQ(gVRAMWarnings, 0);

    tool->endWithDocument(document.getDocument());
    auto* component = QVUIComponents::getInstance().findByClassID<QVToolComponent>(TX3DTextTool::kClassID);
    ASSERT_NE(component, nullptr);
    std::shared_ptr<TXTextTool> flat = tool;
    tool = std::dynamic_pointer_cast<TXTextTool>(viewer->makeTool(component, nullptr));
    ASSERT_NE(tool, nullptr);
    tool->beginWithDocument(document.getDocument());
    click(-300, -200);
    TXTextInput* layer = tool->text();
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->is3D());
    EXPECT_EQ(layer->getParagraphStyles().front()->getAlignment(), 1);
    EXPECT_EQ(gVRAMWarnings, 1);
    QVDocument::setImportHooks(saved);
}

TEST_F(TXTextToolTest, TypingBackspaceAndCompositionAreOneUndoStep)
{
    click(0, 0);
    TXTextInput* layer = tool->text();
    ASSERT_NE(layer, nullptr);
    const std::size_t before = undo().undoCount();
    type("abc");
    EXPECT_EQ(string(), u"abc");
    ASSERT_TRUE(tool->keyDownOSC(key(ui::kDeleteCharacter)));
    EXPECT_EQ(string(), u"ab");
    EXPECT_EQ(TXTextTool::lastModification()->action, TXTextViewModificationInfo::deleted);
    EXPECT_EQ(TXTextTool::lastModification()->offset, 2u);
    EXPECT_EQ(TXTextTool::lastModification()->length, 1u);

    // An input method's composition: "n", "ni", then "你" committed.
    tool->setMarkedText("n", {{0, 1, 1}}, ui::TextRange{1, 0});
    EXPECT_TRUE(tool->hasMarkedText());
    EXPECT_EQ(string(), u"abn");
    tool->setMarkedText("ni", {{0, 2, 2}}, ui::TextRange{2, 0});
    EXPECT_EQ(string(), u"abni");
    // The marked text is shown plainly: the tool offers no attributes.
    EXPECT_TRUE(tool->validAttributesForMarkedText().empty());
    EXPECT_EQ(tool->selectedRange(), (ui::TextRange{2, 0}));  // inside the marked text
    EXPECT_EQ(tool->markedRange(), (ui::TextRange{2, 2}));
    ASSERT_EQ(tool->markedUnderlines().size(), 1u);
    EXPECT_EQ(tool->markedUnderlines()[0].type, 2);
    EXPECT_EQ(tool->markedUnderlines()[0].start, 2u);
    tool->insertText("你");
    tool->unmarkText();
    EXPECT_FALSE(tool->hasMarkedText());
    EXPECT_EQ(string(), u"ab你");
    EXPECT_EQ(tool->selectedRange(), (ui::TextRange{3, 0}));
    EXPECT_EQ(tool->attributedSubstringFromRange({2, 1}), "你");
    endEvent();
    EXPECT_EQ(undo().undoCount(), before + 1);
    undo().undo();
    EXPECT_EQ(layer->getString().utf16(), u"");
}

// A click during a composition abandons it: the layer's marked text ends
// and the input method is told to drop what it composes.
TEST_F(TXTextToolTest, AClickAbandonsTheInputMethodsComposition)
{
    click(0, 0);
    type("ab");
    tool->setMarkedText("n", {{0, 1, 1}}, ui::TextRange{1, 0});
    ASSERT_TRUE(tool->hasMarkedText());
    const std::size_t before = backend.abandonedCompositions();
    click(0, 0);
    EXPECT_FALSE(tool->hasMarkedText());
    EXPECT_TRUE(tool->markedUnderlines().empty());
    EXPECT_EQ(backend.abandonedCompositions(), before + 1);
}

TEST_F(TXTextToolTest, KeyBindingsMoveByWordAndLine)
{
    click(0, 0);
    type("one two three");
    struct Case {
        char32_t key;
        ui::ModifierFlags flags;
        const char* selector;
    } cases[] = {
        {ui::kLeftArrowKey, ui::kOptionKeyMask, "moveWordLeft:"},
        {ui::kRightArrowKey, ui::kShiftKeyMask | ui::kCommandKeyMask, "moveToEndOfLine:"},
        {ui::kLeftArrowKey, ui::kShiftKeyMask, "moveLeftAndModifySelection:"},
        {ui::kDeleteCharacter, ui::kOptionKeyMask, "deleteWordBackward:"},
        {'a', ui::kCommandKeyMask, "selectAll:"},
        {ui::kEscapeCharacter, 0, "cancelOperation:"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TXTextTool::selectorForKey(key(c.key, c.flags)), c.selector) << c.selector;

    ASSERT_TRUE(tool->keyDownOSC(key(ui::kLeftArrowKey, ui::kOptionKeyMask)));
    EXPECT_EQ(tool->text()->getCursor(), 8u);
    ASSERT_TRUE(tool->keyDownOSC(key(ui::kLeftArrowKey, ui::kOptionKeyMask)));
    EXPECT_EQ(tool->text()->getCursor(), 4u);
    ASSERT_TRUE(tool->keyDownOSC(key(ui::kRightArrowKey, ui::kShiftKeyMask | ui::kCommandKeyMask)));
    EXPECT_EQ(tool->text()->getCursor(), 13u);
    ASSERT_TRUE(tool->keyDownOSC(key('a', ui::kCommandKeyMask)));
    EXPECT_EQ(tool->selectedRange(), (ui::TextRange{0, 13}));
    EXPECT_EQ(string(), u"one two three");  // Command-A typed nothing
}

// The caret is a line one pixel wide in the interface's I-beam colour that
// inverts what lies under it (XOR, switched on for the line and off after
// it), from the layout's caret bottom to its top; at a boundary between
// text directions it is two half carets. A type layer being edited draws
// nothing else: no baselines.
TEST_F(TXTextToolTest, TheCaretIsAnInvertingLineAndATypeLayerDrawsNoBaselines)
{
    click(0, 0);
    type("abc");
    TXTextInput* layer = tool->text();
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->getLayoutMethod(), 0);
    QVRenderState local(*viewer->renderState());
    local.setLocalOnly(true);
    QVRenderParams params(local);
    struct Case {
        const char* name;
        std::u16string text;
        std::uint64_t caret;
        bool split;
    } cases[] = {{"left to right", u"abc", 3, false}, {"at a direction boundary", u"abc\u05d0\u05d1\u05d2", 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        layer->setText(kCMTimeZero, KWString(c.text));
        layer->setCursorPosition(c.caret);
        layer->doLayout(local);
        ASSERT_EQ(layer->isCaretAtRunEdge(), c.split);
        KWVector3<double> A, B, C, D;
        ASSERT_TRUE(layer->getCurrentCursorPositionInLocalSpace(params, A, B, false));
        if (c.split) {
            ASSERT_TRUE(layer->getCurrentCursorPositionInLocalSpace(params, C, D, true));
        }
        tool->forceCursorVisible();
        plexa::test::GLRecorder recorder;
        tool->draw();
        const std::vector<plexa::test::GLRecorder::Primitive> drawn = recorder.primitives();
        ASSERT_EQ(drawn.size(), c.split ? 2u : 1u) << "the caret's lines and nothing else";
        std::vector<std::array<double, 6>> expected{{A.x, c.split ? (A.y + B.y) / 2 : A.y, A.z, B.x, B.y, B.z}};
        if (c.split)
            expected.push_back({C.x, C.y, C.z, D.x, (C.y + D.y) / 2, D.z});
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_EQ(drawn[i].mode, Rasterine::GLenums::kLines);
            ASSERT_EQ(drawn[i].vertices.size(), 2u);
            for (int k = 0; k < 6; ++k)
                EXPECT_NEAR(drawn[i].vertices[k / 3].args.at(k % 3), expected[i][k], 1e-9) << i << " " << k;
        }
        // Each line between the logic op's switch-on and switch-off, in
        // white at width 1.
        std::vector<std::string> order;
        for (const plexa::test::GLRecorder::Call& call : recorder.calls()) {
            if ((call.name == "enable" || call.name == "disable") && call.args.at(0) == Rasterine::GLenums::kColorLogicOp)
                order.push_back(call.name);
            else if (call.name == "logicOp")
                order.push_back(call.args.at(0) == Rasterine::GLenums::kXor ? "xor" : "other op");
            else if (call.name == "begin" || call.name == "end")
                order.push_back(call.name);
        }
        std::vector<std::string> once{"enable", "xor", "begin", "end", "disable"}, want = once;
        if (c.split)
            want.insert(want.end(), once.begin(), once.end());
        EXPECT_EQ(order, want);
        // The view's alpha is kept: only red, green and blue are inverted.
        const std::vector<plexa::test::GLRecorder::Call> masks = recorder.named("colorMask");
        ASSERT_EQ(masks.size(), 1u);
        EXPECT_EQ(masks[0].args, (std::vector<double>{1, 1, 1, 0}));
        EXPECT_EQ(recorder.named("pushAttrib").size(), 1u);
        EXPECT_EQ(recorder.named("popAttrib").size(), 1u);
        const std::vector<plexa::test::GLRecorder::Call> widths = recorder.named("lineWidth");
        ASSERT_FALSE(widths.empty());
        EXPECT_EQ(widths.back().args.at(0), 1.0);
        const std::vector<plexa::test::GLRecorder::Call> colours = recorder.named("color4f");
        ASSERT_FALSE(colours.empty());
        EXPECT_EQ(colours.back().args, (std::vector<double>{1, 1, 1, 1})) << "the I-beam colour";
    }
}

// The selection highlight and a generator's baselines are see-through:
// each blends over the canvas inside a saved group, so that the tool (drawn
// before the canvas's controls) leaves blending off for whatever draws
// next.
TEST_F(TXTextToolTest, TheHighlightAndTheBaselinesBlendAndLeaveBlendingOff)
{
    click(0, 0);
    type("abc def");
    TXTextInput* input = tool->text();
    ASSERT_NE(input, nullptr);
    input->setSelection(1, 5);
    {
        // The highlight's colour is the selection colour with its alpha
        // times the tool's own.
        tool->setAlpha(0.5f);
        plexa::test::GLRecorder recorder;
        tool->draw();
        tool->setAlpha(1.0f);
        EXPECT_GE(plexa::test::expectSeeThroughBlendedAndRestored(recorder), 1u) << "the highlight";
        std::vector<double> colour, quadColour;
        for (const plexa::test::GLRecorder::Call& c : recorder.calls()) {
            if (c.name == "color4f")
                colour = c.args;
            else if (c.name == "begin" && c.args.at(0) == Rasterine::GLenums::kQuads && quadColour.empty())
                quadColour = colour;
        }
        const ui::Color selection = ContextSpecificAdditions::qvTextToolSelectionColor();
        ASSERT_EQ(quadColour.size(), 4u) << "the highlight's quads";
        EXPECT_NEAR(quadColour[0], selection.red, 1e-6);
        EXPECT_NEAR(quadColour[1], selection.green, 1e-6);
        EXPECT_NEAR(quadColour[2], selection.blue, 1e-6);
        EXPECT_NEAR(quadColour[3], selection.alpha * 0.5, 1e-6);
        // The control colour comes back after the highlight.
        const std::vector<plexa::test::GLRecorder::Call> colours = recorder.named("color4f");
        ASSERT_FALSE(colours.empty());
        EXPECT_EQ(colours.back().args, (std::vector<double>{1, 1, 1, 1}));
    }

    QVSceneNode* node = theApp->createSceneNode(TXNumberGenerator::kFactoryID, KWString("Counter"), 0);
    auto* counter = dynamic_cast<TXNumberGenerator*>(node);
    ASSERT_NE(counter, nullptr);
    scene()->addRootNode(counter);
    counter->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(12, 1)), true);
    QVRenderParams params;
    params.setTime(kCMTimeZero);
    counter->prepareForRender(params);
    ASSERT_FALSE(counter->getTextObjects().empty());
    ASSERT_EQ(counter->getLayoutMethod(), 0);
    const TXTextObject& glyph = *counter->getTextObjects().front();
    KWMatrix44Tmpl<double> m;
    counter->getTransformMatrix(&m, QVRenderState(kCMTimeZero));
    const KWVector3<double> at = glyph.getPosition(kCMTimeZero);
    const KWVector3<double> p = (scene()->calcWorldToFilmSpaceMatrixForCamera(camera.get()) * m)
                                    .transform(KWVector3<double>{at.x + 0.5 * glyph.advance, at.y + 20.0, 0.0});
    click(p.x, p.y);
    ASSERT_EQ(tool->textGenerator(), counter);
    plexa::test::GLRecorder recorder;
    tool->draw();
    ASSERT_FALSE(recorder.primitives().empty());
    EXPECT_EQ(recorder.primitives()[0].mode, Rasterine::GLenums::kLines);
    EXPECT_EQ(plexa::test::expectSeeThroughBlendedAndRestored(recorder), recorder.primitives().size())
        << "the guides' white is 0.8 opaque";
    const std::vector<plexa::test::GLRecorder::Call> colours = recorder.named("color4f");
    ASSERT_FALSE(colours.empty());
    for (const plexa::test::GLRecorder::Call& c : colours) {
        ASSERT_EQ(c.args.size(), 4u);
        EXPECT_EQ(c.args[0], 1);
        EXPECT_EQ(c.args[1], 1);
        EXPECT_EQ(c.args[2], 1);
        EXPECT_NEAR(c.args[3], 0.8, 1e-6);
    }
}

// A click on a generated layer moves editing to it, also while a text
// input is being edited and the click hits none of its glyphs.
TEST_F(TXTextToolTest, AClickOnAGeneratorTakesEditingOverFromTheTextInput)
{
    click(0, 200);
    type("words");
    TXTextInput* input = tool->text();
    ASSERT_NE(input, nullptr);
    QVSceneNode* node = theApp->createSceneNode(TXNumberGenerator::kFactoryID, KWString("Counter"), 0);
    auto* counter = dynamic_cast<TXNumberGenerator*>(node);
    ASSERT_NE(counter, nullptr);
    scene()->addRootNode(counter);
    counter->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(12, 1)), true);
    counter->getStartChannel()->setValue(kCMTimeZero, 10.0);
    counter->getEndChannel()->setValue(kCMTimeZero, 20.0);
    const QVRenderState state(kCMTimeZero);
    QVRenderParams params;
    params.setTime(kCMTimeZero);
    counter->prepareForRender(params);
    ASSERT_FALSE(counter->getTextObjects().empty()) << "the counter shows its number";
    const TXTextObject& glyph = *counter->getTextObjects().front();
    KWMatrix44Tmpl<double> m;
    counter->getTransformMatrix(&m, state);
    const KWVector3<double> at = glyph.getPosition(kCMTimeZero);
    const KWVector3<double> p = (scene()->calcWorldToFilmSpaceMatrixForCamera(camera.get()) * m)
                                    .transform(KWVector3<double>{at.x + 0.5 * glyph.advance, at.y + 20.0, 0.0});
    click(p.x, p.y);
    EXPECT_EQ(tool->textGenerator(), counter);
    EXPECT_EQ(tool->text(), nullptr);
    EXPECT_TRUE(counter->isSelected());
    EXPECT_FALSE(input->isSelected());
    // A click beside every layer keeps the generator.
    click(-700, -400);
    EXPECT_EQ(tool->textGenerator(), counter);
}

TEST_F(TXTextToolTest, TheCaretBlinksEveryHalfSecond)
{
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(window.makeFirstResponder(viewer.get()));
    click(0, 0);
    struct Step {
        std::uint32_t at;
        bool shown;
    } steps[] = {{0, true}, {499, true}, {500, false}, {1000, true}};
    for (const Step& s : steps) {
        now = 1000 + s.at;
        EXPECT_EQ(tool->updateCaretPhase(), s.shown) << s.at;
    }
    // Without the keyboard the caret shows steadily: the canvas view is not
    // its window's first responder, or its window is not the key window.
    now = 2600;
    window.makeFirstResponder(nullptr);
    EXPECT_TRUE(tool->updateCaretPhase()) << "the view is not the first responder";
    window.makeFirstResponder(viewer.get());
    ui::Window other{application, ui::Rect(0, 0, 200, 100)};
    other.makeKeyAndOrderFront();
    now = 3200;
    EXPECT_TRUE(tool->updateCaretPhase()) << "the window is not key";
    window.makeKeyAndOrderFront();
    now = 3800;
    EXPECT_FALSE(tool->updateCaretPhase()) << "the canvas has the keyboard again";
    now = 4000;
    tool->setCanvasIsKey(false);
    EXPECT_TRUE(tool->updateCaretPhase());
}

// A click into a scrolling box scrolls the clicked character into view, but
// only when the box is taller than the character: a box lower than one line
// keeps its scroll position.
TEST_F(TXTextToolTest, AClickScrollsTheCharacterIntoViewOnlyWhenTheBoxCanHoldIt)
{
    struct Case {
        double boxHeight;
        bool scrolls;
        double left; // away from the boxes before: a drag there would select their text
    } cases[] = {{200, true, -200}, {12, false, 150}};
    for (const Case& c : cases) {
        drag(c.left, 200, c.left + 300, 200 - c.boxHeight);
        TXTextInput* layer = tool->text();
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(layer->getLayoutMethod(), 1);
        for (int line = 0; line < 12; ++line) {
            type("Line");
            ASSERT_TRUE(tool->doCommandBySelector("insertNewline:"));
        }
        type("End");
        endEvent();
        ASSERT_EQ(layer->getLength(), 63u) << "a box of its own";
        // Ten seconds long: a click finds characters only in an active layer.
        layer->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)));
        layer->setScrollPosition(0.0, true);
        QVRenderState state(kCMTimeZero);
        layer->doLayout(state);
        // On the last glyph, below the box: the caret goes to the last lines.
        const std::shared_ptr<TXTextObject> last = layer->getTextObjects().back();
        const KWRect<double>& b = last->getTypographicBounds();
        KWMatrix44Tmpl<double> m;
        layer->getTransformMatrix(&m, state);
        const double lx = last->linePosition.x + b.x + b.width / 2, ly = last->linePosition.y + b.y + b.height / 2;
        const double w = m(3, 0) * lx + m(3, 1) * ly + m(3, 3);
        const double x = (m(0, 0) * lx + m(0, 1) * ly + m(0, 3)) / w, y = (m(1, 0) * lx + m(1, 1) * ly + m(1, 3)) / w;
        tool->mouseDown(at(ui::EventType::leftMouseDown, x, y));
        tool->mouseUp(at(ui::EventType::leftMouseUp, x, y));
        EXPECT_GE(layer->getSelectionStart(), layer->getLength() - 5) << c.boxHeight;
        if (c.scrolls)
            EXPECT_GT(layer->getScrollPosition(), 0.0) << c.boxHeight;
        else
            EXPECT_EQ(layer->getScrollPosition(), 0.0) << c.boxHeight;
        tool->endWithDocument(document.getDocument());
        loop.runUntilIdle();
        tool->beginWithDocument(document.getDocument());
    }
}

// Editing moves to another layer: the find window's search starts again
// from it, so its results are forgotten.
TEST_F(TXTextToolTest, EditingAnotherLayerRestartsTheFindWindowsSearch)
{
    click(0, 0);
    type("a cat");
    endEvent();
    QVTextSearchDelegate* search = QVTextSearchDelegate::getInstance();
    search->setDocument(document.getDocument());
    search->setString(KWString("cat"));
    search->setActive(true);
    search->goToNextResult();
    EXPECT_FALSE(search->results().empty());
    tool->endWithDocument(document.getDocument());
    loop.runUntilIdle();
    tool->beginWithDocument(document.getDocument());
    click(0, -300);
    EXPECT_TRUE(search->results().empty());
    search->setActive(false);
    search->setDocument(nullptr);
}

// What the tool types is counted per input source and reported to the
// usage log when the tool ends.
TEST_F(TXTextToolTest, TypedTextIsCountedAndReportedWhenTheToolEnds)
{
    QVMsgTracerEnableSentry on(true);
    std::vector<std::string> reported;
    QVMsgTracerSetMessageObserver([&](const QVMsgTracerMessage& m) {
        if (m.value("domain").value_or("") == "org.plexa.Plexa.text.language")
            reported.push_back(m.value("signature").value_or("") + " " + m.value("signature2").value_or("") + " " +
                               m.value("value").value_or(""));
    });
    click(0, 0);
    type("abc");
    tool->endWithDocument(document.getDocument());
    loop.runUntilIdle();
    QVMsgTracerSetMessageObserver(nullptr);
    EXPECT_EQ(reported, std::vector<std::string>{TXMsgTracerLogger::currentInputSource() + " TXTextTool 3"});
    tool->beginWithDocument(document.getDocument());
    EXPECT_TRUE(tool->logger().counts().empty()) << "beginning again clears the counts";
}

// A paste reports the language of the pasted text: one record of its
// language, the tool named with "Paste", and the text's length.
TEST_F(TXTextToolTest, APasteReportsTheLanguageOfWhatItPastes)
{
    click(0, 0);
    TXTextInput* layer = tool->text();
    ASSERT_NE(layer, nullptr);
    const std::u16string french = u"Nous sommes allés au marché ce matin pour acheter du pain frais et du fromage.";
    ASSERT_EQ(french.size(), 78u);
    layer->setText(kCMTimeZero, KWString(french));
    layer->setSelection(0, static_cast<std::uint32_t>(french.size()));
    rt::Pasteboard copied("plexa-test-paste-language-source");
    ASSERT_TRUE(tool->copy(copied));
    const std::optional<std::string> rtf = copied.dataForType(rt::Pasteboard::kTypeRTF);
    ASSERT_TRUE(rtf.has_value());
    // Styled text from another application.
    rt::Pasteboard board("plexa-test-paste-language");
    board.declareTypes({rt::Pasteboard::kTypeRTF});
    board.setData(*rtf, rt::Pasteboard::kTypeRTF);
    QVMsgTracerEnableSentry on(true);
    std::vector<std::string> reported;
    QVMsgTracerSetMessageObserver([&](const QVMsgTracerMessage& m) {
        if (m.value("domain").value_or("") == "org.plexa.Plexa.text.language")
            reported.push_back(m.value("signature").value_or("") + " " + m.value("signature2").value_or("") + " " +
                               m.value("value").value_or(""));
    });
    layer->setSelection(static_cast<std::uint32_t>(french.size()), static_cast<std::uint32_t>(french.size()));
    const bool pasted = tool->paste(board);
    QVMsgTracerSetMessageObserver(nullptr);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(string(), french + french);
    EXPECT_EQ(reported, std::vector<std::string>{"fr TXTextToolPaste 78"});
}

// The change each editing command announces (the range it replaces, before
// the change), and in vertical text the arrows that follow the lines.
TEST_F(TXTextToolTest, EditingCommandsAnnounceTheRangeTheyChange)
{
    click(0, 0);
    TXTextInput* layer = tool->text();
    ASSERT_NE(layer, nullptr);
    using Info = TXTextViewModificationInfo;
    struct Case {
        const char* selector;
        std::uint32_t from, to; // the selection before
        int action;
        std::uint32_t offset, length;
        std::u16string string, after;
    };
    const Case cases[] = {
        {"deleteBackward:", 0, 0, Info::deleted, 0, 0, u"", u"hello"},
        {"deleteBackward:", 3, 3, Info::deleted, 2, 1, u"", u"helo"},
        {"deleteBackward:", 1, 4, Info::deleted, 1, 3, u"", u"ho"},
        {"deleteForward:", 5, 5, Info::deleted, 0, 0, u"", u"hello"},
        {"deleteForward:", 2, 2, Info::deleted, 2, 1, u"", u"helo"},
        {"deleteForward:", 1, 3, Info::deleted, 1, 2, u"", u"hlo"},
        {"insertNewline:", 1, 3, Info::inserted, 1, 2, u"\n", u"h\nlo"},
        {"insertTab:", 2, 2, Info::inserted, 2, 0, u"\t", u"he\tllo"},
    };
    for (const Case& c : cases) {
        layer->setString(KWString("hello"), false);
        layer->setSelection(c.from, c.to);
        ASSERT_TRUE(tool->doCommandBySelector(c.selector)) << c.selector;
        const Info& info = *TXTextTool::lastModification();
        EXPECT_EQ(info.action, c.action) << c.selector << " " << c.from << "-" << c.to;
        EXPECT_EQ(info.offset, c.offset) << c.selector << " " << c.from << "-" << c.to;
        EXPECT_EQ(info.length, c.length) << c.selector << " " << c.from << "-" << c.to;
        EXPECT_EQ(info.string.utf16(), c.string) << c.selector << " " << c.from << "-" << c.to;
        EXPECT_EQ(string(), c.after) << c.selector << " " << c.from << "-" << c.to;
    }

    // Vertical text: left, right, up and down move as down, up, left and right.
    layer->setString(KWString("ab\ncd\nef"), false);
    layer->getDirectionChannel().setValue(kCMTimeZero, 1);
    ASSERT_TRUE(layer->isVerticalLayout());
    layer->doLayout(QVRenderState(kCMTimeZero));
    struct Arrow {
        const char* selector;
        void (TXTextInput::*same)();
    };
    const Arrow arrows[] = {
        {"moveLeft:", &TXTextInput::moveDown},
        {"moveRight:", &TXTextInput::moveUp},
        {"moveUp:", &TXTextInput::moveLeft},
        {"moveDown:", &TXTextInput::moveRight},
        {"moveLeftAndModifySelection:", &TXTextInput::moveDownAndModifySelection},
        {"moveUpAndModifySelection:", &TXTextInput::moveLeftAndModifySelection},
    };
    for (const Arrow& a : arrows) {
        layer->setSelection(4, 4);
        (layer->*a.same)();
        const TXSelectionRange expected = layer->getSelectionRange();
        layer->setSelection(4, 4);
        ASSERT_TRUE(tool->doCommandBySelector(a.selector)) << a.selector;
        EXPECT_EQ(layer->getSelectionRange().anchor, expected.anchor) << a.selector;
        EXPECT_EQ(layer->getSelectionRange().moving, expected.moving) << a.selector;
    }
}

// The companion controls by layout method: the search highlight always,
// the path control on a path, the box and the rulers on paragraph and
// scroll layers (the box alone on a crawl), and the scroll bars unless the
// text scales to its margins along the scrolling axis.
TEST_F(TXTextToolTest, TheCompanionControlsFollowTheLayoutMethod)
{
    click(0, 0);
    type("abc");
    TXTextInput* layer = tool->text();
    ASSERT_NE(layer, nullptr);
    auto* scaling = dynamic_cast<QVChannel*>(layer->getObjectFolder().getChildWithID(TXTextLayout::kScaleToMarginsID));
    ASSERT_NE(scaling, nullptr);
    struct Case {
        int method;
        int scaleToMargins; // 1 left and right, 2 top and bottom, 3 both
        std::string expected;
    };
    const Case cases[] = {
        {0, 0, "search"},
        {2, 0, "search path"},
        {1, 0, "search box rulers bars"},
        {3, 0, "search box rulers bars"},
        {4, 0, "search box bars"},
        {1, 3, "search box rulers"},
        {3, 2, "search box rulers"},
        {3, 1, "search box rulers bars"},
        {4, 1, "search box"},
        {4, 2, "search box bars"},
    };
    for (const Case& c : cases) {
        layer->setLayoutMethod(c.method);
        scaling->setValue(kCMTimeZero, c.scaleToMargins);
        std::vector<HKOnScreenControl*> controls;
        ASSERT_TRUE(tool->updateOnScreenControls(controls));
        std::string made;
        for (HKOnScreenControl* control : controls) {
            const char* kind = dynamic_cast<TXSearchOverlay*>(control)        ? "search"
                               : dynamic_cast<TXTextPathOSC*>(control)        ? "path"
                               : dynamic_cast<TXParagraphOSC*>(control)       ? "box"
                               : dynamic_cast<TXRulersOverlay*>(control)      ? "rulers"
                               : dynamic_cast<TXScrollBarsOverlay*>(control)  ? "bars"
                                                                              : "other";
            made += (made.empty() ? "" : " ") + std::string(kind);
        }
        EXPECT_EQ(made, c.expected) << "layout method " << c.method << ", scaling " << c.scaleToMargins;
    }
    scaling->setValue(kCMTimeZero, 0);
    layer->setLayoutMethod(0);
    viewer->updateOnScreenControls();
}

// Keys: a generated layer takes every key but Escape and types nothing;
// Escape leaves for the edit tool. While the text-path control has points
// selected, keys (but Escape) go on to the canvas.
TEST_F(TXTextToolTest, AGeneratorSwallowsKeysAndSelectedPathPointsPassThemOn)
{
    QVSceneNode* node = theApp->createSceneNode(TXNumberGenerator::kFactoryID, KWString("Counter"), 0);
    auto* counter = dynamic_cast<TXNumberGenerator*>(node);
    ASSERT_NE(counter, nullptr);
    scene()->addRootNode(counter);
    scene()->selectObject(counter, false, false);
    viewer->setCurrentTool(tool, false);
    tool->setText(counter);
    ASSERT_EQ(tool->textGenerator(), counter);
    const KWString before = counter->getString();
    EXPECT_TRUE(tool->keyDownOSC(key('a')));
    EXPECT_EQ(counter->getString(), before);
    EXPECT_TRUE(tool->keyDownOSC(key(ui::kEscapeCharacter)));
    ASSERT_NE(viewer->currentTool(), nullptr);
    EXPECT_EQ(viewer->currentTool()->getClassID(), TXTextTool::kEditToolClassID);

    // A path layer with a path point selected.
    viewer->setCurrentTool(tool, false);
    click(0, 200);
    type("path");
    TXTextInput* layer = tool->text();
    ASSERT_NE(layer, nullptr);
    layer->setLayoutMethod(2);
    std::vector<HKOnScreenControl*> controls;
    tool->updateOnScreenControls(controls);
    TXTextPathOSC* path = nullptr;
    for (HKOnScreenControl* control : controls)
        if (auto* p = dynamic_cast<TXTextPathOSC*>(control))
            path = p;
    ASSERT_NE(path, nullptr);
    path->setSelection({TXTextPathOSC::Item{1, 0}});
    ASSERT_TRUE(tool->textPathSelected());
    EXPECT_FALSE(tool->keyDownOSC(key('x')));
    EXPECT_EQ(string(), u"path");
    tool->clearTextPathSelection();
    EXPECT_FALSE(tool->textPathSelected());
    EXPECT_TRUE(tool->keyDownOSC(key('x')));
    EXPECT_EQ(string(), u"pathx");
}

TEST_F(TXTextToolTest, CopyAndPasteWithinTheProcess)
{
    click(0, 0);
    type("hello");
    tool->text()->setSelection(1, 4);
    rt::Pasteboard& board = rt::Pasteboard::general();
    ASSERT_TRUE(tool->copy(board));
    EXPECT_TRUE(board.hasType(rt::Pasteboard::kTypeRTF));
    tool->text()->setSelection(5, 5);
    ASSERT_TRUE(tool->paste(board));
    EXPECT_EQ(string(), u"helloell");
    tool->text()->setSelection(0, 1);
    ASSERT_TRUE(tool->cut(board));
    EXPECT_EQ(string(), u"elloell");
    board.declareTypes({rt::Pasteboard::kTypeString});
    board.setString("XY", rt::Pasteboard::kTypeString);
    tool->text()->setSelection(0, 0);
    ASSERT_TRUE(tool->pasteAsPlainText(board));
    EXPECT_EQ(string(), u"XYelloell");
    EXPECT_TRUE(tool->validateCommand("paste:"));
    board.declareTypes({"QVPasteListType", rt::Pasteboard::kTypeString});
    EXPECT_FALSE(tool->validateCommand("paste:"));
    EXPECT_FALSE(tool->paste(board));
}

TEST_F(TXTextToolTest, TheObjectsACopiedLayerRefersToArePastedWithIt)
{
    auto* shape = dynamic_cast<QVRotoshape*>(
        _app.createSceneNode(elementtest::classOf("QVRotoshape_Factory"), KWString("Square"), 0));
    ASSERT_NE(shape, nullptr);
    scene()->addRootNode(shape);
    for (std::size_t i = 0; i < 4; ++i)
        shape->addVertex(i, i < 2 ? 0.0 : 200.0, i == 0 || i == 3 ? 0.0 : 200.0);
    shape->closeCurve();
    click(0, 0);
    type("along");
    TXTextInput* source = tool->text();
    source->setLayoutMethod(2);
    source->setPathShape(5);
    auto* ref = dynamic_cast<QVChanObjectRefWithPicker*>(
        source->getObjectFolder().getDescendant(TXTextLayout::kShapeRefID));
    ASSERT_NE(ref, nullptr);
    ref->setNode(shape);
    scene()->recalcDependencies();
    std::set<std::uint32_t> referenced;
    scene()->getReferencedNodes(source->getInstanceID(), &referenced);
    ASSERT_EQ(referenced.count(shape->getInstanceID()), 1u) << "the layer depends on the shape";
    source->setSelection(0, 5);
    rt::Pasteboard& board = rt::Pasteboard::general();
    ASSERT_TRUE(tool->copy(board));
    {
        std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(board);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->size(), 1u) << "the text";
        EXPECT_EQ(list->linkedEntries().size(), 1u) << "the shape it refers to";
    }
    const auto shapes = [&] {
        std::size_t n = 0;
        for (auto it = scene()->begin_t<QVRotoshape>(); it != scene()->end_t<QVRotoshape>(); ++it)
            ++n;
        return n;
    };
    ASSERT_EQ(shapes(), 1u);
    // The shape goes before the paste: the paste brings a copy of it back
    // (while it is in the scene, the paste uses it as it is).
    scene()->deleteNodes({shape->getInstanceID()}, 0, KWString("Delete"), 0, false);
    ASSERT_EQ(shapes(), 0u);
    tool->endWithDocument(document.getDocument());
    tool->beginWithDocument(document.getDocument());
    click(-300, -200);
    endEvent();
    ASSERT_NE(tool->text(), source);
    const std::size_t steps = undo().undoCount();
    ASSERT_TRUE(tool->paste(board));
    endEvent();
    EXPECT_EQ(tool->text()->getString().utf16(), u"along");
    // The shape came along: a copy of it is in the scene.
    EXPECT_EQ(shapes(), 1u);
    // The text and the objects it brought are one "Undo Typing" step.
    EXPECT_EQ(undo().undoCount(), steps + 1);
    undo().undo();
    EXPECT_EQ(tool->text()->getString().utf16(), u"");
    EXPECT_EQ(shapes(), 0u);
}

TEST_F(TXTextToolTest, ACopiedLayerPastesWithItsStylesKerningAndTabs)
{
    TXTextInput* source = typeStyledHello();
    rt::Pasteboard& board = rt::Pasteboard::general();
    ASSERT_TRUE(tool->copy(board));
    EXPECT_TRUE(board.hasType(TXPasteEntryType));

    tool->endWithDocument(document.getDocument());
    tool->beginWithDocument(document.getDocument());
    click(-300, -200);
    TXTextInput* target = tool->text();
    ASSERT_NE(target, nullptr);
    ASSERT_NE(target, source);
    ASSERT_TRUE(tool->paste(board));
    EXPECT_EQ(target->getString().utf16(), u"hello");
    EXPECT_EQ(target->getKerningAtCharOffset(1), 3.5);
    EXPECT_EQ(target->getStyleAtCharOffset(2)->getSize(kCMTimeZero), 72.0f);
    ASSERT_EQ(target->getParagraphStyles().front()->getTabs().size(), 1u);
    EXPECT_EQ(target->getParagraphStyles().front()->getTabs()[0]->getTypeAsIndex(), 2);
    EXPECT_EQ(target->getSelectionStart(), 5u);

    // RTF out and back through the reader keeps the text.
    rt::Pasteboard other("plexa-test-rtf");
    source->setSelection(0, 5);
    tool->setText(source);
    ASSERT_TRUE(tool->copy(other));
    const std::optional<std::string> rtf = other.dataForType(rt::Pasteboard::kTypeRTF);
    ASSERT_TRUE(rtf.has_value());
    board.declareTypes({rt::Pasteboard::kTypeRTF});
    board.setData(*rtf, rt::Pasteboard::kTypeRTF);
    tool->setText(target);
    target->setSelection(0, 0);
    ASSERT_TRUE(tool->paste(board));
    EXPECT_EQ(target->getString().utf16(), u"hellohello");
}

// Pasted from RTF alone (as another program would give it), the text
// keeps its styles, kerning and tabs; into a paragraph that has text, the
// first paragraph keeps its own alignment and tabs.
TEST_F(TXTextToolTest, PastedRTFKeepsItsStylesKerningAndTabs)
{
    TXTextInput* source = typeStyledHello();
    rt::Pasteboard copied("plexa-test-rtf-source");
    ASSERT_TRUE(tool->copy(copied));
    const std::optional<std::string> rtf = copied.dataForType(rt::Pasteboard::kTypeRTF);
    ASSERT_TRUE(rtf.has_value());

    // A paste into a layer just made is a step of its own; one after
    // typing joins the typing's step.
    struct Case {
        const char* before;
        std::u16string after;
        std::uint32_t at;
        std::size_t tabs;
        std::size_t newSteps;
    } cases[] = {{"", u"hello", 0, 1, 1}, {"ab", u"ahellob", 1, 0, 0}};
    double y = -200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        tool->endWithDocument(document.getDocument());
        tool->beginWithDocument(document.getDocument());
        click(-300, y);
        endEvent();
        y += 100;
        TXTextInput* target = tool->text();
        ASSERT_NE(target, nullptr);
        ASSERT_NE(target, source);
        if (*c.before)
            type(c.before);
        target->setSelection(c.at, c.at);
        endEvent();
        const std::size_t steps = undo().undoCount();
        rt::Pasteboard board("plexa-test-rtf-target");
        board.declareTypes({rt::Pasteboard::kTypeRTF});
        board.setData(*rtf, rt::Pasteboard::kTypeRTF);
        ASSERT_TRUE(tool->paste(board));
        endEvent();
        EXPECT_EQ(target->getString().utf16(), c.after);
        EXPECT_EQ(target->getKerningAtCharOffset(c.at + 1), 3.5);
        EXPECT_EQ(target->getKerningAtCharOffset(c.at), 0.0);
        EXPECT_EQ(target->getStyleAtCharOffset(c.at + 2)->getSize(kCMTimeZero), 72.0f);
        ASSERT_EQ(target->getParagraphStyles().front()->getTabs().size(), c.tabs);
        if (c.tabs) {
            EXPECT_EQ(target->getParagraphStyles().front()->getTabs()[0]->getTypeAsIndex(), 2);
            EXPECT_NEAR(target->getParagraphStyles().front()->getTabs()[0]->getPosition(), 150.0, 1e-6);
        }
        EXPECT_EQ(target->getSelectionStart(), c.at + 5);
        EXPECT_EQ(undo().undoCount(), steps + c.newSteps);
        undo().undo();
        EXPECT_EQ(target->getString().utf16(), u"") << "the paste goes with the typing before it";
    }
}

// The canvas's Edit menu commands reach the text being edited: Paste puts
// the pasteboard's text at the caret, Select All and Cut take all of it,
// and Delete with nothing selected removes nothing (and no layer). With no
// text being edited the tool leaves the commands to the document.
TEST_F(TXTextToolTest, TheCanvasEditMenuCommandsGoToTheEditedText)
{
    viewer->setCurrentTool(tool, false);
    ASSERT_EQ(viewer->currentTool(), tool.get());
    EXPECT_FALSE(tool->takesEditCommand("paste:"));
    click(0, 0);
    type("ab");
    TXTextInput* layer = tool->text();
    ASSERT_NE(layer, nullptr);
    rt::Pasteboard& board = rt::Pasteboard::general();
    board.declareTypes({rt::Pasteboard::kTypeString});
    board.setString("XY", rt::Pasteboard::kTypeString);
    layer->setSelection(1, 1);
    viewer->paste(nullptr);
    EXPECT_EQ(layer->getString().utf16(), u"aXYb");
    viewer->deleteSelection(nullptr);
    EXPECT_EQ(layer->getString().utf16(), u"aXYb");
    EXPECT_EQ(tool->text(), layer);
    viewer->selectAll(nullptr);
    EXPECT_EQ(layer->getSelectionStart(), 0u);
    EXPECT_EQ(layer->getSelectionEnd(), 4u);
    viewer->cut(nullptr);
    EXPECT_EQ(layer->getString().utf16(), u"");
    EXPECT_TRUE(board.hasType(rt::Pasteboard::kTypeRTF));
    EXPECT_FALSE(tool->takesEditCommand("frameAll:"));
    EXPECT_TRUE(tool->takesEditCommand("paste:"));
}

// While the tool edits a text it decides the canvas's Edit items itself,
// disabled ones included: Cut, Copy and Delete with nothing selected in the
// text stay off although the document behind the canvas would take them (and
// cut or delete the whole layer). With no text being edited the document
// decides.
TEST_F(TXTextToolTest, TheEditedTextDecidesTheCanvasEditItemsBeforeTheDocument)
{
    ui::Responder document;
    for (const char* command : {"cut:", "copy:", "delete:", "paste:"})
        document.addCommand(command, [](void*) {}, [](ui::MenuItem*) { return true; });
    viewer->setCurrentTool(tool, false);
    // The document stands right behind the canvas while an item is asked.
    const auto enabled = [&](const char* command) {
        ui::Responder* before = viewer->nextResponder();
        viewer->setNextResponder(&document);
        ui::MenuItem item("item", command);
        const bool on = viewer->validateMenuItem(command, &item);
        viewer->setNextResponder(before);
        return on;
    };
    for (const char* command : {"cut:", "copy:", "delete:"}) {
        EXPECT_TRUE(enabled(command)) << command << ": no text edited, the document decides";
    }
    click(0, 0);
    type("ab");
    TXTextInput* layer = tool->text();
    ASSERT_NE(layer, nullptr);
    layer->setSelection(1, 1);
    for (const char* command : {"cut:", "copy:", "delete:"}) {
        EXPECT_FALSE(enabled(command)) << command << " with the caret alone in the text";
    }
    rt::Pasteboard& board = rt::Pasteboard::general();
    board.declareTypes({rt::Pasteboard::kTypeString});
    board.setString("XY", rt::Pasteboard::kTypeString);
    EXPECT_TRUE(enabled("paste:"));
    layer->setSelection(0, 1);
    for (const char* command : {"cut:", "copy:", "delete:"}) {
        EXPECT_TRUE(enabled(command)) << command << " with a character selected";
    }
}

TEST_F(TXTextToolTest, EndingWithAnEmptyTypeLayerDeletesIt)
{
    click(20, 20);
    endEvent();  // the click and the end of editing are two user events
    const std::uint32_t id = tool->textID();
    ASSERT_NE(scene()->getNode(id), nullptr);
    tool->endWithDocument(document.getDocument());
    EXPECT_NE(scene()->getNode(id), nullptr);  // not before the next pass
    loop.runUntilIdle();
    EXPECT_EQ(scene()->getNode(id), nullptr);
    endEvent();
    EXPECT_EQ(undo().undoActionName(), QVLocalizedString(KWString("Undo Delete Scene Object")).toUTF8());
    // One undo brings it back (and leaves the click's "Add Text").
    ASSERT_EQ(undo().undoCount(), 2u);
    undo().undo();
    loop.runUntilIdle();
    EXPECT_NE(scene()->getNode(id), nullptr);
    EXPECT_EQ(undo().undoCount(), 1u);

    // A layer with text stays, all of it selected.
    tool->beginWithDocument(document.getDocument());
    click(-200, 0);
    type("kept");
    TXTextInput* kept = tool->text();
    tool->endWithDocument(document.getDocument());
    loop.runUntilIdle();
    ASSERT_NE(scene()->getNode(kept->getObjectID()), nullptr);
    EXPECT_EQ(kept->getSelectionEnd() - kept->getSelectionStart(), 4u);
}

} // namespace txtexttool_test
