// The text info delegate: appearance switches over mixed styles, colour
// and size over a selection, bold and italic through the font's family
// (and their undo and redo), 3D, and the kerning undo bracket.

#include "TextLayerFixture.h"

#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextInfoDelegate.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextInput_Factory.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentImportHooks.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Fonts/QVFontFace.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWColor.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <reelbase/HostBridgeFake.h>
#include <reelbase/RBHostObject.h>
#include <reelbase/RBMediaRefChannel.h>
#include <reelbase/RBNotificationCenter.h>
#include <reelbase/RBObservableFolder.h>
#include <runtime/NotificationCenter.h>
#include <runtime/UndoManager.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace txtextinfodelegate_test {

// Drives text edits through a layer's info delegate and reads the outcome from the styles, runs
// and paragraphs. The delegate acts on the layer in its currentNode and on that layer's selection,
// so tests set both before calling it. Undoable edits sit between a willChange and a didChange
// call, and closing the event group then completes the step in the window's undo manager. A second
// fixture places the scene inside a faked host, where the same brackets reach the host's effect
// object instead and its recorded calls are compared in order. The last test asks for the selected
// editable text behind a faked timeline item.
class TXTextInfoDelegateTest : public txtest::TextLayerFixture {
protected:
    TXTextInfoDelegateTest()
    {
        _app.noUI = true;
        _app.setCurrentDoc(window.getDocument());
        layer = TXTextInput::create(KWString("Text"), 0);
        window.getDocument()->getScene()->addRootNode(layer);
        // Adding the layer may leave steps behind; the tests start from an empty history.
        undo().removeAllActions();
        delegate = layer->getTextInfoDelegate();
        // The delegate works on whatever node is set here, so a test that switches to another
        // layer has to fetch that layer's delegate and set the node again.
        delegate->currentNode = layer;
    }
    ~TXTextInfoDelegateTest() override
    {
        // The history is emptied while the window, its document and the layer still exist; members
        // are destroyed after this body.
        undo().removeAllActions();
        _app.setCurrentDoc(nullptr);
    }

    rt::UndoManager& undo() { return *window.undoManager(); }
    // Gives the face switch of each style over the whole text, in text order. The length of the
    // result therefore also tells how many styles the text is split into.
    std::vector<bool> faces()
    {
        std::vector<std::shared_ptr<TXTextStyle>> styles;
        layer->getStylesInRange(styles, KWRange{0, static_cast<std::uint32_t>(layer->getString().size())});
        std::vector<bool> out;
        for (const auto& style : styles)
            out.push_back(style->getAttributeFolder(TXTextStyle::kFace)->isEnabled(false, true));
        return out;
    }

    QVObjCDocument window;
    TXTextInput* layer = nullptr;
    QVTextInfoDelegate* delegate = nullptr;
};

TEST_F(TXTextInfoDelegateTest, MixedSwitchesAllTurnOnAndUniformOnesToggle)
{
    layer->setText(kCMTimeZero, KWString("aaabbbccc"));
    ASSERT_EQ(faces(), (std::vector<bool>{true}));
    // Selections run from a start offset to an end offset that is not included: 3 to 6 covers
    // "bbb".
    layer->setSelection(3, 6);
    delegate->toggleTextFace();
    ASSERT_EQ(faces(), (std::vector<bool>{true, false, true})) << "the middle run split off and turned off";

    layer->setSelection(0, 9);
    bool face = false, outline = false, glow = false, shadow = false;
    delegate->textAppearanceForCurrent(face, outline, glow, shadow);
    EXPECT_TRUE(face) << "any style with the face on shows it on";
    // A mixed selection is not inverted: on, off, on becomes all on, not off, on, off. Only from a
    // uniform state does the next toggle switch everything off.
    delegate->toggleTextFace();
    EXPECT_EQ(faces(), (std::vector<bool>{true, true, true}));
    delegate->toggleTextFace();
    EXPECT_EQ(faces(), (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(delegate->canApplyColor()) << "no face, no colour";
}

// The alignment switches show the left, centred and right alignments of
// the selected paragraphs (justified ones set none); setting one changes
// only the selected paragraphs.
TEST_F(TXTextInfoDelegateTest, AlignmentShowsAndSetsTheSelectedParagraphs)
{
    // The line breaks sit at offsets 2 and 5, so the paragraphs cover 0-3, 3-6 and 6-8.
    layer->setText(kCMTimeZero, KWString("ab\ncd\nef"));
    ASSERT_EQ(layer->getParagraphStyles().size(), 3u);
    const int aligned[] = {0, 3, 2}; // left, justified, right
    for (std::size_t i = 0; i < 3; ++i) {
        layer->getParagraphStyles()[i]->setAlignment(aligned[i]);
    }
    // The expected switches for a selection. 0-4 touches the left and the justified paragraph and
    // shows left alone; 0-8 touches all three and shows left and right together.
    struct Case {
        std::uint32_t from, to;
        bool left, centre, right;
    };
    for (const Case& c : {Case{0, 4, true, false, false}, Case{3, 4, false, false, false}, Case{0, 8, true, false, true},
                          Case{6, 7, false, false, true}}) {
        layer->setSelection(c.from, c.to);
        bool left = false, centre = false, right = false;
        delegate->textAlignmentForCurrent(left, centre, right);
        EXPECT_EQ(left, c.left) << c.from << "-" << c.to;
        EXPECT_EQ(centre, c.centre) << c.from << "-" << c.to;
        EXPECT_EQ(right, c.right) << c.from << "-" << c.to;
    }
    // One selected character is enough to align its whole paragraph.
    layer->setSelection(3, 4);
    delegate->setTextAlignmentForCurrent(1.0);
    // The neighbours keep 0 and 2, while the justified paragraph goes from 3 to 1, the value for
    // centred.
    EXPECT_EQ(layer->getParagraphStyles()[0]->getAlignment(), 0);
    EXPECT_EQ(layer->getParagraphStyles()[1]->getAlignment(), 1);
    EXPECT_EQ(layer->getParagraphStyles()[2]->getAlignment(), 2);
    bool left = false, centre = false, right = false;
    delegate->textAlignmentForCurrent(left, centre, right);
    EXPECT_TRUE(centre);
    EXPECT_FALSE(left || right);
}

TEST_F(TXTextInfoDelegateTest, SizeAndColourChangeOnlyTheSelection)
{
    layer->setText(kCMTimeZero, KWString("Hello World"));
    // Taken before any change, to compare with the unselected word later.
    const double before = delegate->fontSizeForCurrent(kCMTimeZero);
    // 0-5 is "Hello" and 6-11 is "World"; the space at 5 belongs to neither selection.
    layer->setSelection(0, 5);
    delegate->setFontSizeForCurrent(kCMTimeZero, 40.0);
    delegate->textSetColorForCurrent(kCMTimeZero, KWColor(1.0f, 0.0f, 0.0f, KWColor::WHITE().getColorSpace()));
    EXPECT_DOUBLE_EQ(delegate->fontSizeForCurrent(kCMTimeZero), 40.0);
    KWColor red;
    delegate->textGetColorForCurrent(kCMTimeZero, red);
    EXPECT_NEAR(red.getRed(), 1.0, 1e-6);
    EXPECT_NEAR(red.getGreen(), 0.0, 1e-6);

    layer->setSelection(6, 11);
    EXPECT_DOUBLE_EQ(delegate->fontSizeForCurrent(kCMTimeZero), before);
    KWColor other;
    delegate->textGetColorForCurrent(kCMTimeZero, other);
    // Red has no green and white has it in full, so the green part tells the two faces apart.
    EXPECT_GT(other.getGreen(), 0.5) << "the rest keeps its white face";
}

TEST_F(TXTextInfoDelegateTest, BoldTogglesThroughTheFamilyAndMixedSelectionsAllGainIt)
{
    layer->setText(kCMTimeZero, KWString("Regular Bold"));
    // The text still has one style here, so this puts both words in the regular face.
    layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
    // The toggles below look for a bold relative of the current font, so both faces must be
    // available with the traits expected of them.
    ASSERT_EQ(TXTextInfoDelegate::traitsOfFont(KWString("DejaVuSans")), 0);
    ASSERT_EQ(TXTextInfoDelegate::traitsOfFont(KWString("DejaVuSans-Bold")), TXTextInfoDelegate::kBold);

    layer->setSelection(8, 12);
    EXPECT_FALSE(delegate->isBoldText());
    EXPECT_TRUE(delegate->canBoldText());
    delegate->toggleBoldfaceForCurrent();
    EXPECT_TRUE(delegate->isBoldText());
    EXPECT_TRUE(delegate->canUnBoldText());

    // One bold run and one regular: both become bold, then both regular.
    layer->setSelection(0, 12);
    // The selection holds a regular and a bold run. Turning bold on for both must not take it from
    // the word that already has it.
    delegate->toggleBoldfaceForCurrent();
    // Looks at "Regular" alone, the word that was not bold before the toggle.
    layer->setSelection(0, 7);
    EXPECT_TRUE(delegate->isBoldText());
    layer->setSelection(0, 12);
    // Now the whole selection is bold, so the same call takes it away.
    delegate->toggleBoldfaceForCurrent();
    EXPECT_FALSE(delegate->isBoldText());
}

// The 3D switch through the text info delegate is one undo step that undo
// takes back to flat text and redo makes 3D again.
TEST_F(TXTextInfoDelegateTest, UndoingThe3DSwitchMakesTheTextFlatAgain)
{
    // Replaces the fixture's layer with a new one; the delegate is fetched again to match, and the
    // history is cleared after all the preparation so that the switch is the one step counted.
    layer = TXTextInput::create(KWString("Text"), 0);
    window.getDocument()->getScene()->addRootNode(layer);
    layer->setText(kCMTimeZero, KWString("Flat"));
    delegate = layer->getTextInfoDelegate();
    delegate->currentNode = layer;
    undo().removeAllActions();
    ASSERT_FALSE(layer->is3D());
    const KWString title("Text 3D");
    // The edit must lie between the two calls, and both get the same title.
    delegate->willChangeChannel(title);
    delegate->toggle3dText();
    delegate->didChangeChannel(title, 0);
    // Closes the event's undo group by hand, so that the count and the undo below meet a finished
    // step.
    undo().closeEventGroup();
    ASSERT_TRUE(layer->is3D());
    ASSERT_EQ(undo().undoCount(), 1u) << "one step";
    // What follows the switch beside the extrusion folder: the scene's count
    // of 3D text, and the inspector's flags (face folder hidden, the glow's
    // colour source hidden) while 3D.
    QVScene* scene = window.getDocument()->getScene();
    // The same style object is checked after each undo and redo, so these have to change it in
    // place; a replacement would leave this pointer on a style the layer no longer uses.
    const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    // Compares everything that must move together with the switch; the text passed in names the
    // stage that failed.
    auto expect3D = [&](bool on, const char* when) {
        EXPECT_EQ(layer->is3D(), on) << when;
        EXPECT_EQ(scene->num3DTextObjects(), on ? 1 : 0) << when;
        EXPECT_EQ(style->getFaceFolder()->testFlag(2), on) << when;
        EXPECT_EQ(style->getGlowColorSource()->testFlag(0x400000), on) << when;
    };
    expect3D(true, "switched");
    undo().undo();
    expect3D(false, "undo");
    undo().redo();
    expect3D(true, "redo");
    // A second undo shows that the redo left a step that can be taken back again.
    undo().undo();
    expect3D(false, "undo after the redo");
}

// Turning 3D takes the glow's and the drop shadow's colour from the
// material (their colour sources go to 0 and are locked); undoing the
// switch, over three runs of their own, makes every style flat again and
// gives each its sources back as they were on the flat text; redo makes
// them all 3D again. The scene counts the layer once.
TEST_F(TXTextInfoDelegateTest, UndoingThe3DSwitchGivesEveryStylesGlowAndShadowTheirColourSourcesBack)
{
    layer->setText(kCMTimeZero, KWString("aaabbbccc"));
    // Switching the face off in the middle serves just to split the text into three styles, 0-3,
    // 3-6 and 6-9.
    layer->setSelection(3, 6);
    delegate->toggleTextFace();
    // Copies the list and shares ownership of the styles, so the checks follow these three objects
    // through undo and redo.
    const std::vector<std::shared_ptr<TXTextStyle>> styles = layer->getStyleList();
    ASSERT_EQ(styles.size(), 3u) << "three runs of their own";
    for (const auto& style : styles)
        for (QVChannelEnum* source : {style->getGlowColorSource(), style->getDropShadowColorSource()}) {
            ASSERT_NE(source, nullptr);
            // The switch to 3D sets the sources to 0. Starting from 1 makes a restored value
            // distinguishable from one that was merely left behind.
            source->setValue(kCMTimeZero, 1.0);
            ASSERT_EQ(source->getValueAsInt(kCMTimeZero), 1);
        }
    // Cleared after the sources are set, so that one undo goes back to the flat text with its
    // sources at 1.
    undo().removeAllActions();
    layer->setSelection(0, 9);
    const KWString title("Text 3D");
    delegate->willChangeChannel(title);
    delegate->toggle3dText();
    delegate->didChangeChannel(title, 0);
    undo().closeEventGroup();
    ASSERT_EQ(undo().undoCount(), 1u);
    QVScene* scene = window.getDocument()->getScene();
    // The expectations for all three styles: in 3D the sources read 0 and are disabled, on flat
    // text they read 1 and are enabled.
    auto expectStyles = [&](bool threeD, const char* when) {
        EXPECT_EQ(layer->is3D(), threeD) << when;
        // The scene counts layers, not styles: three 3D styles in one layer still give 1.
        EXPECT_EQ(scene->num3DTextObjects(), threeD ? 1 : 0) << when;
        for (std::size_t i = 0; i < styles.size(); ++i) {
            EXPECT_EQ(styles[i]->is3D(), threeD) << when << ", style " << i;
            for (QVChannelEnum* source : {styles[i]->getGlowColorSource(), styles[i]->getDropShadowColorSource()}) {
                EXPECT_EQ(source->getValueAsInt(kCMTimeZero), threeD ? 0 : 1) << when << ", style " << i;
                EXPECT_EQ(source->isEnabled(false, false), !threeD) << when << ", style " << i;
            }
        }
    };
    expectStyles(true, "3D");
    undo().undo();
    expectStyles(false, "undo");
    undo().redo();
    expectStyles(true, "redo");
}

// Bold and italic change the font inside the styles: undo puts back and
// redo re-applies each run's exact font, in the one step the bracket opens
// under its title, whether the toggle split a run or not.
TEST_F(TXTextInfoDelegateTest, UndoingBoldOrItalicRestoresEachRunsFontAndRedoReappliesIt)
{
    // "Regular" (0-8) in DejaVuSans, "Bold" (8-12) in DejaVuSans-Bold.
    auto prepare = [&] {
        // Every case gets a layer of its own, because toggling splits runs and would otherwise
        // change the start of the next case.
        layer = TXTextInput::create(KWString("Text"), 0);
        window.getDocument()->getScene()->addRootNode(layer);
        layer->setText(kCMTimeZero, KWString("Regular Bold"));
        layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
        layer->setSelection(8, 12);
        delegate = layer->getTextInfoDelegate();
        delegate->currentNode = layer;
        delegate->toggleBoldfaceForCurrent();
        // The bold toggle above is preparation and must not be counted as a step.
        undo().removeAllActions();
    };
    // Each run as "start+length font/face": the font the style names and
    // the face it draws with.
    auto runs = [&] {
        // Name and face are listed side by side, so an undo that put back the name but kept
        // drawing with the old face would show up, for example as "0+8
        // DejaVuSans/DejaVuSans-Bold". Without a face, nothing follows the slash.
        std::vector<std::string> out;
        for (const auto& run : layer->getStyleRuns()) {
            const std::shared_ptr<QVFontFace> face = run->style->getFontFace();
            out.push_back(std::to_string(run->start) + "+" + std::to_string(run->length) + " " +
                          run->style->getFontName().toUTF8() + "/" + (face ? face->getSaveName().toUTF8() : ""));
        }
        return out;
    };
    struct Case {
        const char* what;
        std::uint32_t from, to;
        bool bold; // else italic
        std::vector<std::string> after;
    };
    // The expected runs after the toggle. In the second case, 9-11 cuts the bold run 8-12 into
    // 8+1, 9+2 and 11+1. Italic keeps the weight of each run, so the regular one becomes Oblique
    // and the bold one BoldOblique.
    const Case cases[] = {
        {"bold over a regular and a bold run", 0, 12, true,
         {"0+8 DejaVuSans-Bold/DejaVuSans-Bold", "8+4 DejaVuSans-Bold/DejaVuSans-Bold"}},
        {"bold off the middle of the bold run", 9, 11, true,
         {"0+8 DejaVuSans/DejaVuSans", "8+1 DejaVuSans-Bold/DejaVuSans-Bold", "9+2 DejaVuSans/DejaVuSans",
          "11+1 DejaVuSans-Bold/DejaVuSans-Bold"}},
        {"italic over both runs", 0, 12, false,
         {"0+8 DejaVuSans-Oblique/DejaVuSans-Oblique", "8+4 DejaVuSans-BoldOblique/DejaVuSans-BoldOblique"}},
    };
    // Used for the italic case too: the step takes its name from the bracket, not from the kind of
    // change.
    const KWString title("Text Bold");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare();
        const std::vector<std::string> before = runs();
        // Stops here if the preparation did not give exactly one regular and one bold run, since
        // the expected lists are built on that.
        ASSERT_EQ(before, (std::vector<std::string>{"0+8 DejaVuSans/DejaVuSans", "8+4 DejaVuSans-Bold/DejaVuSans-Bold"}));
        layer->setSelection(c.from, c.to);
        delegate->willChangeChannel(title);
        if (c.bold) {
            delegate->toggleBoldfaceForCurrent();
        } else {
            delegate->toggleItalicsForCurrent();
        }
        delegate->didChangeChannel(title, 0);
        undo().closeEventGroup();
        ASSERT_EQ(runs(), c.after);
        ASSERT_EQ(undo().undoCount(), 1u) << "one step";
        EXPECT_EQ(undo().undoActionName(), title.toUTF8());

        undo().undo();
        // The lists include start and length, so undo must also join the runs that the toggle
        // split: 8+1, 9+2 and 11+1 become 8+4 again.
        EXPECT_EQ(runs(), before) << "undo";
        ASSERT_TRUE(undo().canRedo());
        EXPECT_EQ(undo().redoActionName(), title.toUTF8());
        undo().redo();
        EXPECT_EQ(runs(), c.after) << "redo";
        undo().undo();
        EXPECT_EQ(runs(), before) << "undo after the redo";
    }
}

TEST_F(TXTextInfoDelegateTest, OtherNodesAnswerTheNeutralValues)
{
    // A text layout that is not a text input. It is not added to a scene, so the test owns it.
    std::unique_ptr<TXTextLayout> plain(TXTextLayout::create(KWString("Plain"), 0));
    EXPECT_EQ(static_cast<QVSceneNode*>(plain.get())->getTextInfoDelegate(), nullptr);

    // Made by itself, without a layer behind it. The loop gives it first no node at all and then a
    // node that is not a text input; both must get the same answers.
    TXTextInfoDelegate lone;
    for (QVSceneNode* node : {static_cast<QVSceneNode*>(nullptr), static_cast<QVSceneNode*>(plain.get())}) {
        lone.currentNode = node;
        EXPECT_FALSE(lone.hasSelection());
        EXPECT_FALSE(lone.isBoldText());
        // The two questions about what can be switched on are answered yes even without text,
        // unlike the questions about the current state.
        EXPECT_TRUE(lone.canBoldText());
        EXPECT_TRUE(lone.canToggleItalicsForCurrent());
        EXPECT_FALSE(lone.canApplyColor());
        EXPECT_EQ(lone.fontSizeForCurrent(kCMTimeZero), 0.0);
        EXPECT_EQ(lone.getCurrentTime(), kCMTimeZero);
        EXPECT_EQ(lone.findPlexaEffect(), nullptr);
        // The colour is an output argument with no result code. The preset must survive, since
        // there is no text to read a colour from.
        KWColor untouched(0.25f, 0.5f, 0.75f, KWColor::WHITE().getColorSpace());
        lone.textGetColorForCurrent(kCMTimeZero, untouched);
        EXPECT_DOUBLE_EQ(untouched.getGreen(), 0.5);
        // These calls have nothing to change; the test requires that they return normally without
        // a usable node.
        lone.toggleTextFace();
        lone.willChangeKerningChannel(KWString("Kerning"));
    }

    // A copy of a layer has a delegate of its own.
    std::unique_ptr<TXTextInput> copy(
        dynamic_cast<TXTextInput*>(TXTextInput_Factory::_instance->createCopy(layer, 0)));
    // Also catches a failed cast, which would leave the pointer null. The copy is in no scene, so
    // the unique_ptr owns it.
    ASSERT_TRUE(copy && copy->getTextInfoDelegate());
    // A delegate holds one currentNode, so sharing it would send edits meant for the copy to the
    // original.
    EXPECT_NE(copy->getTextInfoDelegate(), layer->getTextInfoDelegate());
}

TEST_F(TXTextInfoDelegateTest, ThreeDTextTakesNoColourAndCountsInTheScene)
{
    layer->setText(kCMTimeZero, KWString("Deep"));
    QVScene* scene = layer->getScene();
    ASSERT_FALSE(scene->has3DTextObjects());
    EXPECT_FALSE(delegate->is3DText());
    EXPECT_TRUE(delegate->canApplyColor());
    delegate->toggle3dText();
    EXPECT_TRUE(delegate->is3DText());
    EXPECT_TRUE(scene->has3DTextObjects());
    EXPECT_FALSE(delegate->canApplyColor()) << "the face is on, but 3D text takes its colour from materials";
    // Asking for 3D when it is already on must not count the layer a second time; the empty count
    // after the next toggle would otherwise fail.
    delegate->enableDisable3dText(true);
    EXPECT_TRUE(delegate->is3DText());
    delegate->toggle3dText();
    EXPECT_FALSE(delegate->is3DText());
    EXPECT_FALSE(scene->has3DTextObjects()) << "one on and one off leave no 3D text";
}

TEST_F(TXTextInfoDelegateTest, KerningBracketRecordsTheCharacterBeforeTheCursor)
{
    layer->setText(kCMTimeZero, KWString("AVA"));
    // With the cursor at 0 there is no character before it whose kerning could change.
    layer->setSelection(0, 0);
    // Later counts are compared with this one, because the history is not cleared after the text
    // is set.
    const std::size_t before = undo().undoCount();
    delegate->willChangeKerningChannel(KWString("Kerning"));
    delegate->didChangeKerningChannel(KWString("Kerning"), 0);
    undo().closeEventGroup();
    EXPECT_EQ(undo().undoCount(), before) << "no step at the start of the text";

    // The cursor stands after "AV", so the kerning belongs to the V at offset 1.
    layer->setSelection(2, 2);
    ASSERT_TRUE(delegate->canApplyKerning());
    delegate->willChangeKerningChannel(KWString("Kerning"));
    delegate->setKerningForCurrent(3.0);
    delegate->didChangeKerningChannel(KWString("Kerning"), 0);
    undo().closeEventGroup();
    EXPECT_EQ(undo().undoCount(), before + 1);
    EXPECT_DOUBLE_EQ(delegate->kerningForCurrent(), 3.0);

    layer->setSelection(1, 1); // the undo uses the offset it stored, not the cursor
    undo().undo();
    // The getter reads at the cursor, so it goes back to the place where the kerning was set.
    layer->setSelection(2, 2);
    EXPECT_DOUBLE_EQ(delegate->kerningForCurrent(), 0.0);
}


// A scene hosted as an effect of the host editing application: its root
// channel lies in the host's observable folder, whose host object is the
// application's effect class.
class HostedEffectObject : public RBHostObject {
public:
    std::string className() const override { return "RBPlexaEffect"; }
    rt::UndoManager* undoManager() const override { return &manager; }
    // Mutable because the const accessor above hands out a changeable pointer. It is separate from
    // the window's manager, which the tests expect to stay empty.
    mutable rt::UndoManager manager;
};

// Plays both roles at once: a channel folder that can hold the scene's root channel, and an
// observable folder that leads to the host object. The delegate is expected to find this very
// folder as the effect's channel.
class HostedEffectFolder : public QVChannelFolder, public RBObservableFolder {
public:
    explicit HostedEffectFolder(RBHostObject* host) : QVChannelFolder(nullptr, KWString("effect"), 1), _host(host) {}
    RBHostObject* hostObject() const override { return _host; }

private:
    // Borrowed, so the host object has to outlive the folder.
    RBHostObject* _host;
};

// Sets up a scene that believes it runs inside the host. The root channel is placed in the host's
// folder and the fake bridge offers an effect object that records its calls; an observer counts
// the selection notices posted on the way.
class TXTextInfoDelegateHostedTest : public txtest::TextLayerFixture {
protected:
    TXTextInfoDelegateHostedTest()
    {
        _app.noUI = true;
        _app.setCurrentDoc(window.getDocument());
        scene = window.getDocument()->getScene();
        // The folder is the scene's link to the host object, so it is in place before the layer is
        // added.
        folder.push_back(scene->getRootChannel());
        host->setHosted(true);
        host->setPlexaEffect(effect);
        layer = TXTextInput::create(KWString("Text"), 0);
        scene->addRootNode(layer);
        delegate = layer->getTextInfoDelegate();
        delegate->currentNode = layer;
        // The callback holds a pointer to the fixture, so the token is kept and the observer
        // removed in the destructor.
        selectionChanged = RBNotificationCenter().addObserver(RBTextSelectionChangedNotification, nullptr,
                                                              [this](const rt::Notification&) { ++told; });
    }
    ~TXTextInfoDelegateHostedTest() override
    {
        RBNotificationCenter().removeObserver(selectionChanged);
        // The root channel is taken out while both sides still exist; the folder is destroyed
        // before the window whose scene uses the channel.
        folder.removeDescendant(scene->getRootChannel());
        _app.setCurrentDoc(nullptr);
    }

    // Returns the recorded calls and empties the record, so each comparison covers just what
    // happened since the one before. Calling it without using the result drops the calls made by
    // the preparation.
    std::vector<std::string> calls()
    {
        std::vector<std::string> out = effect->calls();
        effect->clearCalls();
        return out;
    }

    QVObjCDocument window;
    // Must come before the folder, which takes its address when it is constructed.
    HostedEffectObject hostObject;
    HostedEffectFolder folder{&hostObject};
    // Must come before the scope below, which is initialised from it. Members are built in the
    // order they are declared and destroyed in reverse, so the scope ends while the bridge is
    // still there.
    std::shared_ptr<HostBridgeFake> host = std::make_shared<HostBridgeFake>();
    std::shared_ptr<RBPlexaEffectFake> effect = std::make_shared<RBPlexaEffectFake>();
    HostBridge::Scope scope{host};
    QVScene* scene = nullptr;
    TXTextInput* layer = nullptr;
    QVTextInfoDelegate* delegate = nullptr;
    rt::NotificationCenter::ObserverToken selectionChanged{};
    // Counts the selection notices and is not reset between the parts of a test.
    int told = 0;
};

TEST_F(TXTextInfoDelegateHostedTest, ChangesGoThroughTheHostsEffectObjectInTheirOrder)
{
    // Everything after this presumes a hosted scene, so the test stops here if the scene does not
    // see itself as one.
    ASSERT_EQ(scene->getHost(), 1);
    layer->setText(kCMTimeZero, KWString("AVA"));
    EXPECT_EQ(delegate->findPlexaEffect(), effect.get());
    EXPECT_EQ(delegate->findPlexaEffectChannel(), static_cast<QVChannelFolder*>(&folder));
    layer->setSelection(0, 3);
    auto styles = [&] {
        std::vector<std::shared_ptr<TXTextStyle>> out;
        layer->getStylesInRange(out, KWRange{0, 3});
        return out;
    };
    // The fake records a call as its name followed by the id, so the ids are turned into text for
    // the comparison.
    const std::string size = std::to_string(styles().front()->getSizeChannel().getID());
    const std::string id = std::to_string(layer->getInstanceID());
    calls();

    // A single change: one undo group of the host, under its write lock,
    // each channel set announced to the change controller.
    delegate->willChangeChannel(KWString("Size"));
    delegate->setFontSizeForCurrent(kCMTimeZero, 30.0);
    delegate->didChangeChannel(KWString("Size"), 0);
    // The write lock is outermost, the undo group lies inside it and the object change inside
    // that; they close in the reverse order. The size change in the middle takes a read lock of
    // its own around each of its two announcements.
    EXPECT_EQ(calls(), (std::vector<std::string>{"writeLock", "beginUndoGroupWithObjects " + id + " Size",
                                                 "willSetObject", "readLock", "willSetChannel " + size, "readUnlock",
                                                 "readLock", "didSetChannel " + size, "readUnlock", "didSetObject",
                                                 "endUndoGroup", "writeUnlock"}));
    EXPECT_DOUBLE_EQ(delegate->fontSizeForCurrent(kCMTimeZero), 30.0);
    // One notice for the whole bracket, not one for each announced channel.
    EXPECT_EQ(told, 1);
    EXPECT_EQ(window.undoManager()->undoCount(), 0u) << "the host records the step";

    // A continuous change: the change controller's channel changes.
    delegate->willChangeContinuousChannel(KWString("Drag"));
    delegate->didChangeContinuousChannel(KWString("Drag"), 0);
    // No channel is set within this bracket, so just the start and end are recorded, without a
    // write lock or an undo group.
    EXPECT_EQ(calls(), (std::vector<std::string>{"readLock", "beginChannelChanges Drag", "readUnlock", "readLock",
                                                 "endChannelChanges", "readUnlock"}));
    EXPECT_EQ(told, 2);

    // Kerning: the channel at the insertion point is announced around the
    // set; the kerning bracket is the continuous one.
    layer->setSelection(2, 2);
    // Fetched with the cursor already at 2, so that its id is the one the setter should announce.
    QVChannelDouble* kerning = layer->getKerningChannelAtCurrentInsertionPoint();
    ASSERT_NE(kerning, nullptr);
    const std::string k = std::to_string(kerning->getID());
    delegate->willChangeKerningChannel(KWString("Kern"));
    delegate->setKerningForCurrent(4.0);
    delegate->didChangeKerningChannel(KWString("Kern"), 0);
    // The kerning bracket brings channel changes instead of the undo group used for the size, and
    // the announcements of the set fall between them.
    EXPECT_EQ(calls(), (std::vector<std::string>{"readLock", "beginChannelChanges Kern", "readUnlock", "readLock",
                                                 "willSetChannel " + k, "readUnlock", "readLock",
                                                 "didSetChannel " + k, "readUnlock", "readLock",
                                                 "endChannelChanges", "readUnlock"}));
    EXPECT_DOUBLE_EQ(delegate->kerningForCurrent(), 4.0);

    // 3D on: the memory warning and the host's recount; off: the recount.
    int warned = 0;
    // The hook is a lambda without captures and can't reach the local counter. A static pointer
    // needs no capture and leads it there.
    static int* warnedAt = nullptr;
    warnedAt = &warned;
    // The hooks are set for QVDocument as a whole, so they are saved here and put back at the end
    // of the test. The checks in between don't stop the test when they fail, so the last line is
    // still reached.
    const QVDocumentImportHooks saved = QVDocument::getImportHooks();
    QVDocumentImportHooks hooks = saved;
    hooks.show3DTextVRAMWarning = [] { ++*warnedAt; };
    QVDocument::setImportHooks(hooks);
    delegate->enableDisable3dText(true);
    EXPECT_EQ(warned, 1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"resyncCountOf3DObjects"}));
    delegate->enableDisable3dText(true);
    EXPECT_TRUE(calls().empty()) << "already 3D: nothing";
    // Switching off asks for the recount alone; the number of warnings stays at 1.
    delegate->enableDisable3dText(false);
    EXPECT_EQ(warned, 1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"resyncCountOf3DObjects"}));
    QVDocument::setImportHooks(saved);
}

TEST_F(TXTextInfoDelegateHostedTest, WithoutTheHostsEffectObjectKerningIsStillSetAndPosted)
{
    // Takes away the effect object but leaves the scene hosted.
    host->setPlexaEffect(nullptr);
    layer->setText(kCMTimeZero, KWString("AVA"));
    layer->setSelection(2, 2);
    EXPECT_EQ(delegate->findPlexaEffect(), nullptr);
    delegate->willChangeKerningChannel(KWString("Kern"));
    delegate->setKerningForCurrent(2.5);
    delegate->didChangeKerningChannel(KWString("Kern"), 0);
    EXPECT_DOUBLE_EQ(delegate->kerningForCurrent(), 2.5);
    EXPECT_EQ(told, 1) << "the host still hears the selection changed";
    // The fixture still holds the effect object, so its record can be read to show that it was not
    // called.
    EXPECT_TRUE(effect->calls().empty());
}

TEST_F(TXTextInfoDelegateHostedTest, ATypingRunIsOneHostUndoGroupClosedWhenTheRunEnds)
{
    // The title is looked up the same way as a localised string, so the expectation does not
    // depend on the language.
    const std::string typing = QVLocalizedString("Undo Typing").toUTF8();
    const std::string group = "beginUndoGroupWithObjects " + std::to_string(layer->getInstanceID()) + " " + typing;
    // Inserts one character per call, as typing does, to show that many inserts share one group.
    // It steps by UTF-16 unit, so it suits text without surrogate pairs.
    auto type = [&](const char16_t* text) {
        for (const char16_t* c = text; *c; ++c)
            layer->insert(kCMTimeZero, layer->getCursor(), KWString(std::u16string(1, *c)), nullptr, true, false);
    };
    calls();
    // One action with the calls it should cause and whether a group is open afterwards. The steps
    // build on each other's state and can't be reordered; an empty list means that the host hears
    // nothing.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> expected;
        bool open;
    } const steps[] = {
        {"three characters typed", [&] { type(u"abc"); }, {group}, true},
        {"the run continues", [&] { type(u"d"); }, {}, true},
        {"a click into the text ends the run", [&] { layer->setNewUndoGroup(true); }, {"endUndoGroup"}, false},
        {"typing again opens a new group", [&] { type(u"ef"); }, {group}, true},
        {"typing over a selection is a new step",
         [&] {
             // Selects the first "a", so the "Z" replaces it. The open group is closed first and a
             // new one started, which makes the replacement an undo step of its own.
             layer->setSelection(0, 1);
             type(u"Z");
         },
         {"endUndoGroup", group},
         true},
        {"the run's end closes it", [&] { layer->endUndo(); }, {"endUndoGroup"}, false},
        {"closing twice does nothing", [&] { layer->endUndo(); }, {}, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(calls(), step.expected);
        EXPECT_EQ(layer->isHostUndoGroupOpen(), step.open);
    }
    // "abc", "d" and "ef" add up to "abcdef", and the "Z" typed over the first character gives
    // "Zbcdef".
    EXPECT_EQ(layer->getString(), KWString("Zbcdef"));
    EXPECT_EQ(window.undoManager()->undoCount(), 0u) << "the host records the steps";

    // A step from elsewhere is named after the layer without a description.
    layer->addToUndo(KWString(), 0);
    layer->endUndo();
    // The description passed in is empty, so the layer's own name takes its place in the group's
    // title.
    EXPECT_EQ(calls(), (std::vector<std::string>{"beginUndoGroupWithObjects " +
                                                     std::to_string(layer->getInstanceID()) + " " +
                                                     layer->getName().toUTF8(),
                                                 "endUndoGroup"}));
}

TEST_F(TXTextInfoDelegateHostedTest, WithoutTheHostsEffectObjectTypingOpensNoGroup)
{
    // Without the host's effect object nothing is opened or closed.
    host->setPlexaEffect(nullptr);
    // A typed insert, which would open a group if the effect object were there.
    layer->insert(kCMTimeZero, 0, KWString("a"), nullptr, true, false);
    EXPECT_FALSE(layer->isHostUndoGroupOpen());
    // With no group open, ending the run must not reach the effect object either.
    layer->endUndo();
    EXPECT_TRUE(effect->calls().empty());
}

// A host timeline item: its first video component's effect shows a scene,
// in which exactly one selected text layer the host may edit counts.
class TimelineEffect : public RBPlexaEffectFake {
public:
    QVScene* scene() const override { return shown; }
    // Borrowed from the test's document; null until a test assigns it.
    QVScene* shown = nullptr;
};

// One class stands in for the clip, its component and an item without components. A null component
// means that there is none below it, and a null effect means that it shows nothing.
class TimelineItem : public RBAnchoredObject {
public:
    KWTimeRange clippedRange() const override { return {}; }
    void readLock() const override { log.push_back("readLock"); }
    void readUnlock() const override { log.push_back("readUnlock"); }
    RBAnchoredObject* firstVideoAnchoredComponent() const override { return component; }
    RBPlexaEffect* videoComponentEffect() const override { return effect; }
    RBAnchoredObject* component = nullptr;
    RBPlexaEffect* effect = nullptr;
    // Mutable because the lock functions are const; it records their order, so that an unbalanced
    // lock can be seen.
    mutable std::vector<std::string> log;
};

TEST_F(TXTextInfoDelegateTest, TheSelectedEditableTextOfAHostItemsSceneIsCounted)
{
    QVScene* scene = window.getDocument()->getScene();
    auto* second = TXTextInput::create(KWString("Second"), 0);
    scene->addRootNode(second);
    // Writes the same switch that the host interface goes by when it decides whether a layer is
    // editable.
    auto editable = [](TXTextInput* text, bool on) {
        dynamic_cast<QVChannel*>(text->getObjectFolder().getChildWithID(TXTextLayout::kRLTEditableID))
            ->setValue(kCMTimeZero, on ? 1.0 : 0.0);
    };
    TimelineEffect shows;
    shows.shown = scene;
    TimelineItem clip, video, empty, bare, nothing;
    // The path to the text runs from the clip to its component, from there to the effect, and from
    // the effect to the scene.
    video.effect = &shows;
    clip.component = &video;
    empty.effect = &shows; // an item without components is its own
    bare.component = &nothing; // a component showing no effect
    // An item, a selection, the editable switch and the count expected from them.
    struct Case {
        const char* what;
        TimelineItem* item;
        std::vector<TXTextInput*> selected;
        bool editable;
        std::uint32_t count;
    };
    // The count is 1 for exactly one editable selected text and 0 otherwise: two selected texts
    // give 0, not 2. The first case gives 0 although the delegate's own layer is selected and
    // editable, so the answer depends on the item.
    const Case cases[] = {
        {"no item", nullptr, {layer}, true, 0},
        {"one editable text selected", &clip, {layer}, true, 1},
        {"the item itself as component", &empty, {second}, true, 1},
        {"not editable by the host", &clip, {layer}, false, 0},
        {"nothing selected", &clip, {}, true, 0},
        {"two selected", &clip, {layer, second}, true, 0},
        {"a component without an effect", &bare, {layer}, true, 0},
    };
    for (const Case& c : cases) {
        // All the cases share one scene, so the selection left by the previous one has to go
        // first.
        scene->clearSelection();
        for (TXTextInput* text : c.selected)
            scene->selectObject(text, true, false);
        // Both layers get the setting, so it applies to whichever one the case selects.
        editable(layer, c.editable);
        editable(second, c.editable);
        // The clip is used in several cases, and its record would otherwise grow from one to the
        // next.
        if (c.item)
            c.item->log.clear();
        EXPECT_EQ(delegate->selectedTextObjectCountWithSelectedItem(c.item), c.count) << c.what;
        if (c.item) {
            // The item is read-locked once and released once in every case that has an item,
            // including those that end early with a count of 0.
            EXPECT_EQ(c.item->log, (std::vector<std::string>{"readLock", "readUnlock"})) << c.what;
        }
    }
}

} // namespace txtextinfodelegate_test

