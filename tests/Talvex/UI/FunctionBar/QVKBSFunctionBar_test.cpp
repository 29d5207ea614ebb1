// The function strip's models on the offscreen back-end: the identifier
// forms and the item table, the item sets per document state, dropping by
// priority in a narrow strip, the sliders' quantising, throttling and undo
// brackets, the colour picker's phases, and the project navigator's
// geometry, time mapping, snapping and thumbnail delivery.

#include "../ProjectWindowFixture.h"
#include "../../CompositorObject/ElementTestSupport.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVTextInfoDelegate.h>
#include <Talvex/UI/FunctionBar/QVKBSColorPickerController.h>
#include <Talvex/UI/FunctionBar/QVKBSDocumentFunctionBarManager.h>
#include <Talvex/UI/FunctionBar/QVKBSFontSizeSliderBarItemController.h>
#include <Talvex/UI/FunctionBar/QVKBSFunctionStripView.h>
#include <Talvex/UI/FunctionBar/QVKBSIdentifier.h>
#include <Talvex/UI/FunctionBar/QVKBSItemFactory.h>
#include <Talvex/UI/FunctionBar/QVKBSKerningSliderBarItemController.h>
#include <Talvex/UI/FunctionBar/QVKBSNumberFormattingValueTransformer.h>
#include <Talvex/UI/FunctionBar/QVKBSProjectNavigatorDimmedOutsidePlayRangeView.h>
#include <Talvex/UI/FunctionBar/QVKBSProjectNavigatorFrame.h>
#include <Talvex/UI/FunctionBar/QVKBSProjectNavigatorFrameViewController.h>
#include <Talvex/UI/FunctionBar/QVKBSProjectNavigatorPlayRangeView.h>
#include <Talvex/UI/FunctionBar/QVKBSProjectNavigatorViewController.h>
#include <Talvex/UI/FunctionBar/QVKBSTextAppearanceViewController.h>
#include <Talvex/UI/FunctionBar/QVKBSTextToggle3DViewController.h>
#include <Talvex/UI/FunctionBar/QVKBSTimingOptionsViewController.h>
#include <Talvex/UI/FunctionBar/QVKBSTimerWithWeakTargetProxy.h>
#include <Talvex/UI/FunctionBar/QVKBSToolSelectionViewController.h>
#include <Talvex/UI/state/QVCanvasState.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderResult.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <Talvex/UI/QVKBSDocumentOwnerController.h>
#include <runtime/NotificationCenter.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <runtime/UndoManager.h>
#include <widgetry/WGButton.h>

#include <functional>
#include <limits>
#include <numeric>
#include <optional>
#include <thread>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <paneline/QVUIComponents.h>

namespace qvkbsfunctionbar_test {

using projectwindowfixture::ProjectWindowFixture;

/// The text-info delegate of a fake text layer: records the brackets and
/// the values written.
struct FakeTextInfo : QVTextInfoDelegate {
    // Three separate pairs of counters, one for each kind of bracket: plain for the switches and
    // the appearance panel, kerning for the kerning channel, continuous for the size slider and
    // the colour picker. Keeping them apart lets a test see which kind of bracket a control
    // opened.
    int wills = 0, dids = 0, kernWills = 0, kernDids = 0, continuousWills = 0, continuousDids = 0;
    // Counts the setters for alignment, kerning, colour, font size and the style toggles. The 3D
    // calls leave it alone, so the tests of the 3D switch look at threeD instead.
    int writes = 0;
    // The slider tests rely on the starting size 48, which they expect to read back as soon as a
    // controller is made. alignmentSet starts at -1, which no segment index can equal, so a test
    // can tell that an alignment was really written.
    double fontSize = 48, kerning = 0, alignmentSet = -1;
    bool kerningOK = true, threeD = false, boldOK = true;
    KWColor color{0, 0, 0, 1, KWColorSpaceCache::sRGB()};
    // All three kinds of will append here, so back() is the title of the bracket opened last,
    // whichever kind it was.
    std::vector<std::string> titles;
    bool hasSelection() override { return true; }
    // Writes the first flag only. The other two keep what the caller put in them, so a caller has
    // to initialise all three before asking.
    void textAlignmentForCurrent(bool& l, bool&, bool&) override { l = true; }
    void setTextAlignmentForCurrent(double a) override { alignmentSet = a, ++writes; }
    bool canApplyKerning() override { return kerningOK; }
    double kerningForCurrent() override { return kerning; }
    void setKerningForCurrent(double k) override { kerning = k, ++writes; }
    bool is3DText() override { return threeD; }
    void enableDisable3dText(bool on) override { threeD = on; }
    void toggle3dText() override { threeD = !threeD; }
    void toggleTextFace() override { ++writes; }
    void toggleTextGlow() override { ++writes; }
    void toggleTextOutline() override { ++writes; }
    void toggleTextDropShadow() override { ++writes; }
    // As with the alignment, only the first flag is written, which makes the face the one
    // appearance that is on; the others stay as the caller set them.
    void textAppearanceForCurrent(bool& f, bool&, bool&, bool&) override { f = true; }
    bool canApplyColor() override { return true; }
    // The time is ignored: there is one colour for the whole layer, so a test can change it
    // directly and read it back at any time.
    void textSetColorForCurrent(const CMTime&, const KWColor& c) override { color = c, ++writes; }
    void textGetColorForCurrent(const CMTime&, KWColor& c) override { c = color; }
    bool isBoldText() override { return false; }
    bool canBoldText() override { return true; }
    bool canUnBoldText() override { return true; }
    // Answers from a field, unlike the italic counterpart, so that a test can make bold impossible
    // and watch its button.
    bool canToggleBoldfaceForCurrent() override { return boldOK; }
    void toggleBoldfaceForCurrent() override { ++writes; }
    bool isItalicText() override { return false; }
    bool canItalicizeText() override { return true; }
    bool canUnItalicizeText() override { return true; }
    bool canToggleItalicsForCurrent() override { return true; }
    void toggleItalicsForCurrent() override { ++writes; }
    bool isStyleApplied(int) override { return false; }
    bool canStyleBeApplied(int) override { return true; }
    bool canStyleBeRemoved(int) override { return true; }
    bool canToggleItalicsForCurrent(int) override { return true; }
    void toggleStyleCurrent(int) override {}
    double fontSizeForCurrent(const CMTime&) override { return fontSize; }
    void setFontSizeForCurrent(const CMTime&, double s) override { fontSize = s, ++writes; }
    CMTime getCurrentTime() override { return kCMTimeZero; }
    void postNotification(std::uint32_t) override {}
    void abortRenderAndWait(bool) override {}
    // Keeps the description as UTF-8 next to the count. The matching did only counts, since a
    // bracket is identified by the title it was opened with.
    void willChangeChannel(const KWString& d) override { ++wills, titles.push_back(d.toUTF8()); }
    void didChangeChannel(const KWString&, std::uint32_t) override { ++dids; }
    void willChangeContinuousChannel(const KWString& d) override { ++continuousWills, titles.push_back(d.toUTF8()); }
    void didChangeContinuousChannel(const KWString&, std::uint32_t) override { ++continuousDids; }
    void willChangeKerningChannel(const KWString& d) override { ++kernWills, titles.push_back(d.toUTF8()); }
    void didChangeKerningChannel(const KWString&, std::uint32_t) override { ++kernDids; }
    void* findPlexaEffectChannel() override { return nullptr; }
    void* findPlexaEffect() override { return nullptr; }
    std::uint32_t selectedTextObjectCountWithSelectedItem(void*) override { return 1; }
};

/// A layer that answers with the fake delegate.
class FakeTextLayer : public QVSceneNode {
public:
    // The delegate is held by reference, not copied: a test that changes the fixture's info
    // changes what this layer answers from then on, without touching the layer.
    FakeTextLayer(QVFactory* factory, FakeTextInfo& info) : QVSceneNode(factory, KWString("Text"), 0), _info(info) {}
    QVTextInfoDelegate* getTextInfoDelegate() override { return &_info; }

private:
    FakeTextInfo& _info;
};

// The common ground of the tests: an edit tool, an empty undo stack, a clock and an action sender
// that the test controls. The clock and the sender are process-wide hooks that point into this
// object, so the constructor and the destructor have to stay in step.
class FunctionBarTest : public ProjectWindowFixture {
protected:
    FunctionBarTest()
    {
        // The component table is a singleton that outlives a test, so it is filled by the first
        // test that finds it empty and left alone by the later ones.
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        // The item sets depend on the current tool, so each test starts from the same one. A test
        // that changes the tool for a while sets this one again.
        canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, false);
        // The play range's undo acts on the current document's scene.
        app.setCurrentDoc(doc);
        // Drops whatever the setting up of the project recorded, so that an undo in a test takes
        // back the test's own change.
        document->undoManager()->removeAllActions();
        // The scene's renders go through its render manager, as the canvas
        // viewer sets one up: the scene going away cancels them and waits.
        if (!scene->getRenderManager())
            scene->setRenderManager(new QVRenderManager(scene));
        // The lambda reads the member at each call, so a test moves time by assigning to now. It
        // captures this, which is why the destructor has to take it out again.
        QVKBSSetAbsoluteClock([this] { return now; });
        // Every test's clock starts at the same time: a thumbnail pass an
        // earlier test made must not hold this one's back.
        QVKBSProjectNavigatorViewController::lastRenderPassTime() = -std::numeric_limits<double>::infinity();
        // Commands end here instead of going to a responder. The sender stores the name and
        // answers true, so a test can compare the exact commands and their order.
        QVKBSDocumentFunctionBarManager::setActionSender([this](const std::string& a) {
            sent.push_back(a);
            return true;
        });
    }
    // Takes out the static hooks. They hold this or references to a test's local variables, and
    // would dangle in the next test if they were left in place. The enqueue hook is cleared here
    // as well, although the single tests set it.
    ~FunctionBarTest() override
    {
        app.setCurrentDoc(nullptr);
        QVKBSSetAbsoluteClock({});
        QVKBSDocumentFunctionBarManager::setActionSender({});
        QVKBSProjectNavigatorFrame::setEnqueueHook({});
    }
    QVSceneNode* addLayer(const char* name)
    {
        auto* node = app.createSceneNode(elementtest::classOf("QVImageElement_Factory"), KWString(name), 0);
        scene->addRootNodeAfter(node, nullptr);
        return node;
    }
    // Builds the fake directly on the image element's factory. The layer needs a factory to be a
    // scene node, and what matters for these tests is just that it answers with a text delegate.
    QVSceneNode* addTextLayer()
    {
        auto* node = new FakeTextLayer(app.factories->findFactory(elementtest::classOf("QVImageElement_Factory")), info);
        scene->addRootNodeAfter(node, nullptr);
        return node;
    }
    // Asks for the item set that fits the document at this moment and shortens the identifiers, so
    // the expectations stay readable. The escape flag is passed through, and null by default for
    // the tests that do not look at it.
    std::vector<std::string> shortIDs(bool* escape = nullptr)
    {
        return QVKBSIdentifier::shortIdentifiersForIdentifiers(
            QVKBSDocumentFunctionBarManager::identifiersForCurrentStateWithDocument(doc, escape));
    }
    // Seconds on the replaced clock. The drag test computes its times from this starting value as
    // 100 + 0.005 * i, so changing it here means changing it there.
    double now = 100;
    std::vector<std::string> sent;
    FakeTextInfo info;
};

TEST_F(FunctionBarTest, IdentifierFormsFollowThePrefixAndTheImageRule)
{
    const std::string prefix = QVKBS_Identifier_Prefix;
    struct Case {
        std::string shortID, full, image;
    };
    // The image rule in numbers of parts: a fixed M_KBS_ in front, then the short form with its
    // dot turned into an underscore, so tool.Select gives M_KBS_tool_Select. The last row is a
    // system identifier, which carries no prefix in either form.
    const Case cases[] = {
        {"tool.Select", prefix + ".tool.Select", "M_KBS_tool_Select"},
        {"popover.Navigator", prefix + ".popover.Navigator", "M_KBS_popover_Navigator"},
        {"timing.GoToIn", prefix + ".timing.GoToIn", "M_KBS_timing_GoToIn"},
        {"NSTouchBarItemIdentifierFlexibleSpace", "NSTouchBarItemIdentifierFlexibleSpace",
         "M_KBS_NSTouchBarItemIdentifierFlexibleSpace"},
    };
    // Goes from short to full and back again for the same row, so the two conversions are shown to
    // be each other's inverse, also for the identifier that passes through unchanged.
    for (const Case& c : cases) {
        EXPECT_EQ(QVKBSIdentifier::identifierForShortIdentifier(c.shortID), c.full);
        EXPECT_EQ(QVKBSIdentifier::shortIdentifierForIdentifier(c.full), c.shortID);
        EXPECT_EQ(QVKBSIdentifier::imageNameForShortIdentifier(c.shortID), c.image);
    }
    // A full identifier of another application is its own short form.
    EXPECT_EQ(QVKBSIdentifier::shortIdentifierForIdentifier("com.other.kbs.tool.Select"), "com.other.kbs.tool.Select");
}

TEST_F(FunctionBarTest, TheModelTableHoldsFortyRowsWithTheirCommands)
{
    const auto& models = QVKBSIdentifier::models();
    // An assertion that ends the test, because the rows below index the table up to 39.
    ASSERT_EQ(models.size(), 40u);
    struct Row {
        std::size_t index;
        const char* sid;
        const char* action;
        const char* toolClass;
    };
    // Positions count from 0. The order is part of what is tested: the tool rows come first, up to
    // 26, and the timing rows follow from 27. An empty tool class is expected for rows that have
    // none.
    const Row rows[] = {{0, "tool.Select", "activateAndResetEditTool:", ""},
                        {9, "tool.TransformTextGlyph", "activateEditTransformTextGlyphTool:", ""},
                        {11, "tool.RectangleShape", "activateRectTool:", "QVRectTool"},
                        {17, "tool.Text", "activateTextTool2D:", "TXTextTool"},
                        {26, "tool.Walk3D", "activateWalkTool:", "QVWalkCameraTool"},
                        {27, "timing.GoToIn", "gotoHeadOfSelectedObjects:", ""},
                        {31, "timing.PlaySelection", "playAround:", ""},
                        {34, "AddCamera", "addCamera:", ""},
                        {39, "projectbrowser.ImportAsProject", "createFromFile:", ""}};
    for (const Row& r : rows) {
        EXPECT_EQ(models[r.index]->shortIdentifier, r.sid);
        EXPECT_EQ(models[r.index]->actionName, r.action) << r.sid;
        EXPECT_EQ(models[r.index]->toolClassName, r.toolClass) << r.sid;
        // Compares pointers, so the lookup has to return the table's own entry and not an equal
        // copy.
        EXPECT_EQ(QVKBSIdentifier::modelForShortIdentifier(r.sid), models[r.index]);
    }
    // Counts the rows that name a tool class. The total, 16, guards the rows that are not listed
    // above one by one.
    int withClass = 0;
    for (const QVKBSIdentifier* m : models) {
        EXPECT_FALSE(m->accessibilityTitle.empty()) << m->shortIdentifier;
        withClass += m->toolClassName.empty() ? 0 : 1;
    }
    EXPECT_EQ(withClass, 16);
    // 27 tools are the rows 0 to 26, so the first timing row, at 27, is just past them.
    EXPECT_EQ(QVKBSIdentifier::toolShortIdentifiers().size(), 27u);
    EXPECT_EQ(QVKBSIdentifier::modelForToolClassName("TX3DTextTool")->shortIdentifier, "tool.3DText");
    // An unknown identifier gives null rather than some default row, so a caller has to check the
    // result before using it.
    EXPECT_EQ(QVKBSIdentifier::modelForShortIdentifier("tool.Nothing"), nullptr);
    // Rows 9 and 13 share one title.
    EXPECT_EQ(models[8]->accessibilityTitle, models[12]->accessibilityTitle);
}

TEST_F(FunctionBarTest, TheItemSetFollowsTheSelectionAndTheTool)
{
    // Ends the test at once if another tool is current, since the sets below hold for the select
    // tool.
    ASSERT_EQ(QVKBSIdentifier::currentToolShortIdentifierWithDocument(doc), "tool.Select");
    const std::string flex = QVKBS_FlexibleSpace;
    // With nothing selected the strip offers ways to get content: import, new project, camera and
    // light. The two flexible spaces push the add group to the middle and the navigator to the
    // end.
    EXPECT_EQ(shortIDs(), (std::vector<std::string>{"CurrentTool", "group.ImportNewProject", flex, "label.Add",
                                                    "group.AddCameraAddLight", flex, "Navigator"}));
    QVSceneNode* a = addLayer("A");
    QVSceneNode* b = addLayer("B");
    scene->selectObject(a, false, false);
    // One selected object replaces the import and add groups by the timing item, and one flexible
    // space is left.
    EXPECT_EQ(shortIDs(), (std::vector<std::string>{"CurrentTool", "Timing", flex, "Navigator"}));
    // The second argument keeps the first layer selected, so two objects are selected now and
    // Group takes the place of Timing.
    scene->selectObject(b, true, false);
    EXPECT_EQ(shortIDs(), (std::vector<std::string>{"CurrentTool", "Group", flex, "Navigator"}));
    // The text items need the text tool: with the select tool a text layer
    // is one selected object.
    scene->clearSelection();
    scene->selectObject(addTextLayer(), false, false);
    // Starts as true so that the false expected below must have been written by the call.
    bool escape = true;
    EXPECT_EQ(shortIDs(&escape), (std::vector<std::string>{"CurrentTool", "Timing", flex, "Navigator"}));
    EXPECT_FALSE(escape);
    // The text items themselves, with and without kerning and colour.
    std::vector<std::string> ids{"CurrentTool"};
    // The function appends: CurrentTool, already in the list, stays in front. These flags leave
    // out text.Kerning, put a space as wide as a button before text.3D, and end the list with
    // text.Color.
    EXPECT_TRUE(QVKBSIdentifier::addTextToolIdentifiers(ids, false, true, true));
    EXPECT_EQ(ids, (std::vector<std::string>{"CurrentTool", "text.Appearance", "text.FontSize",
                                             "FixedSpace.MinButtonSized", "text.3D", "text.Color"}));
    ids.clear();
    // The opposite flags on an emptied list: kerning is there, the space and the colour are not,
    // and the answer is false.
    EXPECT_FALSE(QVKBSIdentifier::addTextToolIdentifiers(ids, true, false, false));
    EXPECT_EQ(ids, (std::vector<std::string>{"text.Appearance", "text.FontSize", "text.Kerning", "text.3D"}));
}

TEST_F(FunctionBarTest, TheManagerUpdatesOnItsMaskAndSendsDoneAsTheSelectTool)
{
    QVKBSDocumentFunctionBarManager manager(doc);
    manager.updateToCurrentState();
    // The tests below compare with this count and not with a fixed number, because making and
    // first filling the bar may already count as changes.
    const std::uint64_t first = manager.touchBar().changeCount;
    EXPECT_EQ(manager.touchBar().defaultItemIdentifiers.size(), 7u);
    scene->selectObject(addLayer("A"), false, false);
    // The selection has changed by now, but the bar is not rebuilt until a notification with a bit
    // of the manager's mask arrives.
    manager.notify(0x1); // not in the mask
    EXPECT_EQ(manager.touchBar().changeCount, first);
    manager.notify(0x20);
    EXPECT_EQ(manager.touchBar().changeCount, first + 1);
    // The one-object set: CurrentTool, Timing, a flexible space and Navigator, where the empty
    // selection gave seven items.
    EXPECT_EQ(manager.touchBar().defaultItemIdentifiers.size(), 4u);
    manager.notify(0x20); // the same set changes nothing
    EXPECT_EQ(manager.touchBar().changeCount, first + 1);
    manager.onTextToolsDone();
    // Leaving the text tools sends the command of tool.Select, the same one that the table holds
    // in row 0.
    EXPECT_EQ(sent, (std::vector<std::string>{"activateAndResetEditTool:"}));
}

TEST_F(FunctionBarTest, ItemsGetTheirWidthsAndANarrowStripDropsTheLowestPriorityFirst)
{
    struct W {
        std::uint64_t width;
        bool button;
        std::optional<double> expected;
    };
    // A button is at least 72 wide: 0 and 40 are raised to 72, while 100 stays. The largest
    // unsigned value, written as -1, means no width at all. Without the button flag there is no
    // minimum, so 16 stays 16 and 0 gives no width.
    const W widths[] = {{0, true, 72},       {40, true, 72},         {100, true, 100},
                        {std::uint64_t(-1), true, std::nullopt}, {0, false, std::nullopt}, {16, false, 16}};
    for (const W& w : widths)
        EXPECT_EQ(QVKBSItemFactory::widthForCustomWidth(w.width, w.button), w.expected) << w.width;

    QVKBSItemFactory factory;
    auto id = [](const char* s) { return QVKBSIdentifier::identifierForShortIdentifier(s); };
    // The width is read from the end of the identifier itself. 16 is taken as it stands,
    // MinButtonSized stands for 72, and a negative number gives no item.
    EXPECT_EQ(factory.makeItemForIdentifier(id("FixedSpace.16"))->width, 16.0);
    EXPECT_EQ(factory.makeItemForIdentifier(id("FixedSpace.MinButtonSized"))->width, 72.0);
    EXPECT_FALSE(factory.makeItemForIdentifier(id("FixedSpace.-4")).has_value());
    EXPECT_FALSE(factory.makeItemForIdentifier(id("no.such.item")).has_value());
    // The add buttons carry an image without a title, yet they still need their command; at()
    // would throw if the group came without children.
    EXPECT_EQ(factory.makeItemForIdentifier(id("group.AddCameraAddLight"))->children.at(0).title, "");
    EXPECT_EQ(factory.makeItemForIdentifier(id("group.AddCameraAddLight"))->children.at(0).action, "addCamera:");

    // The text items' priorities: 3D 5, appearance 4, size 3, kerning 2, colour 1.
    const std::vector<std::string> text = {"CurrentTool", "text.Appearance", "text.FontSize", "text.Kerning",
                                           "text.3D",     "text.Color",      QVKBS_FlexibleSpace, "Navigator"};
    const std::vector<QVKBSItem> items = factory.makeItemsWithIdentifiers(QVKBSIdentifier::identifiersForShortIdentifiers(text));
    ASSERT_EQ(items.size(), text.size());
    // Equal widths of 80 make the sums easy: eight items need 640, six need 480 and four need 320.
    const std::vector<double> w(items.size(), 80);
    // Lists what is left at a given width. The flags that come back run parallel to the items, so
    // the shown ones keep their order however they were dropped.
    auto shownAt = [&](double available) {
        std::vector<std::string> shown;
        const std::vector<bool> v = QVKBSItemFactory::visibleItemsForWidth(items, w, available);
        for (std::size_t i = 0; i < items.size(); ++i)
            if (v[i])
                shown.push_back(items[i].shortIdentifier);
        return shown;
    };
    // Exactly the needed width is enough: 8 × 80 = 640 drops nothing.
    EXPECT_EQ(shownAt(640).size(), 8u);
    // Two items must go. Colour has priority 1 and kerning 2, so these two leave, and 6 × 80 = 480
    // fits.
    EXPECT_EQ(shownAt(480), (std::vector<std::string>{"CurrentTool", "text.Appearance", "text.FontSize", "text.3D",
                                                     QVKBS_FlexibleSpace, "Navigator"}));
    // Now the size, at 3, and the appearance, at 4, go as well. The 3D switch at 5 stays, as do
    // the tool item, the flexible space and the navigator, and 4 × 80 = 320 fits.
    EXPECT_EQ(shownAt(320), (std::vector<std::string>{"CurrentTool", "text.3D", QVKBS_FlexibleSpace, "Navigator"}));
}

// The factory's table: each identifier's kind, title, command, priority,
// close button and press-and-hold, and the inner items of its popover.
TEST_F(FunctionBarTest, TheFactoryMakesEachItemOfItsTableWithItsPriorityAndInnerItems)
{
    QVKBSItemFactory factory;
    using K = QVKBSItem::Kind;
    // Looks the text up in the strip's own string table, so the expectations hold in whatever
    // language the tests run.
    auto kbs = [](const char* key) { return QVLocalizedString(key, QVKBS_StringTable).toUTF8(); };
    struct Row {
        const char* sid;
        K kind;
        double priority;
        std::string title;
        std::string accessibility;
        bool closeButton, pressAndHold;
        std::vector<std::string> inner;
    };
    // An empty title in a row means that the row makes no claim about it; the two checks in the
    // loop below are then skipped.
    const std::string none;
    const Row rows[] = {
        {"CurrentTool", K::popover, 1000, none, none, true, false, {"popover.Tools"}},
        {"Timing", K::popover, 1000, kbs("KBS - Timing"), none, true, false, {"popover.Timing"}},
        {"Navigator", K::popover, 1000, none, kbs("KBS - Navigator"), true, false, {"popover.Navigator"}},
        {"text.Appearance", K::popover, 4, none, kbs("KBS - (Text) Appearance"), true, false,
         {"popover.text.AppearanceAlignBoldItalic", QVKBS_FlexibleSpace, "popover.text.AppearanceFaceOutlineGlowDropShadow"}},
        {"text.FontSize", K::popover, 3, none, kbs("KBS - (Text) Font Size"), true, true,
         {"popover.text.FontSizeSlider", "popover.text.FontSizeLabel"}},
        {"text.Kerning", K::popover, 2, none, kbs("KBS - (Text) Kerning"), true, true,
         {"popover.text.KerningSlider", "popover.text.KerningLabel"}},
        {"text.3D", K::custom, 5, none, none, false, false, {}},
        {"text.Color", K::colorPicker, 1, none, none, false, false, {}},
        {"popover.text.AppearanceAlignBoldItalic", K::custom, 1000, none, none, false, false, {}},
        {"popover.text.AppearanceFaceOutlineGlowDropShadow", K::custom, 0, none, none, false, false, {}},
        {"Group", K::button, QVKBSItemFactory::kDefaultPriority, kbs("KBS - Group"), none, false, false, {}},
        {"label.Add", K::label, QVKBSItemFactory::kDefaultPriority, kbs("KBS - Add:"), none, false, false, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.sid);
        const std::optional<QVKBSItem> item = factory.makeItemForIdentifier(QVKBSIdentifier::identifierForShortIdentifier(r.sid));
        // Has to end the test on failure, because the lines below dereference the optional.
        ASSERT_TRUE(item.has_value());
        EXPECT_EQ(item->kind, r.kind);
        EXPECT_EQ(item->priority, r.priority);
        if (!r.title.empty()) {
            EXPECT_EQ(item->title, r.title);
        }
        if (!r.accessibility.empty()) {
            EXPECT_EQ(item->accessibilityTitle, r.accessibility);
        }
        EXPECT_EQ(item->showsCloseButton, r.closeButton);
        EXPECT_EQ(item->pressAndHold, r.pressAndHold);
        std::vector<std::string> inner;
        for (const QVKBSItem& child : item->children)
            inner.push_back(child.shortIdentifier);
        // The inner items are compared for popovers alone; for the other kinds the empty list in
        // the row is not a claim that they have no children.
        if (r.kind == K::popover) {
            EXPECT_EQ(inner, r.inner);
        }
    }
    // Timing and Group are at least a button wide; Group sends group:.
    const auto group = factory.makeItemForIdentifier(QVKBSIdentifier::identifierForShortIdentifier("Group"));
    ASSERT_TRUE(group.has_value());
    EXPECT_EQ(group->action, "group:");
    // A lower bound and not an exact width, since the item may be wider than the minimum, for
    // instance to fit a translated title.
    EXPECT_GE(group->minWidth, 72);
    const auto timing = factory.makeItemForIdentifier(QVKBSIdentifier::identifierForShortIdentifier("Timing"));
    ASSERT_TRUE(timing.has_value());
    EXPECT_GE(timing->minWidth, 72);
    // The two buttons of each group, in order, with their commands.
    const auto importNew = factory.makeItemForIdentifier(QVKBSIdentifier::identifierForShortIdentifier("group.ImportNewProject"));
    ASSERT_TRUE(importNew.has_value());
    // Checked before the children are indexed, and checked exactly, so a third button would be
    // noticed.
    ASSERT_EQ(importNew->children.size(), 2u);
    EXPECT_EQ(importNew->children[0].action, "newDocument:");
    EXPECT_EQ(importNew->children[1].action, "importFiles:");
    EXPECT_EQ(importNew->children[0].title, kbs("KBS - New Project"));
    const auto addGroup = factory.makeItemForIdentifier(QVKBSIdentifier::identifierForShortIdentifier("group.AddCameraAddLight"));
    ASSERT_TRUE(addGroup.has_value());
    ASSERT_EQ(addGroup->children.size(), 2u);
    EXPECT_EQ(addGroup->children[1].action, "addLight:");
    EXPECT_EQ(addGroup->children[1].title, "") << "image only";
    EXPECT_EQ(addGroup->children[1].accessibilityTitle, kbs("KBS - Add Light"));
}

TEST_F(FunctionBarTest, SlidersQuantiseClampAndThrottleADragIntoOneUndoStep)
{
    QVSceneNode* text = addTextLayer();
    scene->selectObject(text, false, false);
    QVKBSSliderBarItem sizeItem;
    // Making the controller already fills the slider item: range, width and the current value of
    // the selected text. This is why the layer has to be selected first.
    QVKBSFontSizeSliderBarItemController size("popover.text.FontSizeSlider", doc, &sizeItem);
    EXPECT_EQ(sizeItem.minValue, 6);
    EXPECT_EQ(sizeItem.maxValue, 288);
    EXPECT_EQ(sizeItem.width, QVKBS_SliderWidth);
    EXPECT_EQ(sizeItem.value, 48); // refreshed from the selection
    // Values are first rounded to whole sizes and kept within 6 to 288: 12.4 becomes 12, 12.5
    // rounds up to 13, 5 is raised to 6 and 300 is cut to 288.
    const std::pair<double, double> sizes[] = {{5, 6}, {12.4, 12}, {12.5, 13}, {300, 288}};
    for (const auto& [in, out] : sizes) {
        size.sliderController().setDoubleValue(in);
        EXPECT_EQ(size.sliderController().doubleValue(), out) << in;
    }
    QVKBSSliderBarItem kernItem;
    QVKBSKerningSliderBarItemController kern("popover.text.KerningSlider", doc, &kernItem);
    // The kerning range has a negative end, and the clamp works on that side too: -150 becomes
    // -100.
    kern.sliderController().setDoubleValue(-150);
    EXPECT_EQ(kern.sliderController().doubleValue(), -100);
    EXPECT_EQ(kern.keyPathForSliderValue(), "values.popover.text.KerningSlider");

    // A drag of 100 steps over 0.5 s: one will at the start, one did at the
    // end, at most one intermediate write per 1/60 s between them.
    QVKBSSliderController& c = size.sliderController();
    // Opens the one bracket that the whole drag shares, which makes it a single undo step.
    c.onWillBeginContinuousTracking();
    // Writes are counted from here, so those made by the setter calls before the drag do not
    // disturb the throttle check.
    const int writesAtStart = info.writes;
    // Steps come every 5 ms, while 1/60 s is about 16.7 ms, so a write can follow the last one
    // after four steps, or 20 ms. That gives about 100 / 4 = 25 writes. The upper limit of 31 is
    // 0.5 s × 60 plus one at the start.
    for (int i = 1; i <= 100; ++i) {
        now = 100 + 0.005 * i;
        sizeItem.value = 20 + i;
        c.onSliderBarItem();
    }
    const int intermediate = info.writes - writesAtStart;
    // Ending the drag must write the last position, whether or not the throttle held that step
    // back: the size is 20 + 100 = 120 afterwards.
    c.onDidEndContinuousTracking();
    EXPECT_EQ(info.continuousWills, 1);
    EXPECT_EQ(info.continuousDids, 1);
    EXPECT_GE(intermediate, 25);
    EXPECT_LE(intermediate, 31);
    EXPECT_EQ(info.fontSize, 120);
    ASSERT_FALSE(info.titles.empty());
    EXPECT_EQ(info.titles.back(), "Size"); // "Undo Description Text" with "Text Format Size"
    // A tap is a complete change; a drag left open ends as done when the
    // strip goes.
    now += 1;
    sizeItem.value = 30;
    // A change with no tracking begun opens and closes its own bracket, so both counts go from 1
    // to 2.
    c.onSliderBarItem();
    EXPECT_EQ(info.continuousWills, 2);
    EXPECT_EQ(info.continuousDids, 2);
    c.onWillBeginContinuousTracking();
    // The strip can go away in the middle of a drag. The open will must still get its did, or the
    // undo step would never be closed.
    size.endOpenDrag();
    EXPECT_EQ(info.continuousDids, 3);
    EXPECT_FALSE(c.isSliding());
    // An accessory step with no increment moves a tenth of the range.
    sizeItem.altIncrementValue = 0;
    sizeItem.value = 100;
    c.onSliderAccessory(false);
    EXPECT_EQ(sizeItem.value, 128);
}

// The two sliders' settings (width, range, step, titles and accessories,
// undo title), and their refresh: on the notifications of 0x20000f only,
// never during a drag, kerning off and at 0 where it cannot be applied.
TEST_F(FunctionBarTest, TheTwoSlidersCarryTheirSettingsAndRefreshOnlyOnTheirMask)
{
    scene->selectObject(addTextLayer(), false, false);
    auto kbs = [](const char* key) { return QVLocalizedString(key, QVKBS_StringTable).toUTF8(); };
    QVKBSSliderBarItem sizeItem, kernItem;
    QVKBSFontSizeSliderBarItemController size("popover.text.FontSizeSlider", doc, &sizeItem);
    QVKBSKerningSliderBarItemController kern("popover.text.KerningSlider", doc, &kernItem);
    struct Want {
        QVKBSSliderBarItem* item;
        double min, max;
        const char *title, *minImage, *minText, *maxImage, *maxText;
    };
    // The keys of the texts are listed and not the texts themselves; the loop translates them
    // before it compares. The image names are compared as they stand.
    const Want wants[] = {
        {&sizeItem, 6, 288, "KBS - (Text) Font Size", "M_KBS_text_FontSizeIn", "KBS - (Text) Font Size Min",
         "M_KBS_text_FontSizeOut", "KBS - (Text) Font Size Max"},
        {&kernItem, -100, 100, "KBS - (Text) Kerning", "M_KBS_text_KerningIn", "KBS - (Text) Kerning In",
         "M_KBS_text_KerningOut", "KBS - (Text) Kerning Out"},
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(w.title);
        EXPECT_EQ(w.item->width, 174);
        EXPECT_EQ(w.item->minValue, w.min);
        EXPECT_EQ(w.item->maxValue, w.max);
        EXPECT_EQ(w.item->altIncrementValue, 1);
        EXPECT_EQ(w.item->accessibilityTitle, kbs(w.title));
        EXPECT_EQ(w.item->minimumValueAccessoryImage, w.minImage);
        EXPECT_EQ(w.item->minimumValueAccessoryDescription, kbs(w.minText));
        EXPECT_EQ(w.item->maximumValueAccessoryImage, w.maxImage);
        EXPECT_EQ(w.item->maximumValueAccessoryDescription, kbs(w.maxText));
    }
    // "Undo Description Text" is the format, its one argument the subject.
    std::string kerningTitle = QVLocalizedString("Undo Description Text").toUTF8();
    // Needed before the replacement: replace() throws when it is given npos as its position.
    ASSERT_NE(kerningTitle.find("%@"), std::string::npos);
    // The two characters of the placeholder are replaced by the translated subject, which builds
    // the title independently of the controller.
    kerningTitle.replace(kerningTitle.find("%@"), 2, QVLocalizedString("Text Format Kerning").toUTF8());
    EXPECT_EQ(kern.localizedUndoString().toUTF8(), kerningTitle);
    std::string sizeTitle = QVLocalizedString("Undo Description Text").toUTF8();
    sizeTitle.replace(sizeTitle.find("%@"), 2, QVLocalizedString("Text Format Size").toUTF8());
    EXPECT_EQ(size.localizedUndoString().toUTF8(), sizeTitle);
    EXPECT_EQ(kern.didChangeChannelAdditionalNotificationFlags(), 0u);
    EXPECT_EQ(size.didChangeChannelAdditionalNotificationFlags(), 0u);
    // The refreshed value is also published under the slider's key path, which is the word values,
    // a dot and the identifier. The entry exists as soon as the controller is made.
    EXPECT_EQ(QVKBSSliderBarItemBaseController::sharedValues().at("values.popover.text.FontSizeSlider"), 48);

    // Refreshed on the bits of 0x20000f only.
    info.fontSize = 60;
    size.updateWithNotificationFlags(0x10);
    EXPECT_EQ(sizeItem.value, 48) << "0x10 is outside the mask";
    // The five bits that make up 0x20000f, tried one at a time, so that a mask with one bit
    // missing fails on that bit.
    for (const std::uint32_t bit : {0x1u, 0x2u, 0x4u, 0x8u, 0x200000u}) {
        // The size changes before every notification, from 61 up to 65, so a value left from the
        // previous round cannot pass for a refresh.
        info.fontSize += 1;
        size.updateWithNotificationFlags(bit);
        EXPECT_EQ(sizeItem.value, info.fontSize) << std::hex << bit;
    }
    // Never during a drag.
    size.sliderController().onWillBeginContinuousTracking();
    const double dragged = sizeItem.value;
    info.fontSize = 90;
    // 0x1 belongs to the mask, so the running drag is the one thing that can hold this refresh
    // back.
    size.updateWithNotificationFlags(0x1);
    EXPECT_EQ(sizeItem.value, dragged);
    size.sliderController().onDidEndContinuousTracking();
    // Kerning where it cannot be applied: off and 0.
    info.kerning = 25;
    // Done first with kerning allowed, to show that 25 really arrives; the 0 further down then
    // comes from the refusal.
    kern.updateWithNotificationFlags(0x1);
    EXPECT_TRUE(kernItem.enabled);
    EXPECT_EQ(kernItem.value, 25);
    info.kerningOK = false;
    // The layer still answers 25, but the slider shows 0 and is disabled, so it does not display a
    // value that has no effect.
    kern.updateWithNotificationFlags(0x1);
    EXPECT_FALSE(kernItem.enabled);
    EXPECT_EQ(kernItem.value, 0);
    // Becoming visible refreshes from the selection.
    info.fontSize = 77;
    // No notification is sent here. The value may have changed while the slider was hidden, so
    // showing it has to read the selection again.
    size.setVisible(true);
    EXPECT_EQ(sizeItem.value, 77);
    // The 3D switch's accessibility title.
    QVKBSTextToggle3DViewController toggle(doc);
    EXPECT_EQ(toggle.accessibilityTitle(), kbs("KBS - (Text) Toggle 3D"));
}

TEST_F(FunctionBarTest, TheColourPickerOpensItsStepOnTheFirstChangeAndClosesItAtTheEnd)
{
    scene->selectObject(addTextLayer(), false, false);
    QVKBSColorPickerController picker("text.Color", doc);
    EXPECT_EQ(picker.pickerPhase(), 0);
    // Phase 1 means that the tracking has begun but no colour has come yet. No bracket is open, so
    // opening and closing the picker leaves nothing to undo.
    picker.onWillBeginContinuousTracking();
    EXPECT_EQ(picker.pickerPhase(), 1);
    picker.onDidEndContinuousTracking(); // no change: nothing applied
    EXPECT_EQ(info.continuousWills + info.continuousDids + info.writes, 0);
    picker.onWillBeginContinuousTracking();
    // Puts the first colour clear of the throttle's interval, so that it is certainly written.
    now += 1;
    // The first colour moves the picker to phase 2. The will is sent here and not at the beginning
    // of the tracking.
    picker.onChangedColor(KWColor(1, 0, 0, 1, KWColorSpaceCache::sRGB()));
    EXPECT_EQ(picker.pickerPhase(), 2);
    EXPECT_EQ(info.continuousWills, 1);
    picker.onChangedColor(KWColor(0, 1, 0, 1, KWColorSpaceCache::sRGB())); // within 1/60 s: dropped
    EXPECT_EQ(info.writes, 1);
    // With the clock moved on, the next colour is written again, inside the bracket that is still
    // open.
    now += 1;
    picker.onChangedColor(KWColor(0, 0, 1, 1, KWColorSpaceCache::sRGB()));
    EXPECT_EQ(info.writes, 2);
    // Cancelling ends the step just as a normal end does: the did is sent and the phase returns to
    // 0, so no bracket is left open.
    picker.onDidCancelContinuousTracking();
    EXPECT_EQ(picker.pickerPhase(), 0);
    EXPECT_EQ(info.continuousDids, 1);
    EXPECT_EQ(info.titles.back(), "Color"); // with "Text Face Color"
}

// The colour picker shows the text's face colour, refreshed on the bits of
// 0x20000f only and never while a tracking runs.
TEST_F(FunctionBarTest, TheColourPickerFollowsTheFaceColourOnItsMaskAndNeverWhileTracking)
{
    scene->selectObject(addTextLayer(), false, false);
    // Three different components, so a channel that is read in the wrong place would show.
    info.color = KWColor(0.2f, 0.4f, 0.6f, 1, KWColorSpaceCache::sRGB());
    QVKBSColorPickerController picker("text.Color", doc);
    EXPECT_NEAR(picker.pickerColor().getGreen(), 0.4, 1e-6) << "read when made";
    info.color = KWColor(1, 0, 0, 1, KWColorSpaceCache::sRGB());
    picker.updateWithNotificationFlags(0x10);
    EXPECT_NEAR(picker.pickerColor().getRed(), 0.2, 1e-6) << "0x10 is outside the mask";
    // The layer turned red before the previous notification; only this one, with a bit of the
    // mask, lets the picker see it, and red goes from 0.2 to 1.
    picker.updateWithNotificationFlags(0x200000);
    EXPECT_NEAR(picker.pickerColor().getRed(), 1.0, 1e-6);
    picker.onWillBeginContinuousTracking();
    info.color = KWColor(0, 0, 1, 1, KWColorSpaceCache::sRGB());
    // The bit is in the mask and the layer is blue by now, so it is the tracking that keeps the
    // picker's red.
    picker.updateWithNotificationFlags(0x1);
    EXPECT_NEAR(picker.pickerColor().getBlue(), 0.0, 1e-6) << "a tracking is never overwritten";
    picker.onDidEndContinuousTracking();
    // After the end the same kind of notification gets through again, which shows that the refusal
    // was tied to the tracking.
    picker.updateWithNotificationFlags(0x8);
    EXPECT_NEAR(picker.pickerColor().getBlue(), 1.0, 1e-6);
}

// The 3D switch and the appearance panel of the selected text: each change
// in one will/did bracket titled by the control that was used, the panel's
// face, outline, glow and drop-shadow switches hidden for 3D text, and
// each controller refreshed only by the notifications of its mask.
TEST_F(FunctionBarTest, TheTextSwitchesBracketEachChangeUnderTheTitleOfTheControlUsed)
{
    scene->selectObject(addTextLayer(), false, false);
    // Looks for the translated subject inside the title, so the wording around it does not matter.
    auto hasSubject = [](const std::string& title, const char* subject) {
        return title.find(QVLocalizedString(subject).toUTF8()) != std::string::npos;
    };

    QVKBSTextToggle3DViewController toggle(doc);
    // The button reads its state when it is about to appear, and the text is flat at this point.
    toggle.viewWillAppear();
    EXPECT_FALSE(toggle.buttonState());
    // Changes the text within one plain bracket. The button does not follow at once: its state
    // changes when a notification with a bit of its mask comes back.
    toggle.toggle3d();
    EXPECT_TRUE(info.threeD);
    EXPECT_EQ(info.wills, 1);
    EXPECT_EQ(info.dids, 1);
    ASSERT_FALSE(info.titles.empty());
    EXPECT_TRUE(hasSubject(info.titles.back(), "Text Layout Is 3D")) << info.titles.back();
    EXPECT_EQ(toggle.didChangeChannelAdditionalNotificationFlags(), 0x88000u);
    // Outside its mask 0x20806a a notification leaves the button as it is.
    toggle.updateWithNotificationFlags(0x1);
    EXPECT_FALSE(toggle.buttonState());
    // 0x8000 is part of 0x20806a, so now the button catches up with the text.
    toggle.updateWithNotificationFlags(0x8000);
    EXPECT_TRUE(toggle.buttonState());

    QVKBSTextAppearanceViewController appearance(doc);
    // The text is still 3D from the switch above, so the panel starts with its four switches off,
    // while bold and alignment stay usable.
    appearance.viewWillAppear();
    // 3D text: face, outline, glow and drop shadow are off and hidden.
    for (bool enabled : appearance.state().appearanceEnabled)
        EXPECT_FALSE(enabled);
    EXPECT_TRUE(appearance.state().boldEnabled);
    EXPECT_TRUE(appearance.state().alignmentEnabled);
    info.threeD = false;
    // The strip's buttons follow each update of the state, and only those.
    int told = 0;
    // Counts the reports to the strip, so the test can tell an update that changed the state from
    // a notification that was ignored.
    appearance.stateChanged = [&] { ++told; };
    appearance.updateWithNotificationFlags(0x1); // outside 0x20002e
    EXPECT_FALSE(appearance.state().appearanceEnabled[0]);
    EXPECT_EQ(told, 0);
    // 0x20 is part of 0x20002e. The one report expected is for this update, as the ignored
    // notification before it made none.
    appearance.updateWithNotificationFlags(0x20);
    EXPECT_EQ(told, 1);
    for (bool enabled : appearance.state().appearanceEnabled)
        EXPECT_TRUE(enabled);
    EXPECT_TRUE(appearance.state().appearanceOn[0]) << "the face is on";
    EXPECT_TRUE(appearance.state().alignment[0]) << "left aligned";

    // One control of the panel: what to press, the number that the panel then remembers as last
    // used, and the subject that the undo title must contain.
    struct Case {
        const char* what;
        std::function<void()> act;
        std::uint64_t last;
        const char* subject;
    };
    // The numbers run from 1 to 7 in the order of the controls. The undo title depends on the
    // number, so a control that forgets to set it would carry the title of the one used before.
    const Case cases[] = {
        {"centre", [&] { appearance.onAlignmentSegmentChanged(1); }, 1, "Text Paragraph Alignment"},
        {"bold", [&] { appearance.onBoldfaceToggle(); }, 2, "Text Bold"},
        {"italic", [&] { appearance.onItalicsToggle(); }, 3, "Text Italic"},
        {"face", [&] { appearance.onFace(); }, 4, "Text Face"},
        {"outline", [&] { appearance.onOutline(); }, 5, "Text Outline"},
        {"glow", [&] { appearance.onGlow(); }, 6, "Text Glow"},
        {"drop shadow", [&] { appearance.onDropShadow(); }, 7, "Text Drop Shadow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counts run on through all the cases, so each case takes its own starting point and
        // expects exactly one more of each.
        const int wills = info.wills, dids = info.dids, writes = info.writes;
        c.act();
        EXPECT_EQ(appearance.lastAppearance(), c.last);
        EXPECT_EQ(info.wills, wills + 1);
        EXPECT_EQ(info.dids, dids + 1);
        EXPECT_EQ(info.writes, writes + 1);
        EXPECT_TRUE(hasSubject(info.titles.back(), c.subject)) << info.titles.back();
        // Asks the controller again after the change: the title has to stay that of the last
        // control, and equal the one that opened the bracket.
        EXPECT_EQ(appearance.localizedUndoString().toUTF8(), info.titles.back());
    }
    EXPECT_EQ(info.alignmentSet, 1.0) << "the centre segment sets alignment 1";
    EXPECT_EQ(appearance.didChangeChannelAdditionalNotificationFlags(), 0x8000u);

    // Without a text object the switches do nothing.
    scene->clearSelection();
    // Clearing the selection alone might leave a current object that still answers with a text
    // delegate, so both are cleared.
    scene->setCurrentObject(nullptr);
    const int wills = info.wills;
    toggle.toggle3d();
    appearance.onBoldfaceToggle();
    EXPECT_EQ(info.wills, wills);
}

// The strip's appearance panel: a bold button that cannot apply is shown
// disabled; the face, outline, glow and drop-shadow switches hide for 3D text
// and come back when it turns flat, while the panel stays open.
TEST_F(FunctionBarTest, TheAppearancePanelDisablesBoldAndHidesTheFourSwitchesAsTheTextChanges)
{
    scene->selectObject(addTextLayer(), false, false);
    // Set before the strip is shown, so the panel meets a text that cannot be made bold from the
    // start.
    info.boldOK = false;
    controller->setFunctionStripShown(true);
    // Lets the work waiting in the loop run before the strip is looked at. The same is done after
    // each later change.
    loop.runUntilIdle();
    QVKBSFunctionStripView* strip = controller->functionStrip();
    ASSERT_NE(strip, nullptr);
    strip->openPopover("text.Appearance");
    loop.runUntilIdle();
    ui::View* boldRow = strip->viewForShortIdentifier("popover.text.AppearanceAlignBoldItalic");
    ui::View* switchRow = strip->viewForShortIdentifier("popover.text.AppearanceFaceOutlineGlowDropShadow");
    ASSERT_NE(boldRow, nullptr);
    ASSERT_NE(switchRow, nullptr);
    // Finds a button by its translated title among the direct children of a row, and gives null
    // when there is none, so a button left out can be told from one that is disabled.
    auto button = [](ui::View* row, const char* key) -> WGButton* {
        const std::string title = QVLocalizedString(key, QVKBS_StringTable).toUTF8();
        for (const auto& v : row->subviews())
            if (auto* b = dynamic_cast<WGButton*>(v.get()); b && b->title() == title)
                return b;
        return nullptr;
    };
    WGButton* bold = button(boldRow, "KBS - (Text) Boldface");
    ASSERT_NE(bold, nullptr) << "shown, not left out";
    EXPECT_FALSE(bold->isEnabled());
    EXPECT_FALSE(bold->isHidden());
    const char* switches[] = {"KBS - (Text) Face", "KBS - (Text) Outline", "KBS - (Text) Glow",
                              "KBS - (Text) Drop Shadow"};
    // Checks the four switches together: hidden and disabled, or shown, enabled and standing side
    // by side. An assertion that fails in here leaves the lambda, not the test.
    auto expectSwitches = [&](bool shown, const char* when) {
        // Starts left of 0 so that a first button at 0 passes. Afterwards it holds the right edge
        // of the button before, which rules out overlaps and gaps of nothing.
        double right = -1;
        for (const char* key : switches) {
            WGButton* b = button(switchRow, key);
            ASSERT_NE(b, nullptr) << key;
            EXPECT_EQ(b->isHidden(), !shown) << key << ", " << when;
            EXPECT_EQ(b->isEnabled(), shown) << key << ", " << when;
            if (shown) {
                EXPECT_GT(b->frame().origin.x, right) << key << " stands right of the one before";
                right = b->frame().origin.x + b->frame().size.width;
            }
        }
    };
    expectSwitches(true, "flat text");

    // The text turns 3D and bold can apply, with the panel open.
    info.threeD = true;
    info.boldOK = true;
    // 0x20 is in the panel's mask. It goes through the document this time, so the whole way from
    // the document to the open panel is tested.
    doc->postNotification(0x20);
    loop.runUntilIdle();
    // The pointers were taken before the change and are used again, so the panel has to update its
    // buttons in place and must not rebuild them.
    EXPECT_TRUE(bold->isEnabled());
    expectSwitches(false, "3D text");
    info.threeD = false;
    doc->postNotification(0x20);
    loop.runUntilIdle();
    expectSwitches(true, "flat again");
    // Closes the panel and hides the strip while the window is still there, then lets the loop
    // finish what that started.
    strip->closePopover();
    controller->setFunctionStripShown(false);
    loop.runUntilIdle();
}

// The timing panel's buttons send the play-range and transport commands of
// their models through the responder chain.
TEST_F(FunctionBarTest, TheTimingPanelSendsTheCommandsOfItsModels)
{
    scene->selectObject(addLayer("A"), false, false);
    QVKBSTimingOptionsViewController timing(doc);
    // The selection and the making of the panel may have sent something; the list should hold what
    // the buttons send.
    sent.clear();
    timing.onGoToIn();
    timing.onGoToOut();
    timing.onMarkIn();
    timing.onMarkOut();
    timing.onPlaySelection();
    EXPECT_EQ(sent, (std::vector<std::string>{"gotoHeadOfSelectedObjects:", "gotoTailOfSelectedObjects:",
                                              "setSelectedInPoint:", "setSelectedOutPoint:", "playAround:"}));
}

// Go to in or out while playing pauses, sends and plays again; stopped, it
// only sends. Play Selection pauses first. The tool panel follows the tool on
// the notifications of 0x68 and scrolls its selected segment into view.
TEST_F(FunctionBarTest, TheTimingPanelKeepsPlayingAcrossAGoToAndTheToolPanelScrollsToTheCurrentTool)
{
    scene->selectObject(addLayer("A"), false, false);
    scene->setPlayRange(KWTimeRange(kCMTimeZero, frames(20)));
    // Playback without a window: the viewer bound by hand, its jobs dropped.
    QVGLViewer* viewer = canvas->activeView();
    ASSERT_NE(viewer, nullptr);
    viewer->setDocument(doc);
    // Takes the playback's jobs and does nothing with them, so the canvas counts as playing
    // without rendering a frame.
    viewer->setPlaybackJobSink({[](NBRenderJob*) {}, [](NBUserJob*) {}});
    QVKBSTimingOptionsViewController timing(doc);
    std::vector<bool> playingWhenSent;
    // Notes at the very moment of each command whether the canvas is playing. Looking afterwards
    // would not show the pause, because playing has started again by then.
    QVKBSDocumentFunctionBarManager::setActionSender([&](const std::string& a) {
        sent.push_back(a);
        playingWhenSent.push_back(canvas->isPlaying());
        return true;
    });
    canvas->play(nullptr);
    ASSERT_TRUE(canvas->isPlaying());
    timing.onGoToIn();
    EXPECT_TRUE(canvas->isPlaying()) << "playing again after the go-to";
    timing.onGoToOut();
    EXPECT_TRUE(canvas->isPlaying());
    timing.onPlaySelection();
    EXPECT_EQ(sent, (std::vector<std::string>{"gotoHeadOfSelectedObjects:", "gotoTailOfSelectedObjects:", "playAround:"}));
    EXPECT_EQ(playingWhenSent, (std::vector<bool>{false, false, false})) << "paused while each is sent";
    // From here on the canvas is stopped, so a go-to must not start it.
    canvas->pause(nullptr);
    sent.clear();
    timing.onGoToIn();
    EXPECT_FALSE(canvas->isPlaying()) << "stopped: only the go-to";
    EXPECT_EQ(sent, std::vector<std::string>{"gotoHeadOfSelectedObjects:"});
    // Puts a plain recorder back in place of the one that refers to a local variable of this test.
    QVKBSDocumentFunctionBarManager::setActionSender([this](const std::string& a) {
        sent.push_back(a);
        return true;
    });

    QVKBSToolSelectionViewController tools(doc);
    // The scroll limits depend on the width of the panel, so it is set before the selected segment
    // is scrolled into view.
    tools.setScrollViewWidth(200);
    tools.viewWillAppear();
    EXPECT_EQ(tools.selectedSegment(), 0) << "the edit tool: tool.Select";
    EXPECT_EQ(tools.scrollOffset(), 0);
    canvas->setCurrentToolID(QVToolClassID("QVPanTool"), nullptr, false);
    tools.updateWithNotificationFlags(0x10);
    EXPECT_EQ(tools.selectedSegment(), 0) << "0x10 is outside the mask";
    // The result is the length of the animation: 0.4 when it is animated, and 0 in the call
    // further down that is not.
    EXPECT_EQ(tools.scrollSelectedSegmentToVisibleAnimated(true), 0.4);
    // 0x40 is part of 0x68, so now the panel takes up the pan tool, whose row is tool.Hand.
    tools.updateWithNotificationFlags(0x40);
    const auto& models = tools.validIdentifierModelsForCurrentDocumentState();
    ASSERT_GT(models.size(), 4u);
    const int hand = tools.selectedSegment();
    ASSERT_EQ(models[std::size_t(hand)]->shortIdentifier, "tool.Hand");
    const std::vector<double> widths = tools.segmentWidths();
    const double total = std::accumulate(widths.begin(), widths.end(), 0.0);
    EXPECT_EQ(widths.front(), 68);
    EXPECT_EQ(widths.back(), 68);
    // The farthest the control can scroll, in whole points. With 27 segments, for example, the
    // total would be 2 × 68 + 25 × 72 = 1936, and in a panel 200 wide the limit 1736.
    const double largest = std::trunc(total - 200);
    // Every segment before the selected one counts as 72 here, the narrower first one as well, and
    // the result stops at the limit.
    EXPECT_EQ(tools.scrollOffset(), std::min(hand * 72.0, largest));
    tools.rightToLeft = true;
    EXPECT_EQ(tools.scrollSelectedSegmentToVisibleAnimated(false), 0.0);
    // From right to left the same distance is measured from the other end, so the offset is the
    // limit minus the offset of the other direction.
    EXPECT_EQ(tools.scrollOffset(), largest - std::min(hand * 72.0, largest));
    tools.rightToLeft = false;
    // A control narrower than its panel never scrolls.
    tools.setScrollViewWidth(total + 100);
    tools.scrollSelectedSegmentToVisibleAnimated(false);
    EXPECT_EQ(tools.scrollOffset(), 0);
    canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, false);
}

TEST_F(FunctionBarTest, ThePlayRangeViewPlacesFractionsInItsUsableWidth)
{
    QVKBSProjectNavigatorPlayRangeView view(ui::Rect(0, 0, 433, 30));
    view.updateInPointWithPercent(0.25);
    view.updateOutPointWithPercent(1.5);
    // -1 is taken as 0, just as the out point of 1.5 is taken as 1.
    view.updateCurrentTimeWithPercent(-1);
    EXPECT_EQ(view.outPointPercent(), 1);
    EXPECT_EQ(view.currentTimePercent(), 0);
    // Half of the margin of 33 lies on each side: 433 - 33 = 400 is usable and it starts at 16.5.
    // So 0.25 falls at 16.5 + 100 = 116.5.
    EXPECT_EQ(QVKBSProjectNavigatorPlayRangeView::usableWidth(433), 400);
    EXPECT_EQ(QVKBSProjectNavigatorPlayRangeView::positionForPercent(433, 0.25), 116.5);
    // The area that takes a touch is 72 wide and centred on the handle: 116.5 - 36 = 80.5 for the
    // in point, and 416.5 - 36 = 380.5 for the out point.
    EXPECT_EQ(view.inHandleHitRect(), ui::Rect(80.5, 0, 72, 30));
    EXPECT_EQ(view.outHandleHitRect(), ui::Rect(380.5, 0, 72, 30));
    view.updateInPointWithPercent(0);
    // At fraction 0 the area begins left of the view, 16.5 - 36 = -19.5, and is not cut off there.
    EXPECT_EQ(view.inHandleHitRect().origin.x, -19.5);
    // A view narrower than its margins puts everything at 16.5 rather than
    // mirrored to the left.
    for (double w : {33.0, 20.0, 0.0}) {
        // 33 is the border case, with a usable width of exactly 0; for 20 and 0 the difference
        // would be negative if it were not held at 0.
        QVKBSProjectNavigatorPlayRangeView narrow(ui::Rect(0, 0, w, 30));
        narrow.updateOutPointWithPercent(1);
        EXPECT_EQ(QVKBSProjectNavigatorPlayRangeView::positionForPercent(w, 1), 16.5) << w;
        EXPECT_EQ(narrow.outHandleHitRect().origin.x, 16.5 - 36) << w;
    }
    QVKBSProjectNavigatorDimmedOutsidePlayRangeView dimmed(ui::Rect(0, 0, 400, 30));
    dimmed.updateInPointWithPercent(0.25);
    dimmed.updateOutPointWithPercent(0.75);
    // This view uses its full width without margins. A quarter of 400 is 100, and the dimming ends
    // 2 points before it; on the other side it starts 2 points after 300.
    EXPECT_EQ(dimmed.leftDimmedRect(), ui::Rect(0, 0, 98, 30));
    EXPECT_EQ(dimmed.rightDimmedRect(), ui::Rect(302, 0, 100, 30));
}

TEST_F(FunctionBarTest, TimeMapsToFractionsOfTheTrackAndBack)
{
    // 150 frames at 30 fps: the track is 149 frames long.
    scene->setTimeRange(KWTimeRange(kCMTimeZero, frames(150)));
    // The last frame has to be fraction 1, so the length to divide by is 149 frames and not 150.
    EXPECT_DOUBLE_EQ(percentOfActiveRangeForDocument(doc, frames(149)), 1.0);
    EXPECT_DOUBLE_EQ(percentOfActiveRangeForDocument(doc, frames(298)), 2.0); // unclamped
    EXPECT_TRUE(timeForDocumentPercent(doc, 0.25, true) == frames(37)); // 37.25
    EXPECT_TRUE(timeForDocumentPercent(doc, 0.26, true) == frames(39)); // 38.74
    // Without snapping the time keeps its part of a frame: 0.26 × 149 = 38.74 frames, or about
    // 1.2913 s.
    EXPECT_NEAR(CMTimeGetSeconds(timeForDocumentPercent(doc, 0.26, false)), 38.74 / 30, 1e-4);
    // This direction does clamp: fractions past either end give the last frame or the start,
    // whether snapping is on or not.
    EXPECT_TRUE(timeForDocumentPercent(doc, 2, true) == frames(149));
    EXPECT_TRUE(timeForDocumentPercent(doc, -1, false) == kCMTimeZero);
    // One frame long: every time is at fraction 0.
    scene->setTimeRange(KWTimeRange(kCMTimeZero, frames(1)));
    for (int f : {0, 1, 10})
        EXPECT_EQ(percentOfActiveRangeForDocument(doc, frames(f)), 0.0) << f;
    // No document counts as a track without length, so the caller needs no check of its own.
    EXPECT_EQ(percentOfActiveRangeForDocument(nullptr, frames(3)), 0.0);
}

TEST_F(FunctionBarTest, TheNavigatorLaysOutThumbnailsScrubsAndSnapsWithinEightPixels)
{
    // The shape of the picture decides the width of a thumbnail: 30 high at 1920 to 1080 gives
    // 53.3, cut to 53. Square pixels keep the calculation free of another factor.
    scene->getSettings().width = 1920;
    scene->getSettings().height = 1080;
    scene->getSettings().pixelAspectRatio = 1;
    scene->setTimeRange(KWTimeRange(kCMTimeZero, frames(300)));
    scene->setPlayRange(KWTimeRange(kCMTimeZero, frames(300)));
    QVKBSProjectNavigatorViewController nav(doc);
    // Adds the 33 of the track's margins and another 76 to the strip, so that exactly 600 points
    // are left for the thumbnails.
    nav.setViewFrame(ui::Rect(0, 0, 600 + 33 + 76, 30)); // a 600-point strip
    ASSERT_EQ(nav.framesContainerView().bounds().size.width, 600);
    nav.addFrames();
    // 600 / 53 is 11.3, so a twelfth thumbnail is needed to cover the rest of the strip.
    ASSERT_EQ(nav.frameViewControllers().size(), 12u); // 53 points each
    EXPECT_EQ(nav.frameViewControllers()[0]->frame()->size.width, 53);

    // 300 frames over 600 points: 2 points a frame, 20 points a second.
    auto* markers = new QVTimeMarkerSet();
    markers->insert(QVTimeMarker(frames(60)));
    scene->getRootChannel()->setTimeMarkers(markers);
    // The snap points are collected here, so the marker has to be in the scene before this call.
    nav.findSnaps();
    // 300 frames at 30 a second are 10 s, so the strip shows 60 points a second and 2 points a
    // frame.
    const double pps = 600 / 10.0;
    struct Case {
        int frame;
        bool snaps;
    };
    // A marker at frame 60 (120 pixels at 60 px/s is 2 s × 60): 4 frames =
    // 8 pixels away snaps, 5 frames (10 pixels) does not... at 60 px/s a
    // frame is 2 pixels.
    const Case cases[] = {{64, true}, {56, true}, {65, false}, {55, false}};
    for (const Case& c : cases) {
        CMTime nearest = kCMTimeZero;
        // The distance starts at infinity, so the first snap point in reach is always nearer than
        // what was found before.
        double delta = std::numeric_limits<double>::infinity();
        nav.checkSnapDelta(frames(c.frame), 0, nearest, delta, pps);
        // nearest is an offset to add and not a time: from frame 64 it is -4 frames, which lands
        // on 60. From frame 65 it stays zero, and 65 is not 60.
        EXPECT_EQ(CMTimeCompare(KW_CMTimeSaferAdd(frames(c.frame), nearest), frames(60)) == 0, c.snaps) << c.frame;
    }
    // 9 pixels at 1 px a frame: frame 69 is 9 pixels from the marker.
    CMTime nearest = kCMTimeZero;
    double delta = std::numeric_limits<double>::infinity();
    nav.checkSnapDelta(frames(69), 0, nearest, delta, 30);
    EXPECT_TRUE(nearest == kCMTimeZero);
    // Goes on with the same nearest and delta, which the call before left without a snap. At 30
    // points a second, 8 frames are 8 points, which is still in reach.
    nav.checkSnapDelta(frames(68), 0, nearest, delta, 30);
    EXPECT_TRUE(KW_CMTimeSaferAdd(frames(68), nearest) == frames(60));

    // Scrubbing to the strip's middle moves the scene's time; a handle drag
    // past the other end stops at a one-frame range and undoes in one step.
    nav.updateTimelineToPosition(300, false, true);
    EXPECT_TRUE(scene->getCurrentTime() == frames(150)) << CMTimeGetSeconds(scene->getCurrentTime());
    nav.onPlayRangeGesture(true, QVKBSProjectNavigatorViewController::GestureState::began, 100);
    // 700 lies beyond the strip's 600 points, and beyond the out point too. The in point stops at
    // the last frame, 299, which leaves a range one frame long.
    nav.onPlayRangeGesture(true, QVKBSProjectNavigatorViewController::GestureState::changed, 700);
    nav.onPlayRangeGesture(true, QVKBSProjectNavigatorViewController::GestureState::ended, 700);
    // Undo works on closed groups, so the group that the drag's changes fell into is closed before
    // undo is called.
    document->undoManager()->closeEventGroup();
    EXPECT_TRUE(scene->getPlayRange().start == frames(299));
    EXPECT_TRUE(scene->getPlayRange().duration == frames(1));
    document->undoManager()->undo();
    // A single undo brings back both the start and the length, so the changes between began and
    // ended count as one step.
    EXPECT_TRUE(scene->getPlayRange().start == kCMTimeZero);
    EXPECT_TRUE(scene->getPlayRange().duration == frames(300));
}

// Shown, the navigator updates at once (a pass 0.001 s after it starts, then
// every 1/60 s); stopped, no timer is left.
TEST_F(FunctionBarTest, TheNavigatorsFirstUpdatePassComesRightAfterItStarts)
{
    QVKBSProjectNavigatorViewController nav(doc);
    nav.setViewFrame(ui::Rect(0, 0, 600 + 33 + 76, 30));
    // The navigator's view is put into a parent, as it would be in a shown strip, before the
    // updating starts.
    ui::View parent(ui::Rect(0, 0, 800, 40));
    parent.addSubview(nav.sharedView());
    // Only marks the layout as due; the check below makes sure that no thumbnails are made until a
    // pass runs.
    nav.setNeedsUpdateAll();
    ASSERT_TRUE(nav.frameViewControllers().empty());
    nav.startUpdating();
    EXPECT_TRUE(nav.isUpdating());
    // 2 ms is past the first pass at 1 ms, but well before 1/60 s, about 16.7 ms. The thumbnails
    // can therefore come from the early pass only.
    loop.advance(0.002);
    EXPECT_FALSE(nav.frameViewControllers().empty()) << "laid out before the first 1/60 s tick";
    nav.stopUpdating();
    EXPECT_FALSE(nav.isUpdating());
    // Runs the loop on for several intervals, so that a timer left behind would fire here, while
    // the navigator still exists.
    loop.advance(0.1);

    // Stopped before its first pass came, nothing is laid out.
    QVKBSProjectNavigatorViewController stopped(doc);
    stopped.setViewFrame(ui::Rect(0, 0, 600 + 33 + 76, 30));
    parent.addSubview(stopped.sharedView());
    stopped.setNeedsUpdateAll();
    stopped.startUpdating();
    // No time passes between the start and the stop, so the first pass is still waiting when it is
    // cancelled.
    stopped.stopUpdating();
    // Far longer than both the 1 ms and the 1/60 s, so a pass that was not cancelled would have
    // run by now.
    loop.advance(0.1);
    EXPECT_TRUE(stopped.frameViewControllers().empty()) << "the pending first pass was cancelled";
}

TEST_F(FunctionBarTest, AThumbnailDeliveredAfterItsFrameWasReplacedOrReleasedIsDropped)
{
    std::vector<std::uint64_t> generations;
    // Accepts the jobs and renders nothing. Pictures then reach the frame only when the test
    // delivers them, with the generation it chooses.
    QVKBSProjectNavigatorFrame::setEnqueueHook([](QVNBBuilderJob&) { return 0; });
    QVKBSProjectNavigatorFrameViewController vc;
    auto frame = std::make_shared<QVKBSProjectNavigatorFrame>(doc);
    frame->renderSizePixels = ui::Size{32, 18};
    frame->renderDelegate = &vc;
    vc.setFrame(frame);
    frame->render();
    // Kept from the first render; the second one gives the frame a newer number, which makes this
    // one out of date.
    const std::uint64_t first = frame->generation();
    frame->render();
    ui::Image picture(32, 18);
    frame->deliverResult(first, picture); // an older render's result
    EXPECT_TRUE(frame->image.isNull());
    // The same picture with the current number is taken, so the refusal before was due to the
    // number and not to the picture.
    frame->deliverResult(frame->generation(), picture);
    EXPECT_FALSE(frame->image.isNull());
    // A copy continues the numbering: the old frame's results never fit it.
    auto copy = frame->copy();
    EXPECT_TRUE(copy->image.isNull());
    // The copy gets a delegate, so the result below is refused for its old number and not for want
    // of someone to report to.
    copy->renderDelegate = &vc;
    copy->deliverResult(first, picture);
    EXPECT_TRUE(copy->image.isNull());
    // Without a delegate nothing renders or reports.
    copy->renderDelegate = nullptr;
    const std::uint64_t before = copy->generation();
    // With no delegate the number does not move, which shows that the render stopped before it
    // asked for a job.
    copy->render();
    EXPECT_EQ(copy->generation(), before);
}

// A thumbnail's job carries the scene's render manager's tag, by which the
// scene going away cancels and waits for it; a scene without a manager gets
// no job at all, since nothing would keep one from building from the scene
// after it went.
TEST_F(FunctionBarTest, AThumbnailRendersOnlyUnderItsScenesRenderManagersTag)
{
    std::vector<std::uint64_t> tags;
    // Looks at the tag of each job as it is queued, and lets none of them run.
    QVKBSProjectNavigatorFrame::setEnqueueHook([&tags](QVNBBuilderJob& job) {
        tags.push_back(job.GetUserTag());
        return 0;
    });
    QVKBSProjectNavigatorFrameViewController vc;
    auto frame = std::make_shared<QVKBSProjectNavigatorFrame>(doc);
    frame->renderSizePixels = ui::Size{32, 18};
    frame->renderDelegate = &vc;
    vc.setFrame(frame);
    ASSERT_NE(scene->getRenderManager(), nullptr);
    EXPECT_TRUE(frame->renderScene(scene, kCMTimeZero));
    // Compares the whole list, which checks the tag and also that a single job was queued.
    EXPECT_EQ(tags, (std::vector<std::uint64_t>{scene->getRenderManager()->getJobTag()}));
    // The scene itself stays alive, so the missing manager is the one reason left for refusing.
    scene->setRenderManager(nullptr);
    const std::uint64_t before = frame->generation();
    // Both ways in are tried, the direct one and render(). Neither queues a job, and the
    // generation stays as it was, so a result still under way would not be made out of date.
    EXPECT_FALSE(frame->renderScene(scene, kCMTimeZero));
    frame->render();
    EXPECT_EQ(tags.size(), 1u) << "no job without a render manager";
    EXPECT_EQ(frame->generation(), before);
}

// A thumbnail's answer comes from a render worker: it reaches its frame only
// on the main loop, and when no main loop is there (as while a window or the
// program tears down) it is dropped instead of handed to the frame on the
// worker, beside the main thread that owns the frame.
TEST_F(FunctionBarTest, AThumbnailAnswerFromAWorkerReachesItsFrameOnlyThroughTheMainLoop)
{
    // A counted reference, because the answer is given after the hook has returned and the job has
    // to live until then.
    NBRef<QVNBBuilderJob> held;
    // Each render replaces the held job, so the answer below always belongs to the latest render.
    QVKBSProjectNavigatorFrame::setEnqueueHook([&held](QVNBBuilderJob& job) {
        held = &job;
        return 0;
    });
    QVKBSProjectNavigatorFrameViewController vc;
    auto frame = std::make_shared<QVKBSProjectNavigatorFrame>(doc);
    frame->renderSizePixels = ui::Size{32, 18};
    frame->renderDelegate = &vc;
    vc.setFrame(frame);
    // Plays the part of a render worker: it calls the job's client from another thread, with a
    // picture or with a cancellation. The join means that the answer has been given in full when
    // this returns.
    const auto answerFromAWorker = [&held](bool cancelled) {
        auto result = std::make_shared<QVRenderResult>();
        result->image = std::make_shared<KWBitmap>(32, 18, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
        std::thread worker([&] {
            if (cancelled)
                held->getClient()->renderNodeCancelled(nullptr, nullptr);
            else
                held->getClient()->renderNodeFinished(nullptr, &result);
        });
        worker.join();
    };

    frame->render();
    ASSERT_TRUE(held);
    answerFromAWorker(false);
    // The worker has finished, yet the frame is still empty, so the picture must be waiting for
    // the main loop.
    EXPECT_TRUE(frame->image.isNull()) << "taken on the worker";
    loop.runUntilIdle();
    EXPECT_FALSE(frame->image.isNull()) << "the main loop hands the picture over";

    // Without a main loop neither a picture nor a cancellation reaches the
    // frame, then or later.
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "finished");
        // The starting picture is chosen so that a wrong delivery would show: a finished answer
        // could fill the empty image, and a cancelled one could clear the existing one.
        const ui::Image before = cancelled ? ui::Image(32, 18) : ui::Image();
        frame->image = before;
        frame->render();
        // Takes the loop away after the render was queued and before the answer comes, as happens
        // when a program ends with renders under way.
        rt::MainLoop::install(nullptr);
        answerFromAWorker(cancelled);
        rt::MainLoop::install(&loop);
        // Running the loop that was put back shows that the answer was really dropped and not kept
        // for later.
        loop.runUntilIdle();
        EXPECT_EQ(frame->image.isNull(), before.isNull());
    }
    // Lets the job go while the frame and its controller still exist; held was declared first and
    // would otherwise be destroyed after them.
    held = nullptr;
}

TEST_F(FunctionBarTest, TheFactoryHandsTheHostsCurrentOwnerToItsOwnerControllerOnlyInsideTheHost)
{
    QVKBSDocumentOwnerController owner(doc, nullptr);
    QVKBSItemFactory factory(&owner);
    const std::shared_ptr<QVDocumentOwner> first = owner.documentOwner();
    // Ends the test if there is no owner, since its identifier is read further down.
    ASSERT_TRUE(first);
    // Outside the host nothing observes the host's notification.
    ASSERT_FALSE(QVKBSItemFactory::isRLT());
    rt::Notification n;
    n.name = QVKBSHostObservations::kCurrentDocumentOwnerChanged;
    n.userInfo[QVKBSHostObservations::kDocumentOwnerKey] = "no such owner";
    // The posted identifier matches no owner, so if anything listened, the owner would be lost and
    // the next check would fail.
    rt::NotificationCenter::defaultCenter().post(n);
    EXPECT_EQ(owner.documentOwner(), first);
    // Told directly: the same owner changes nothing, another is taken.
    factory.onCurrentDocumentOwnerChanged(first->documentOwnerIdentifier());
    EXPECT_EQ(owner.documentOwner(), first);
    // An identifier that matches no owner is still taken as a change, and the controller is left
    // with none.
    factory.onCurrentDocumentOwnerChanged("no such owner");
    EXPECT_EQ(owner.documentOwner(), nullptr);
    // The factory's owner is the controller it was given, not the document's owner inside it, so
    // it stays the same when that one changes.
    EXPECT_EQ(factory.documentOwner(), &owner);
}

TEST_F(FunctionBarTest, AThumbnailRendersWithTheCanvassQualityButNeverItsReducedResolution)
{
    const QVCanvasState* canvasState = doc->getCanvasState();
    // The settings come from the viewer state of the active view, or of view 0 if the document has
    // no canvas state.
    QVViewerState* viewer = doc->getViewerState(canvasState ? canvasState->getActiveView() : 0);
    ASSERT_NE(viewer, nullptr);
    // Each setting is given a definite value, so the parameters can be compared with them one by
    // one. Dynamic resolution is turned on because that is the setting the thumbnail must not
    // follow.
    viewer->setRenderQuality(0);
    viewer->setShapeAntialiasing(false);
    viewer->setShowMotionBlur(true);
    viewer->setDynamicResolution(true);
    // Empty until a job is queued, so the assertion below also shows that the render got that far.
    // It keeps its own copy, which outlives the hook.
    std::optional<QVRenderParams> taken;
    QVKBSProjectNavigatorFrame::setEnqueueHook([&taken](QVNBBuilderJob& job) {
        taken = job.getParams();
        return 0;
    });
    QVKBSProjectNavigatorFrameViewController vc;
    auto frame = std::make_shared<QVKBSProjectNavigatorFrame>(doc);
    frame->renderSizePixels = ui::Size{32, 18};
    frame->renderDelegate = &vc;
    vc.setFrame(frame);
    frame->render();
    ASSERT_TRUE(taken);
    EXPECT_EQ(int(taken->getRenderQuality()), 0);
    EXPECT_FALSE(taken->getDoShapeAntialiasing());
    EXPECT_TRUE(taken->getMotionBlur());
    EXPECT_FALSE(taken->getReducedResolutionMedia());
    // The size comes from the frame's own 32 by 18 and not from the canvas.
    EXPECT_EQ(taken->getImageAttr().width, 32);
}

// A repeating proxy timer calls its target while the target lives; once
// the target has gone (or was cleared) the next firing calls nothing and
// stops the timer.
TEST_F(FunctionBarTest, AProxyTimerStopsAtItsFirstFiringWithoutATarget)
{
    for (const bool cleared : {false, true}) {
        SCOPED_TRACE(cleared ? "target cleared" : "target released");
        // The test holds the one strong reference, so the reset below really destroys the target.
        auto target = std::make_shared<int>(0);
        int calls = 0;
        auto proxy = std::make_shared<QVKBSTimerWithWeakTargetProxy>();
        proxy->setTarget(target, [&calls] { ++calls; });
        // The timer is kept, so that its validity can still be asked after it has stopped.
        const std::shared_ptr<rt::RunLoopTimer> timer = QVKBSTimerWithWeakTargetProxy::scheduledTimer(proxy, 0.1, true);
        ASSERT_NE(timer, nullptr);
        // Every 0.1 s, so within 0.35 s it fires at 0.1, 0.2 and 0.3. The spare 0.05 keeps the
        // count away from rounding at a border.
        loop.advance(0.35);
        EXPECT_EQ(calls, 3);
        EXPECT_TRUE(timer->isValid());
        if (cleared)
            proxy->clearTarget();
        else
            target.reset();
        EXPECT_FALSE(proxy->hasTarget());
        // Reaches 0.45 and so covers the firing at 0.4, which finds no target. The timer ends
        // itself at that firing, not at the moment the target goes.
        loop.advance(0.1);
        EXPECT_EQ(calls, 3) << "nothing called";
        EXPECT_FALSE(timer->isValid()) << "the timer stopped itself";
        // Time for about five more firings, none of which may come.
        loop.advance(0.5);
        EXPECT_EQ(calls, 3);
    }
}

TEST_F(FunctionBarTest, ToolSegmentsAndTheNumberLabelFollowTheirRules)
{
    // The arguments are the index and the last index. A single segment is the first and the last
    // at once, and is still made narrower just once.
    EXPECT_EQ(QVKBSToolSelection_segmentWidthForIndex(0, 0), 68);
    EXPECT_EQ(QVKBSToolSelection_segmentWidthForIndex(0, 26), 68);
    // A segment between the two ends has the full 72; the two ends have 4 less.
    EXPECT_EQ(QVKBSToolSelection_segmentWidthForIndex(13, 26), 72);
    EXPECT_EQ(QVKBSToolSelection_segmentWidthForIndex(26, 26), 68);
    QVKBSToolSelectionViewController tools(doc);
    tools.updateToCurrentDocumentState();
    ASSERT_FALSE(tools.validIdentifierModelsForCurrentDocumentState().empty());
    EXPECT_EQ(tools.validIdentifierModelsForCurrentDocumentState()[0]->shortIdentifier, "tool.Select");
    // An index past the end must neither send a command nor read beyond the list.
    tools.onSegmentChanged(999); // past the list: nothing
    EXPECT_TRUE(sent.empty());
    tools.onSegmentChanged(0);
    EXPECT_EQ(sent, (std::vector<std::string>{"activateAndResetEditTool:"}));
    // Halves are rounded away from zero on both sides, so 2.5 gives 3 and -2.5 gives -3. Rounding
    // to the even neighbour would give 2 and -2.
    EXPECT_EQ(QVKBSNumberFormattingValueTransformer::transformedValue(2.5), "3");
    EXPECT_EQ(QVKBSNumberFormattingValueTransformer::transformedValue(-2.5), "-3");
    // No value stays no value, so the label can tell an empty selection from the number 0.
    EXPECT_EQ(QVKBSNumberFormattingValueTransformer::transformedValue(std::nullopt), std::nullopt);
}

} // namespace qvkbsfunctionbar_test
