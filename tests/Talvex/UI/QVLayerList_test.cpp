// The layers list: the row iterator's order and filters, the rows' answers
// (time window, enable state, solo, opacity, blend mode, a deleted object),
// and the module: row heights and their drag, selection both ways, a search
// that reveals without selecting, clicks that keep the selection, hidden-tab
// queueing, the name cell's geometry, and the controls under the list (the
// show filters, the search button and its bar, the zoom slider and its
// ends).

#include "LayerDocumentFixture.h"
#include "support/RecordingPainter.h"

#include <Talvex/Application/QVNotificationFlags.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVRotoMask.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/Application/QVProfiler.h>
#include <Talvex/Application/QVProfilerTimeStat.h>
#include <Talvex/Document/QVDocumentInterfaceHooks.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/UI/QVLayerChildIterator.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVLayerListCells.h>
#include <Talvex/UI/QVLayerListModule.h>
#include <Talvex/UI/QVLayerNodeWrapper.h>
#include <Talvex/UI/state/QVProjectPanelState.h>

#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <widgetry/WGCommandsController.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <ui/Application.h>
#include <ui/Image.h>
#include <ui/ImagePainting.h>
#include <ui/Menu.h>
#include <ui/Window.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <paramlink/QVFactory.h>
#include <runtime/Bundle.h>
#include <widgetry/WGImageView.h>
#include <widgetry/WGSearchField.h>
#include <widgetry/WGSegmentedControl.h>
#include <widgetry/WGSlider.h>

#include "platform/ui/FakeBackend.h"

#include <gtest/gtest.h>

#include <map>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace layerlist_test {

using elementtest::classOf;

/// Counts the notification words the document delivers.
struct Recorder : QVNotificationManager::QVInterfaceObserver {
    // One entry per delivery, in order of arrival. Tests clear it before the step they measure,
    // because setting up the scene also posts.
    std::vector<std::uint32_t> words;
    void notify(std::uint32_t flags) override { words.push_back(flags); }
    // Counts deliveries that carry the bit, not posts: several posts merged into one word count
    // once. With words {A|B, A}, count(A) is 2 and count(B) is 1.
    int count(std::uint32_t bit) const
    {
        int n = 0;
        for (std::uint32_t w : words)
            n += (w & bit) ? 1 : 0;
        return n;
    }
};

// The module is made on the first call of list(), not in a set-up step. A test can therefore fill
// the scene, set the panel state or change the shared commands first, and the list starts from
// that. A test that needs its own module class assigns the module member before it calls any
// helper that goes through list().
class LayerListTest : public layerdoc::LayerDocumentFixture {
protected:
    // The view leaves the window before the module that owns it goes, and the window goes last.
    // The inherited document and application still exist at this point, since base class members
    // are destroyed after this body has run.
    ~LayerListTest() override
    {
        if (module)
            module->removeView();
        module.reset();
        window.reset();
    }

    CMTime frames(int n) { return CMTimeMultiply(scene().getFrameDuration(), n); }
    // Takes the iterator by value, so walking it to the end leaves the caller's iterator where it
    // was.
    static std::vector<std::string> names(QVLayerChildIterator it)
    {
        std::vector<std::string> out;
        for (; !it.atEnd(); ++it)
            out.push_back((*it)->getName().toUTF8());
        return out;
    }

    /// The module in a window, bound to the document.
    QVLayerListModule& list()
    {
        // Later calls return the same module, so references and wrappers taken earlier in a test
        // stay usable.
        if (!module) {
            window = std::make_unique<ui::Window>(application, ui::Rect(0, 0, 320, 480));
            module = std::make_shared<QVLayerListModule>();
            // The document is bound before the view is installed, so that the controls and rows
            // come up with the document's panel state already in place.
            module->setNSDocument(objc.get());
            module->view()->setFrame(ui::Rect(0, 0, 320, 480));
            module->installView(*window->contentView());
            // The recorder joins after the installation. Work posted earlier may still be waiting
            // in the loop, which is why tests that count run the loop until idle and clear the
            // words first.
            objc->getDocument()->addObjCObserver(static_cast<QVNotificationManager::QVInterfaceObserver*>(&recorder), 0);
        }
        return *module;
    }
    // The outline view's items are the module's node wrappers, so the cast is unchecked; r must be
    // a row the list has at the moment.
    QVLayerNodeWrapper* row(long r) { return static_cast<QVLayerNodeWrapper*>(list().outlineView()->itemAtRow(r)); }
    // Reads what the outline view holds now, from the top row down, not what the scene holds. A
    // list that has not been rebuilt since a change still answers its old rows.
    std::vector<std::string> rowNames()
    {
        std::vector<std::string> out;
        for (long r = 0; r < list().outlineView()->numberOfRows(); ++r)
            out.push_back(row(r)->nodeName().toUTF8());
        return out;
    }
    // Only builds the event; the caller hands it to mouseDown, or changes its type first. The
    // point lies dx points in from the cell's left edge at half its height. Tests that just want
    // to select a row use the "Preview" column, away from the buttons in the name cell.
    ui::Event click(long r, const char* column, ui::ModifierFlags flags = 0, double dx = 4)
    {
        QVLayerListOutlineView& o = *list().outlineView();
        // The cell is looked up by column first and row second, the reverse of this helper's own
        // parameters.
        const ui::Rect f = o.frameOfCellAtColumn(o.columnWithIdentifier(column), r);
        ui::Event e;
        e.type = ui::EventType::leftMouseDown;
        e.clickCount = 1;
        e.modifierFlags = flags;
        e.locationInWindow = o.convertToWindow(ui::Point{f.minX() + dx, f.minY() + f.height() / 2});
        return e;
    }

    std::unique_ptr<ui::Window> window;
    std::shared_ptr<QVLayerListModule> module;
    Recorder recorder;
};

// --- The iterator

TEST_F(LayerListTest, ANodesChildrenComeAsMasksEffectsBehavioursThenLayers)
{
    // The children are added in the opposite order to the one expected, so the order found has to
    // come from the iterator's grouping by kind and not from the order of insertion.
    QVGroup* g = group("Group");
    layer("Child", g);
    behavior(g, "Behaviour");
    effect(g, "Effect");
    mask(g, "Mask");
    // The three flags stand for masks, behaviours and effects, in that order, which is not the
    // order of the rows: effects are listed before behaviours. No flag leaves out the child
    // layers.
    EXPECT_EQ(names(QVLayerChildIterator(g, true, true, true, "")),
              (std::vector<std::string>{"Mask", "Effect", "Behaviour", "Child"}));
    EXPECT_EQ(names(QVLayerChildIterator(g, false, false, true, "")), (std::vector<std::string>{"Effect", "Child"}));
    EXPECT_EQ(names(QVLayerChildIterator(g, true, true, false, "")),
              (std::vector<std::string>{"Mask", "Behaviour", "Child"}));
    // The iterator starts on "Mask", so a single step puts it on "Effect".
    QVLayerChildIterator it(g, true, true, true, "");
    QVLayerChildIterator copy = it++;
    EXPECT_EQ((*copy)->getName().toUTF8(), "Effect") << "the postfix form answers the copy after the step";
    EXPECT_EQ((*it)->getName().toUTF8(), "Effect");
    // A default iterator is already at its end, so a loop over it runs zero times.
    EXPECT_TRUE(QVLayerChildIterator().atEnd());
}

TEST_F(LayerListTest, ASearchKeepsAGroupWhileAnythingBeneathItMatches)
{
    // Layers are listed from the top of the stack down, and a new one goes on top. Ground, Sky,
    // Hills is the order of making, so Hills comes before Sky in the results below.
    QVGroup* background = group("Background");
    layer("Ground", background);
    layer("Sky", background);
    // "Hills" does not contain the search text itself; its mask's name does.
    mask(layer("Hills", background), "Sky mask");
    layer("Title");
    // Searching from the scene drops "Project" and "Title", which have no match in or beneath
    // them, while "Background" stays for its children although its own name does not match.
    auto top = [&](bool masks) { return names(QVLayerChildIterator(&scene(), masks, true, true, "sky")); };
    EXPECT_EQ(top(true), (std::vector<std::string>{"Background"}));
    EXPECT_EQ(names(QVLayerChildIterator(background, true, true, true, "sky")),
              (std::vector<std::string>{"Hills", "Sky"}))
        << "Hills stays for its mask";
    // With masks filtered out, the mask's name no longer counts as a match, so Hills loses its one
    // reason to stay.
    EXPECT_EQ(names(QVLayerChildIterator(background, false, true, true, "sky")), (std::vector<std::string>{"Sky"}));
    EXPECT_EQ(names(QVLayerChildIterator(&scene(), true, true, true, "")),
              (std::vector<std::string>{"Project", "Title", "Background"}));
    // The match ignores case on both sides and may run across a space: "SKY m" is found at the
    // start of "Sky Mask".
    EXPECT_TRUE(QVLayerChildIterator::nameContains("Sky Mask", "SKY m"));
    EXPECT_FALSE(QVLayerChildIterator::nameContains("Ground", "sky"));
}

TEST_F(LayerListTest, HiddenItemsAndMediaContainersAreNotListedButHiddenMasksAre)
{
    QVSceneNode* shown = layer("Shown");
    layer("Hidden")->getRootChannel()->setFlag(kQVChannelFlagHidden);
    // The footage and audio layers carry no hidden flag, so their absence from the rows below is
    // due to their kind alone.
    scene().addRootNodeAfter(make<QVFootageLayer>("QVFootageLayer_Factory", "Media"), nullptr);
    scene().addRootNodeAfter(make<QVAudioLayer>("QVAudioLayer_Factory", "Audio"), nullptr);
    // The mask, the effect and the first behaviour get the same flag on the same layer, which
    // shows that the exception is made for masks and not for everything beneath a layer.
    mask(shown, "Hidden mask")->getRootChannel()->setFlag(kQVChannelFlagHidden);
    effect(shown, "Hidden effect")->getRootChannel()->setFlag(kQVChannelFlagHidden);
    behavior(shown, "Hidden behaviour")->getRootChannel()->setFlag(kQVChannelFlagHidden);
    behavior(shown, "Behaviour");
    EXPECT_EQ(names(QVLayerChildIterator(&scene(), true, true, true, "")),
              (std::vector<std::string>{"Project", "Shown"}));
    EXPECT_EQ(names(QVLayerChildIterator(shown, true, true, true, "")),
              (std::vector<std::string>{"Hidden mask", "Behaviour"}));
}

// --- The rows

TEST_F(LayerListTest, AnObjectIsInTimeFromItsFirstFrameToItsLast)
{
    QVSceneNode* l = layer("Layer");
    // The range is a start and a length: 10 + 5 = 15 is the first frame outside it, so the last
    // frame inside is 14.
    l->getRootChannel()->setTimeExtent(KWTimeRange(frames(10), frames(5)), true);
    QVLayerNodeWrapper* w = list().wrapObject(l);
    // Both sides of each end are tried, since an error of one frame would show there first.
    const struct {
        int frame;
        bool inTime;
    } cases[] = {{9, false}, {10, true}, {14, true}, {15, false}};
    for (const auto& c : cases) {
        // The wrapper was taken before the time moves, so it has to ask for the scene's current
        // time at each call and cannot keep an answer.
        scene().setCurrentTime(frames(c.frame));
        EXPECT_EQ(w->isInTime(), c.inTime) << "frame " << c.frame;
    }
}

TEST_F(LayerListTest, TheEnableStateIsMixedForADisabledLayerDeepInAnEnabledGroup)
{
    QVGroup* outer = group("Outer");
    QVGroup* inner = group("Inner", outer);
    QVSceneNode* deep = layer("Deep", inner);
    QVSceneNode* leaf = layer("Leaf");
    QVLayerListModule& m = list();
    // The state has three values: 1 for on, 0 for the object itself being off, and -1 for an
    // object that is on with something off beneath it.
    EXPECT_EQ(m.wrapObject(outer)->getEnableState(), 1);
    // The call switches the node off; its false argument does not mean "do not disable", as the
    // state of 0 below shows.
    deep->disable(false);
    // The mixed state travels up through each enabled group, here two levels from Deep to Outer.
    EXPECT_EQ(m.wrapObject(outer)->getEnableState(), -1);
    EXPECT_EQ(m.wrapObject(inner)->getEnableState(), -1);
    EXPECT_EQ(m.wrapObject(deep)->getEnableState(), 0);
    // The object's own state is looked at before its children: Outer would be mixed because of
    // Deep, but answers 0 once it is off itself.
    outer->disable(false);
    EXPECT_EQ(m.wrapObject(outer)->getEnableState(), 0) << "a disabled group, whatever its children";
    EXPECT_EQ(m.wrapObject(leaf)->getEnableState(), 1);
    // Masks count beneath a node with children, not on a node without.
    QVGroup* holder = group("Holder");
    // Holder has a child node and so its whole subtree is searched, including the masks of that
    // child. Masked has a mask but no child nodes, so the mask does not make it mixed.
    QVSceneNode* masked = layer("Masked", holder);
    QVSceneNode* off = mask(masked, "Off");
    off->disable(false);
    EXPECT_EQ(m.wrapObject(masked)->getEnableState(), 1) << "no child nodes: the layer's own state";
    EXPECT_EQ(m.wrapObject(holder)->getEnableState(), -1) << "a disabled mask beneath the group";
}

TEST_F(LayerListTest, BehaviourAndMaskRowsReportTheSoloOfTheirLayer)
{
    QVSceneNode* l = layer("Layer");
    QVSceneNode* other = layer("Other");
    QVSceneNode* m = mask(l, "Mask");
    QVBehavior* b = behavior(l, "Behaviour");
    // The local name hides the fixture's method list(), hence the explicit this.
    QVLayerListModule& list = this->list();
    EXPECT_FALSE(list.wrapObject(m)->getSoloState());
    EXPECT_FALSE(list.wrapObject(b)->getSoloState());
    // Solo is set on the layer alone. The mask and behaviour rows have to look it up there, so
    // their answers change without either object being touched.
    l->setSolo(true);
    EXPECT_TRUE(list.wrapObject(l)->getSoloState());
    EXPECT_TRUE(list.wrapObject(m)->getSoloState()) << "the masked layer's";
    EXPECT_TRUE(list.wrapObject(b)->getSoloState()) << "the owner's";
    EXPECT_FALSE(list.wrapObject(other)->getSoloState());
}

TEST_F(LayerListTest, OpacityAndBlendModeByKind)
{
    QVSceneNode* image = layer("Image");
    QVGroup* g = group("Group");
    auto* camera = make<QVCamera>("QVCamera_Factory", "Camera");
    place(camera, nullptr);
    auto* light = make<QVLight>("QVLight_Factory", "Light");
    place(light, nullptr);
    QVBehavior* b = behavior(image, "Behaviour");
    QVLayerListModule& m = list();
    const struct {
        QVObjectManipulator* object;
        bool opacity;
    } cases[] = {{image, true}, {g, true}, {camera, false}, {light, false}, {b, false}};
    // A row has opacity by the kind of its object: the image and the group do, while the camera
    // and the light do not although they are scene nodes too.
    for (const auto& c : cases)
        EXPECT_EQ(m.wrapObject(c.object)->hasOpacity(), c.opacity) << c.object->getName().toUTF8();

    // A blend-mode channel with tags answers the menu position of its value.
    auto* element = dynamic_cast<QVElement*>(image);
    // The row's blendMode() is a position in the menu, while the element stores the tag's value.
    // The two can differ, so the test writes the value found at position 4 and expects the
    // position back.
    QVChannelBlendMode& channel = element->getBlendModeChannel();
    ASSERT_TRUE(channel.hasTags());
    // Position 4 is the fifth tag, so at least five are needed before getTag(4) can be read.
    ASSERT_GT(channel.getNumberOfTags(), 4u);
    element->setBlendMode(channel.getTag(4), scene().getCurrentTime());
    EXPECT_EQ(m.wrapObject(image)->blendMode(), 4);
}

TEST_F(LayerListTest, AShapeMasksRowReadsAndWritesItsMaskBlendMode)
{
    QVSceneNode* image = layer("Image");
    auto* shapeMask = dynamic_cast<QVRotoshape*>(mask(image, "Mask"));
    ASSERT_NE(shapeMask, nullptr);
    // A shape mask has two blend mode channels: the one every element has, and this one on its
    // shape. The row must use the shape's for reading, for writing and for its menu.
    QVChannelEnum* modes = shapeMask->getShape().getMaskBlendModeChannel();
    ASSERT_NE(modes, nullptr);
    QVLayerListModule& m = list();
    QVLayerNodeWrapper* row = m.wrapObject(shapeMask);
    EXPECT_EQ(row->blendModeChannel(), modes) << "not the element's own blend mode";
    // Kept from before the writes, so that the check after the loop can tell whether any of them
    // reached the element's channel by mistake.
    const int elementMode = shapeMask->getBlendModeChannel().getValueAsInt(kCMTimeZero);
    // The mask's mode (0 add, 1 subtract, 2 replace, 3 intersect) is what
    // the row shows, and what the row writes.
    const struct {
        int written;
        int read;
    } cases[] = {{1, 1}, {3, 3}, {0, 0}, {2, 2}};
    // Each value differs from the one written just before it, so a write that did nothing would
    // show as the previous mode still being there.
    for (const auto& c : cases) {
        row->setBlendMode(c.written);
        EXPECT_EQ(modes->getValueAsInt(kCMTimeZero), c.read) << c.written;
        EXPECT_EQ(row->blendMode(), c.read) << c.written;
    }
    // The row's element blend mode stays as it was.
    EXPECT_EQ(shapeMask->getBlendModeChannel().getValueAsInt(kCMTimeZero), elementMode);
    // The blend menu lists the mask's modes.
    ui::Menu menu;
    // The menu gets one item for each string of the mask's channel, so its length tells it apart
    // from the element's blend menu.
    ASSERT_TRUE(m.buildBlendmodeMenu(menu, row));
    EXPECT_EQ(menu.items().size(), modes->getNumberOfStrings());
}

TEST_F(LayerListTest, TheRowsMenusShowTheKeysOfTheCommandSet)
{
    WGCommandsController& commands = WGCommandsController::sharedController();
    // The controller is shared by the whole process, so its commands are copied first and put back
    // in the same order.
    const std::vector<WGCommand> saved = commands.commands();
    // The command has to be there before list() is called, because the row menu takes its keys
    // while the module is being set up.
    commands.addCommand({"t", ui::kControlKeyMask, "soloObjects:", "", 0});
    QVLayerListModule& m = list();
    // The saved commands return before anything is asserted, so a failed ASSERT cannot leave the
    // extra key to later tests. It also shows that the menu holds its own copy of the key: the
    // shared set no longer matters when the item is read below.
    commands.removeAllCommands();
    for (const WGCommand& c : saved)
        commands.addCommand(c);
    const std::shared_ptr<ui::Menu>& menu = m.outlineView()->getObjectMenu();
    ASSERT_NE(menu, nullptr);
    const ui::MenuItem* solo = nullptr;
    // The item is found by its command and not by its title, which may be localized.
    for (const auto& item : menu->items())
        if (item->command() == "soloObjects:")
            solo = item.get();
    ASSERT_NE(solo, nullptr);
    EXPECT_EQ(solo->keyEquivalent(), "t");
    EXPECT_EQ(solo->keyEquivalentModifiers(), static_cast<ui::ModifierFlags>(ui::kControlKeyMask));
}

TEST_F(LayerListTest, TheBlendMenuOfAGroupThatMustBePrecomposedHasPassThroughDisabled)
{
    QVGroup* plain = group("Plain");
    QVGroup* masked = group("Masked");
    layer("Inside", masked);
    mask(masked, "Mask");
    QVLayerListModule& m = list();
    // The menu lives only as long as the call, so the item is copied into a static pointer. Each
    // call replaces that copy, which means a returned pointer is good until the next call; the
    // checks below therefore call again instead of keeping it. A menu without the item gives null.
    auto passThrough = [&](QVGroup* g) -> ui::MenuItem* {
        ui::Menu menu;
        EXPECT_TRUE(m.buildBlendmodeMenu(menu, m.wrapObject(g)));
        ui::MenuItem* item = menu.itemWithTag(34);
        static std::shared_ptr<ui::MenuItem> kept;
        kept = item ? std::make_shared<ui::MenuItem>(*item) : nullptr;
        return kept.get();
    };
    ASSERT_NE(passThrough(plain), nullptr);
    EXPECT_TRUE(passThrough(plain)->isEnabled());
    ASSERT_NE(passThrough(masked), nullptr);
    EXPECT_FALSE(passThrough(masked)->isEnabled()) << "a masked group is precomposed";
    ui::Menu menu;
    // For a row without a blend mode, the builder answers false and adds no items, so a caller can
    // tell from the result that there is nothing to show.
    EXPECT_FALSE(m.buildBlendmodeMenu(menu, m.wrapObject(behavior(layer("L"), "B")))) << "no blend mode";
    EXPECT_TRUE(menu.items().empty());
}

TEST_F(LayerListTest, ARowWhoseObjectIsGoneAnswersNeutralValues)
{
    QVSceneNode* l = layer("Layer");
    // The layer is locked first so that the unlocked answer after the removal has to come from the
    // missing object and not from a value the wrapper remembered.
    l->lock();
    QVLayerNodeWrapper* w = list().wrapObject(l);
    EXPECT_EQ(w->nodeName().toUTF8(), "Layer");
    EXPECT_TRUE(w->isLocked());
    // Taking the node out of the scene does not delete it, yet the wrapper at once answers null
    // for its object. Membership of the scene decides this, not the lifetime of the node.
    scene().removeRootNode(l);
    EXPECT_EQ(w->objectManipulator(), nullptr);
    EXPECT_EQ(w->nodeName().toUTF8(), "");
    EXPECT_FALSE(w->isLocked());
    EXPECT_FALSE(w->isSelected());
    EXPECT_FALSE(w->isInTime());
    EXPECT_EQ(w->getEnableState(), 0);
    EXPECT_EQ(w->opacity(), 0.0);
    // The one neutral answer that is true: a row without an object still claims an opacity, and
    // its value is 0.
    EXPECT_TRUE(w->hasOpacity());
    EXPECT_EQ(w->numberOfChildren(), 0);
    w->select(true); // does nothing
    // The removal left the node to the test, which deletes it after the last use of the wrapper.
    delete l;
}

namespace {

/// A plug-in's factory for a built-in kind: the plug-in names its own icon
/// and bundle.
class PlugInFactory : public QVFactory {
public:
    // Takes the class and parent identifiers of the real factory, so a node given this factory
    // still counts as the same kind. Just the icon name and the bundle differ.
    PlugInFactory(const QVFactory& kind, std::string icon, std::string bundle)
        : QVFactory(kind.getClassID(), kind.getParentID(), 0)
        , _icon(std::move(icon))
        , _bundle(std::move(bundle))
    {
    }
    KWString getIconNameBW() const override { return KWString(_icon); }
    // The pointer refers to this object's own string, so it is valid only while the factory lives.
    const char* getBundleID() const override { return _bundle.c_str(); }

private:
    std::string _icon, _bundle;
};

/// A plug-in bundle in a folder of its own, registered under its identifier
/// while it lives; its resources are copies of the core framework's images
/// under the names given.
class PlugInBundle {
public:
    // Each pair is the name the picture gets in the plug-in, then the core picture to copy. If the
    // folder cannot be made or the bundle cannot be opened, nothing is registered and the icon
    // checks fail instead of the constructor.
    PlugInBundle(const std::string& identifier, const std::vector<std::pair<std::string, std::string>>& images)
        : _identifier(identifier)
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable string and not a
        // literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "rowicons-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        // Set only once the folder exists; an empty root tells the destructor that there is
        // nothing to remove.
        _root = pattern;
        const std::filesystem::path folder = _root / "RowIcons.qvb";
        std::filesystem::create_directories(folder / "Resources");
        // The stream is a temporary, closed at the end of this statement, so the description is on
        // disk before Bundle::open reads the folder.
        std::ofstream(folder / "Info.json") << "{\"Identifier\": \"" << identifier << "\"}\n";
        const std::shared_ptr<rt::Bundle> core = rt::Bundle::bundleWithIdentifier(QVTalvexBundleID());
        for (const auto& [name, copyOf] : images)
            if (core)
                std::filesystem::copy_file(core->pathForResource(copyOf, "png"),
                                           folder / "Resources" / (name + ".png"));
        if (std::shared_ptr<rt::Bundle> bundle = rt::Bundle::open(folder.string()))
            rt::Bundle::registerBundle(bundle);
    }
    ~PlugInBundle()
    {
        // The identifier is taken out of the registry before the files go, so a lookup cannot find
        // a bundle whose folder has been deleted.
        rt::Bundle::unregisterBundle(_identifier);
        // With an error code, remove_all reports a failure through it instead of throwing, which
        // matters in a destructor.
        std::error_code error;
        if (!_root.empty())
            std::filesystem::remove_all(_root, error);
    }

private:
    std::string _identifier;
    std::filesystem::path _root;
};

/// The core framework's picture of a name, read from its file (no
/// placeholder).
ui::Image coreImage(const std::string& name)
{
    // Without the core bundle this is a null image, and two null images could compare as equal.
    // The test therefore checks that its three pictures are not null before it compares anything.
    const std::shared_ptr<rt::Bundle> core = rt::Bundle::bundleWithIdentifier(QVTalvexBundleID());
    return core ? KWImageFromFile(core->pathForResource(name, "png")) : ui::Image();
}

} // namespace

// A row's icon is the picture its factory names, from the bundle the factory
// names: a built-in layer's from the core framework, a plug-in's layer from
// the plug-in's own resources (even under a name the core also has); the
// core's picture of the name stands in when the plug-in's bundle lacks it
// or is not known; a plug-in's filter that names no icon shows the filter
// icon.
TEST_F(LayerListTest, ARowsIconComesFromTheBundleItsFactoryNames)
{
    const std::string light = "M_LayersList_ObjectIconGrey-Light";
    const std::string camera = "M_LayersList_ObjectIconGrey-Camera";
    const std::string generator = "M_LayersList_ObjectIconGrey-Generator";
    for (const std::string& name : {light, camera, generator}) {
        ASSERT_FALSE(coreImage(name).isNull()) << name;
    }
    // The plug-in's light is really the camera's picture. If the two looked the same, the cases
    // below could not tell which bundle an icon came from.
    ASSERT_FALSE(coreImage(light) == coreImage(camera));
    // The plug-in's own pictures: a new name, and the core's light name
    // with a picture of its own (the camera's).
    PlugInBundle plugIn("org.plexa.test.rowicons", {{"RowIconsLamp", camera}, {light, camera}});

    auto* builtIn = make<QVLight>("QVLight_Factory", "Built-in");
    place(builtIn, nullptr);
    EXPECT_TRUE(list().wrapObject(builtIn)->nodeIcon() == coreImage(light)) << "a built-in layer: the core's picture";

    struct Case {
        const char* what;
        std::string icon, bundle;
        ui::Image expected;
    };
    // The first two cases expect the plug-in's own file. In the second, both bundles have the
    // light's name, and the camera's picture proves that the plug-in's was asked first. The last
    // three fall back to the core: for a missing picture, an unknown bundle and no bundle.
    const Case cases[] = {
        {"its own picture under its own name", "RowIconsLamp", "org.plexa.test.rowicons", coreImage(camera)},
        {"its own picture under a name the core has too", light, "org.plexa.test.rowicons", coreImage(camera)},
        {"a picture its bundle lacks: the core's", generator, "org.plexa.test.rowicons", coreImage(generator)},
        {"a bundle not known: the core's", light, "org.plexa.test.absent", coreImage(light)},
        {"no bundle named: the core's", light, "", coreImage(light)},
    };
    for (const Case& c : cases) {
        auto* node = make<QVLight>("QVLight_Factory", c.what);
        place(node, nullptr);
        QVFactory* kind = node->getFactory();
        PlugInFactory factory(*kind, c.icon, c.bundle);
        // The node now points to a factory that lives on this pass's stack.
        node->setFactory(&factory);
        const ui::Image icon = list().wrapObject(node)->nodeIcon();
        // A placeholder would mean that neither bundle had the picture; checking for it separately
        // makes such a failure easier to read than a mere mismatch.
        EXPECT_FALSE(KWImageIsPlaceholder(icon)) << c.what;
        EXPECT_TRUE(icon == c.expected) << c.what;
        EXPECT_TRUE(list().wrapObject(node)->nodeIconBW() == icon) << c.what;
        // The real factory goes back before the local one is destroyed, since the node stays in
        // the scene and would otherwise keep a dangling pointer.
        node->setFactory(kind);
    }

    // A plug-in's filter that names no icon shows its kind's.
    QVSceneNode* owner = layer("Owner");
    // The plug-in's bundle is known this time but its factory names no picture, so the fallback is
    // chosen by the kind of object and not by a name.
    QVEffect* filter = effect(owner, "Plug-in filter");
    QVFactory* kind = filter->getFactory();
    PlugInFactory factory(*kind, "", "org.plexa.test.rowicons");
    filter->setFactory(&factory);
    EXPECT_TRUE(list().wrapObject(filter)->nodeIcon() == coreImage("M_LayersList_ObjectIconGrey-Filter"));
    filter->setFactory(kind);
}

// --- The module

TEST_F(LayerListTest, LayerRowsAre36PointsAndBehaviourRows20)
{
    QVSceneNode* l = layer("Layer");
    behavior(l, "Behaviour");
    layer("Second");
    QVLayerListModule& m = list();
    // The factor is a multiple of 20 points: 1.8 × 20 gives the 36-point layer rows. Behaviour
    // rows stay at 20 whatever the factor is.
    EXPECT_NEAR(m.zoomFactor(), 1.8, 1e-6);
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Project", "Second", "Layer", "Behaviour"}));
    QVLayerListOutlineView& o = *m.outlineView();
    // Spacing height 1.
    EXPECT_EQ(o.rectOfRow(1).height(), 37);
    EXPECT_EQ(o.rectOfRow(2).height(), 37);
    EXPECT_EQ(o.rectOfRow(3).height(), 21);
    // Three rows of 37 lie above, 3 × 37 = 111, so the "Project" row has the height of a layer row
    // as well.
    EXPECT_EQ(o.rectOfRow(3).minY(), 111);
}

TEST_F(LayerListTest, DraggingARowEdgeStopsAt60PointsAndMovesTheSliderTo3)
{
    // Twelve layers and the "Project" row make 13 × 37 = 481 points, more than the whole 480-point
    // view, so the list has something to scroll.
    for (const char* name : {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"})
        layer(name);
    QVLayerListModule& m = list();
    QVLayerListOutlineView& o = *m.outlineView();
    ui::View* clip = o.clipView();
    ASSERT_NE(clip, nullptr);
    o.scrollClipViewTo(ui::Point{0, 40});
    // Row 1's bottom edge: 37 + 37 − 1.
    auto at = [&](ui::EventType type, double y) {
        ui::Event e;
        e.type = type;
        e.clickCount = 1;
        e.locationInWindow = o.convertToWindow(ui::Point{100, y});
        return e;
    };
    // Row 1 covers 37 to 74, and 73 is its last point, close enough to the edge to start a height
    // drag instead of a selection.
    o.mouseDown(at(ui::EventType::leftMouseDown, 73));
    ASSERT_TRUE(o.isDraggingRowHeight());
    // The pointer travels 63 points, which asks for a row of 37 + 63 = 100. The height stops at
    // 60, and 60 / 20 is the factor 3.
    o.mouseDragged(at(ui::EventType::leftMouseDragged, 73 + 100 - 37));
    EXPECT_EQ(clip->bounds().origin, (ui::Point{0, 40})) << "the scroll stays during the drag";
    // The slider already shows the new factor while the button is down; the zoom factor itself is
    // checked after the release.
    EXPECT_EQ(m.zoomSliderValue(), 3.0);
    o.mouseUp(at(ui::EventType::leftMouseUp, 73 + 100 - 37));
    EXPECT_EQ(m.zoomFactor(), 3.0);
    // Row 1 was dragged, but row 0 grows as well, because the picture rows share one factor: 60
    // points and 1 of spacing.
    EXPECT_EQ(o.rectOfRow(0).height(), 61);
    // Every picture row took the height at each step, so the dragged row's
    // top did not move at the end: the scroll stays.
    EXPECT_EQ(clip->bounds().origin, (ui::Point{0, 40}));
    EXPECT_TRUE(o.selectedRowIndexes().empty()) << "the drag selected nothing";
}

TEST_F(LayerListTest, DraggingTheEdgeOfASelectedRowDragsItsHeightAndNotTheRow)
{
    for (const char* name : {"A", "B", "C"})
        layer(name);
    QVLayerListModule& m = list();
    QVLayerListOutlineView& o = *m.outlineView();
    // A press on a selected row could also start a drag of the rows themselves, so the edge has to
    // win over that.
    o.selectRowIndexes({1}, false);
    auto at = [&](ui::EventType type, double y) {
        ui::Event e;
        e.type = type;
        e.clickCount = 1;
        e.locationInWindow = o.convertToWindow(ui::Point{100, y});
        return e;
    };
    // Row 1's bottom edge, in the name column of the selected row.
    const double edge = o.rectOfRow(1).maxY() - 1;
    o.mouseDown(at(ui::EventType::leftMouseDown, edge));
    ASSERT_TRUE(o.isDraggingRowHeight());
    o.mouseDragged(at(ui::EventType::leftMouseDragged, edge + 10));
    EXPECT_EQ(o.dragSession(), nullptr) << "no drag of the rows";
    o.mouseUp(at(ui::EventType::leftMouseUp, edge + 10));
    // The drag's height is the row's rectangle (row and spacing) moved by
    // 10 points; the row then adds its spacing again.
    EXPECT_EQ(o.rectOfRow(1).height(), 37 + 10 + o.intercellSpacing().height);
}

TEST_F(LayerListTest, SelectingTwoRowsSelectsBothObjectsAndPostsOnce)
{
    QVSceneNode* a = layer("A");
    QVSceneNode* b = layer("B");
    layer("C");
    QVLayerListModule& m = list();
    // Delivers what the set-up posted, so that the words cleared next are complete and the count
    // below belongs to the two clicks.
    loop.runUntilIdle();
    recorder.words.clear();
    QVLayerListOutlineView& o = *m.outlineView();
    ASSERT_EQ(rowNames(), (std::vector<std::string>{"Project", "C", "B", "A"}));
    // Both clicks come before the loop runs again. Their posts are still waiting together at that
    // point, which is what allows a single delivery.
    o.mouseDown(click(3, "Preview"));                      // A
    o.mouseDown(click(2, "Preview", ui::kCommandKeyMask)); // B
    loop.runUntilIdle();
    EXPECT_TRUE(a->isSelected());
    EXPECT_TRUE(b->isSelected());
    // The row clicked last carries the mark, although it lies above the first one in the list.
    EXPECT_TRUE(m.wrapObject(b)->isLastSelected());
    EXPECT_EQ(o.selectedRowIndexes(), (std::set<long>{2, 3}));
    EXPECT_EQ(recorder.count(kQVNotifyObjectChange), 1) << "notifications coalesce into one delivery";

    // Scene to list, without an echo back to the scene.
    scene().clearSelection();
    // The selection is made on the scene with no row involved, so the list can learn of it only
    // through the notification posted next.
    scene().selectObject(m.wrapObject(a)->objectManipulator(), false, false);
    objc->getDocument()->postNotification(kQVNotifyObjectChange);
    // Cleared between the post and its delivery: the post waits for the loop, so its word arrives
    // after this line and is counted.
    recorder.words.clear();
    loop.runUntilIdle();
    EXPECT_EQ(o.selectedRowIndexes(), (std::set<long>{3}));
    EXPECT_EQ(recorder.count(kQVNotifyObjectChange), 1) << "only the scene's own";
    // A selection sent back by the list would arrive in a later delivery, so the loop gets a
    // second run before the count is checked again.
    loop.runUntilIdle();
    EXPECT_EQ(recorder.count(kQVNotifyObjectChange), 1) << "nothing echoed";
}

TEST_F(LayerListTest, ASelectionMadeInTheSceneScrollsItsLastSelectedRowIntoView)
{
    // 20 layers of 36 points: the list shows about a dozen at a time.
    std::vector<QVSceneNode*> layers;
    for (int i = 0; i < 20; ++i)
        layers.push_back(layer(("L" + std::to_string(i)).c_str()));
    QVLayerListModule& m = list();
    loop.runUntilIdle();
    QVLayerListOutlineView& o = *m.outlineView();
    // The 20 layers and the "Project" row take 21 × 37 = 777 points. The margin of 200 makes sure
    // that the top and bottom rows cannot both be in view.
    ASSERT_GT(o.totalRowsHeight(), o.visibleRect().height() + 200);
    ASSERT_EQ(o.visibleRect().minY(), 0);
    // Selects the node alone, sets its mark, and answers its row after the list has caught up. The
    // mark has to be set before the loop runs, because the list reads it when the notification
    // arrives.
    auto selectInScene = [&](QVSceneNode* node, bool last) {
        scene().clearSelection();
        scene().selectObject(node, false, false);
        m.wrapObject(node)->setIsLastSelected(last);
        objc->getDocument()->postNotification(kQVNotifyObjectChange);
        loop.runUntilIdle();
        return o.rowForItem(m.wrapObject(node));
    };
    // True only when the whole row is visible, so a row cut off at either edge does not count.
    auto shown = [&](long r) {
        const ui::Rect row = o.rectOfRow(r), v = o.visibleRect();
        return row.minY() >= v.minY() && row.maxY() <= v.maxY();
    };
    // The first layer made is the last row: selected last, it scrolls into
    // view, the list moving just far enough to show it at the bottom.
    const long bottom = selectInScene(layers.front(), true);
    ASSERT_EQ(bottom, o.numberOfRows() - 1);
    EXPECT_TRUE(o.isRowSelected(bottom));
    EXPECT_TRUE(shown(bottom));
    EXPECT_DOUBLE_EQ(o.visibleRect().maxY(), o.rectOfRow(bottom).maxY());
    // A row selected but not marked last does not move the list.
    const double y = o.visibleRect().minY();
    // This is row 1, far above the visible part after the scroll to the bottom.
    const long top = selectInScene(layers.back(), false);
    EXPECT_TRUE(o.isRowSelected(top));
    EXPECT_EQ(o.visibleRect().minY(), y);
    EXPECT_FALSE(shown(top));
    // Marked last, the top row brings the list back up to it.
    selectInScene(layers.back(), true);
    EXPECT_TRUE(shown(top));
    EXPECT_DOUBLE_EQ(o.visibleRect().minY(), o.rectOfRow(top).minY());
}

TEST_F(LayerListTest, ASearchRevealsAMatchInACollapsedGroupWithoutSelectingIt)
{
    QVGroup* g = group("Background");
    QVSceneNode* sky = layer("Sky", g);
    layer("Ground", g);
    layer("Title");
    // The group is folded through its flag before the module exists, so the list has to read the
    // flag while it builds its first rows.
    g->getRootChannel()->setFoldFlag(kQVFoldFlagCollapsed);
    QVLayerListModule& m = list();
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Project", "Title", "Background"})) << "collapsed";
    // The rows are read straight after this call with no run of the loop, so setting the string
    // rebuilds the list at once.
    m.setSearchString("sky");
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Background", "Sky"}));
    EXPECT_TRUE(m.outlineView()->selectedRowIndexes().empty());
    EXPECT_FALSE(sky->isSelected());
    // Revealing is not folding: the group keeps its folded flag.
    m.setSearchString("");
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Project", "Title", "Background"}));
}

TEST_F(LayerListTest, AMaskButtonClickOnAnUnselectedRowKeepsTheSelection)
{
    QVSceneNode* a = layer("A");
    QVSceneNode* b = layer("B");
    mask(a, "Mask");
    QVLayerListModule& m = list();
    QVLayerListOutlineView& o = *m.outlineView();
    // Collapsing A takes its mask's row out of the list, so A is the last row and its mask can be
    // reached only through the button in the name cell.
    m.outlineView()->collapseItem(m.wrapObject(a));
    ASSERT_EQ(rowNames(), (std::vector<std::string>{"Project", "B", "A"}));
    o.mouseDown(click(1, "Preview"));
    ASSERT_EQ(o.selectedRowIndexes(), (std::set<long>{1}));
    // The mask button of row 2 (A has masks).
    const ui::Rect f = o.frameOfCellAtColumn(o.columnWithIdentifier("Name"), 2);
    // Button 0 is the one for masks. The rectangle is empty when the column is too narrow for
    // buttons, and the click would then test nothing.
    const ui::Rect button = m.nameCell()->buttonCellRect(f, 0);
    ASSERT_FALSE(button.isEmpty());
    ui::Event e;
    e.type = ui::EventType::leftMouseDown;
    e.clickCount = 1;
    // Buttons are 16 points square, so 8 points in from each side is the middle.
    e.locationInWindow = o.convertToWindow(ui::Point{button.minX() + 8, button.minY() + 8});
    o.mouseDown(e);
    EXPECT_EQ(o.selectedRowIndexes(), (std::set<long>{1})) << "the mask button keeps the selection";
    EXPECT_TRUE(b->isSelected());
    EXPECT_FALSE(a->isSelected());
    // The same place on a row without masks selects it.
    o.mouseDown(click(0, "Name", 0, button.minX() + 8 - f.minX()));
    EXPECT_EQ(o.selectedRowIndexes(), (std::set<long>{0}));
}

TEST_F(LayerListTest, ARightClickFirstSelectsTheObjectInTheScene)
{
    QVSceneNode* a = layer("A");
    QVSceneNode* b = layer("B");
    QVLayerListModule& m = list();
    QVLayerListOutlineView& o = *m.outlineView();
    // Two separate menus, so comparing pointers tells which one was shown.
    auto own = std::make_shared<ui::Menu>("own");
    auto objects = std::make_shared<ui::Menu>("objects");
    o.setMenu(own);
    o.setObjectMenu(objects);
    ASSERT_EQ(rowNames(), (std::vector<std::string>{"Project", "B", "A"}));
    // A starts out selected, so the right click on B has to take that selection away and not just
    // add to it.
    scene().selectObject(a, false, false);
    // Reuses an event from click() by changing its type. The loop runs afterwards because the
    // click changes the scene's selection, and the rows follow only when the notification is
    // delivered.
    auto right = [&](ui::Event e) {
        e.type = ui::EventType::rightMouseDown;
        o.rightMouseDown(e);
        loop.runUntilIdle();
    };
    right(click(1, "Preview"));
    EXPECT_TRUE(b->isSelected());
    EXPECT_FALSE(a->isSelected()) << "the object alone";
    EXPECT_EQ(o.selectedRowIndexes(), (std::set<long>{1})) << "the list follows the scene";
    EXPECT_EQ(o.lastContextMenu(), objects);
    // On a name outside the buttons: the name cell asks for button 3, gets
    // none and falls back to the object menu.
    right(click(2, "Name"));
    EXPECT_TRUE(a->isSelected());
    EXPECT_EQ(o.lastContextMenu(), objects);
    // Below the rows: the selection is cleared and the view's own menu shows.
    ui::Event below;
    // Row 2 is the last one; 10 points beneath it is still inside the view but on no row.
    below.locationInWindow = o.convertToWindow(ui::Point{10, o.rectOfRow(2).maxY() + 10});
    right(below);
    EXPECT_FALSE(a->isSelected());
    EXPECT_FALSE(b->isSelected());
    EXPECT_TRUE(o.selectedRowIndexes().empty());
    EXPECT_EQ(o.lastContextMenu(), own);
}

TEST_F(LayerListTest, AHiddenTabCollectsNotificationsAndReplaysThemOnce)
{
    layer("A");
    QVLayerListModule& m = list();
    // Taken as a base, since setting up the module may rebuild the list a number of times of its
    // own.
    const int before = m.rebuildCount();
    m.hide(nullptr);
    m.notify(kQVNotifySceneChange);
    // Both words ask for the scene change, yet showing the tab again must cost one rebuild and not
    // two.
    m.notify(kQVNotifySceneChange | kQVNotifyObjectChange);
    // Added while the tab is hidden, so the rows stay out of date until show() replays what was
    // collected.
    layer("B");
    EXPECT_EQ(m.rebuildCount(), before);
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Project", "A"}));
    m.show(nullptr);
    EXPECT_EQ(m.rebuildCount(), before + 1);
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Project", "B", "A"}));
}

TEST_F(LayerListTest, DuringPlaybackATimeOrEnableChangeLeavesTheListUndrawn)
{
    layer("A");
    QVLayerListModule& m = list();
    // The hooks belong to the class and not to one document, so the saved set has to go back at
    // the end.
    const QVDocumentInterfaceHooks saved = QVObjCDocument::interfaceHooks();
    bool playing = false;
    QVDocumentInterfaceHooks hooks = saved;
    // The lambda refers to the local variable, so changing it switches playback on and off for
    // each case. The reference would dangle after the test, which is one more reason to restore
    // the hooks.
    hooks.isPlaying = [&playing](QVObjCDocument&) { return playing; };
    QVObjCDocument::setInterfaceHooks(hooks);
    struct Case {
        const char* what;
        bool playing;
        std::uint32_t flags;
        bool redrawn;
    };
    // The first two cases send the same flag and differ only in playback. The last three show that
    // playback holds back the time and enable changes and lets the other kinds through.
    const Case cases[] = {
        {"a new time, stopped", false, kQVNotifyCurrentTime, true},
        {"a new time, playing", true, kQVNotifyCurrentTime, false},
        {"an enable change, playing", true, kQVNotifyEnableChange, false},
        {"a lock change, playing", true, kQVNotifyLockChange, true},
        {"a change done, playing", true, kQVNotifyChangeDone, true},
        {"an audio link change, playing", true, kQVNotifyAudioLinkChange, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        playing = c.playing;
        // The mark left by the case before is removed, so a true answer has to come from this one
        // notification.
        m.outlineView()->clearNeedsDisplay();
        m.notify(c.flags);
        EXPECT_EQ(m.outlineView()->needsDisplay(), c.redrawn);
    }
    QVObjCDocument::setInterfaceHooks(saved);
}

TEST_F(LayerListTest, ASelectionMadeInTheListIsProfiledUntilEveryViewHasDrawnIt)
{
    QVSceneNode* a = layer("A");
    QVLayerListOutlineView& o = *list().outlineView();
    loop.runUntilIdle();
    QVProfiler* profiler = QVProfiler::getInstance();
    int watches = 0;
    // Only its address is used, to give the watcher an object.
    static int watcherObject = 0;
    QVProfiler::setDrawingWatcherHook({&watcherObject, [&watches] { ++watches; }, 0.0});
    // The profiler is switched on and the statistic enabled before the click, so that the timer
    // can start with it.
    profiler->setActive(true);
    profiler->getStat("layerListSelection")->setEnabled(true);
    QVProfilerTimeStat* stat = profiler->getTimeStat("layerListSelection");
    EXPECT_FALSE(stat->getTimer().isRunning());
    o.mouseDown(click(1, "Preview"));
    EXPECT_TRUE(a->isSelected());
    EXPECT_TRUE(stat->getTimer().isRunning()) << "timed from the click";
    EXPECT_EQ(watches, 1) << "until the drawing watcher sees no more drawing";
    // The timer is stopped under another name: the end of all drawing closes the selection's
    // measurement, which the list itself never does.
    profiler->stopStat("allDrawingDone");
    EXPECT_FALSE(stat->getTimer().isRunning());
    // The profiler is shared, and the hook refers to the local counter, so both are reset before
    // the test returns.
    profiler->setActive(false);
    QVProfiler::setDrawingWatcherHook({});
}

TEST_F(LayerListTest, TheNameCellsButtonsNeed80Points)
{
    QVLayerNameStatusCell cell;
    // The three bits ask for all three buttons, and the value 4 alone, used further down, is the
    // one for effects.
    cell.setTransparentValues(1 | 2 | 4);
    // Both frames start at 10 and not at 0, so a rectangle that forgot the cell's origin would be
    // noticed.
    const ui::Rect at79(10, 0, 79, 36), at80(10, 0, 80, 36);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(cell.buttonCellRect(at79, i).isEmpty()) << i;
    EXPECT_EQ(cell.reservedButtonWidth(at79), 0);
    // The buttons lie side by side at 40, 56 and 72, each 16 wide. The last one ends at 88, which
    // is 10 + 80 - 2. In height they are centred: (36 - 16) / 2 = 10.
    EXPECT_EQ(cell.buttonCellRect(at80, 0), ui::Rect(40, 10, 16, 16));
    EXPECT_EQ(cell.buttonCellRect(at80, 2), ui::Rect(72, 10, 16, 16));
    EXPECT_EQ(cell.buttonCellRect(at80, 2).maxX(), at80.maxX() - 2);
    // The name gets what is left of the first button: from 10 to 40, 30 points.
    EXPECT_EQ(cell.nameRect(at80), ui::Rect(10, 11, 30, 15));
    // Only effects: 18 points kept at the right for the filter button.
    cell.setTransparentValues(4);
    EXPECT_EQ(cell.nameRect(at80).maxX(), at80.maxX() - 18);
    // A long name pushes the isolate button to the right edge of the name area.
    cell.setTransparentValues(0);
    cell.setIsolateState(1);
    // Sixty letters are wider than the 200-point frame, so the button cannot simply follow the end
    // of the text.
    cell.setNameValue(std::string(60, 'x'), false);
    const ui::Rect wide(0, 0, 200, 36);
    EXPECT_EQ(cell.isolateRect(wide).maxX(), cell.textRect(wide).maxX());
    cell.setNameValue("ab", false);
    EXPECT_LT(cell.isolateRect(wide).maxX(), cell.textRect(wide).maxX()) << "a short name keeps it by the name";
}

// Clicks find the isolate button without the drawing's painter: where the
// button is drawn (its yellow ring, on) is where a click hits it, for short
// and long names.
// The name is drawn with a kerning of 0.4; the group that is the scene's
// active layer has its name underlined and raised by 2 points.
TEST_F(LayerListTest, NamesAreKernedAndTheActiveGroupsIsUnderlinedAndRaised)
{
    QVGroup* g = group("Background");
    QVSceneNode* title = layer("Title");
    QVLayerListModule& m = list();
    QVLayerListOutlineView& o = *m.outlineView();
    using Mark = plexa::test::RecordingPainter::Mark;
    // Draws the name cell of the node's row into a recorder and answers the text mark that matches
    // the node's name. Other marks and texts are passed over. Without a cell or a match it answers
    // an empty mark, which the callers check by its kind before they read the attributes.
    auto nameMark = [&](QVSceneNode* node) {
        const long r = o.rowForItem(m.wrapObject(node));
        const long column = o.columnWithIdentifier("Name");
        // The cell is prepared for the row just before it is drawn, so its name and active state
        // belong to that row.
        WGCell* cell = o.preparedCellAtColumn(column, r);
        Mark found{};
        if (!cell)
            return found;
        plexa::test::RecordingPainter painter;
        cell->drawWithFrame(painter, o.frameOfCellAtColumn(column, r), o);
        for (const Mark& mark : painter.marks)
            if (mark.kind == Mark::text && mark.characters == node->getName().toUTF8())
                found = mark;
        return found;
    };
    // Set after the list was built. The drawing has to pick it up while the cell is prepared,
    // since the loop does not run in between.
    scene().setActiveLayer(g);
    const struct {
        const char* what;
        QVSceneNode* node;
        bool active;
    } cases[] = {{"the active group", g, true}, {"a layer", title, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Mark mark = nameMark(c.node);
        ASSERT_EQ(mark.kind, Mark::text);
        EXPECT_DOUBLE_EQ(mark.attributes.kern, 0.4);
        EXPECT_EQ(mark.attributes.underline, c.active);
        EXPECT_DOUBLE_EQ(mark.attributes.baselineOffset, c.active ? 2.0 : 0.0);
    }
    // No longer the active layer: a plain name.
    scene().setActiveLayer(nullptr);
    const Mark plain = nameMark(g);
    ASSERT_EQ(plain.kind, Mark::text);
    EXPECT_FALSE(plain.attributes.underline);
    EXPECT_DOUBLE_EQ(plain.attributes.baselineOffset, 0.0);
}

// A row of kind 2 or 3 (or any but 1) is filled with its kind's colour
// before the cells draw, unless it is selected; kind 1 keeps the view's
// background.
TEST_F(LayerListTest, RowsOtherThanKind1AreTintedUnlessSelected)
{
    // Lets the test choose each row's kind. A row that is not in the map answers 1, the kind
    // without a tint.
    struct TintedList : QVLayerListModule {
        std::map<long, int> kinds;
        int backgroundColorForRow(QVLayerListOutlineView&, long row) override
        {
            auto it = kinds.find(row);
            return it == kinds.end() ? 1 : it->second;
        }
    };
    layer("A");
    layer("B");
    layer("C");
    // Repeats the set-up of list(), which would make a plain module. Storing the result in the
    // fixture's members keeps the helpers and the clean-up in the destructor working.
    window = std::make_unique<ui::Window>(application, ui::Rect(0, 0, 320, 480));
    auto tinted = std::make_shared<TintedList>();
    module = tinted;
    module->setNSDocument(objc.get());
    module->view()->setFrame(ui::Rect(0, 0, 320, 480));
    module->installView(*window->contentView());
    QVLayerListOutlineView& o = *module->outlineView();
    ASSERT_EQ(o.numberOfRows(), 4);
    // Filled in after the list was installed, so the kind has to be asked for while a row is
    // drawn. Row 3 has kind 0 to stand for a value that is none of 1, 2 and 3.
    tinted->kinds = {{1, 2}, {2, 3}, {3, 0}};
    // Keeps the fills whose rectangle is exactly the row's, so anything the cells paint inside the
    // row is not taken for a tint.
    auto fills = [&](long r) {
        plexa::test::RecordingPainter painter;
        o.drawRow(painter, r, o.bounds());
        std::vector<ui::Color> out;
        for (const auto& m : painter.marks)
            if (m.kind == plexa::test::RecordingPainter::Mark::fill && m.bounds == o.rectOfRow(r))
                out.push_back(m.color);
        return out;
    };
    using Colours = std::vector<ui::Color>;
    EXPECT_EQ(fills(0), Colours{}) << "kind 1";
    EXPECT_EQ(fills(1), Colours{ContextSpecificAdditions::qvLayerListBehaviorEffectRowColor()});
    EXPECT_EQ(fills(2), Colours{ContextSpecificAdditions::qvLayerListRelatedRowColor()});
    EXPECT_EQ(fills(3), Colours{ContextSpecificAdditions::qvLayerListRowColor()});
    o.selectRowIndexes({1}, false);
    EXPECT_EQ(fills(1), Colours{}) << "a selected row keeps the selection's look";
}

TEST_F(LayerListTest, TheIsolateButtonIsHitWhereItIsDrawn)
{
    QVLayerNameStatusCell cell;
    cell.setIsolateState(2);
    const ui::Rect frame(0, 0, 240, 36);
    ui::View control(frame);
    const std::string longName(60, 'W');
    // The names run from narrow to far too wide, so the button is tried close behind a short name
    // and also pushed to the end of the name area.
    for (const char* name : {"ab", "hello.png", "Wide Wandering Words", longName.c_str()}) {
        SCOPED_TRACE(name);
        cell.setNameValue(name, false);
        const ui::Rect hit = cell.isolateRect(frame);
        ASSERT_FALSE(hit.isEmpty());
        // At a scale of 1 a pixel is a point, so the positions found in the image can be compared
        // directly with the hit rectangle.
        ui::Image image(240, 36, 1.0);
        ASSERT_TRUE(ui::paintIntoImage(image, [&](ui::Painter& p) { cell.drawWithFrame(p, frame, control); }));
        // The bounds start inside out. If no pixel matches, maxX stays at -1 and the assertion
        // after the loops reports it.
        int minX = 1 << 20, maxX = -1, minY = 1 << 20, maxY = -1;
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 240; ++x) {
                const std::uint8_t* q = image.row(y) + 4 * x;
                // Accepts opaque yellow: red and green high, blue low, and red well above blue. A
                // pixel of 230, 180, 60 passes, while white fails because its blue is not below
                // 110.
                if (q[3] > 128 && q[0] > 150 && q[1] > 110 && q[2] < 110 && q[0] > q[2] + 80) {
                    minX = std::min(minX, x), maxX = std::max(maxX, x);
                    minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
            }
        ASSERT_GE(maxX, 0) << "the button is drawn";
        // One pixel of tolerance on each side allows for the soft edge of the ring.
        EXPECT_GE(minX, hit.minX() - 1);
        EXPECT_LE(maxX, hit.maxX() + 1);
        EXPECT_GE(minY, hit.minY() - 1);
        EXPECT_LE(maxY, hit.maxY() + 1);
        EXPECT_GE(maxX - minX, 6) << "the ring, not a stray pixel";
    }
}

// --- The controls under the list

namespace {

/// A press in the middle of a segment, as the toolkit delivers it.
void clickSegment(WGSegmentedControl& control, int segment)
{
    const ui::Rect r = control.rectForSegment(segment);
    ui::Event e;
    e.type = ui::EventType::leftMouseDown;
    e.clickCount = 1;
    e.locationInWindow = control.convertToWindow(ui::Point{r.minX() + 4, r.minY() + r.height() / 2});
    control.mouseDown(e);
}

// Presses where the knob would stand for the value, so that the value set is the one asked for,
// then releases at the same place to end the tracking.
void pressSlider(WGSlider& slider, double value)
{
    ui::Event e;
    e.type = ui::EventType::leftMouseDown;
    e.clickCount = 1;
    e.locationInWindow = slider.convertToWindow(ui::Point{slider.xForValue(value), slider.bounds().height() / 2});
    slider.mouseDown(e);
    e.type = ui::EventType::leftMouseUp;
    slider.mouseUp(e);
}

} // namespace

TEST_F(LayerListTest, TheShowFilterSegmentsHideAndShowTheirRowsAndThePanelStateKeepsThem)
{
    QVSceneNode* l = layer("Layer");
    mask(l, "Mask");
    effect(l, "Filter");
    behavior(l, "Behaviour");
    QVLayerListModule& m = list();
    // The order of the rows and that of the segments differ: filters come before behaviours in the
    // list, but their segment is the last of the three.
    const std::vector<std::string> all{"Project", "Layer", "Mask", "Filter", "Behaviour"};
    ASSERT_EQ(rowNames(), all);
    WGSegmentedControl& filters = *m.filterSegmentedControl();
    QVProjectPanelState& state = *objc->getDocument()->getProjectPanelState();
    for (int s = 0; s < 3; ++s)
        EXPECT_TRUE(filters.isSelectedForSegment(s)) << s;
    // Member pointers tie each segment to its row, to the flag kept in the panel state and to the
    // module's answer, so two segments wired the wrong way round would fail.
    struct Case {
        int segment;
        const char* gone;
        bool (QVProjectPanelState::*kept)() const;
        bool (QVLayerListModule::*shown)() const;
    } cases[] = {{0, "Mask", &QVProjectPanelState::getDisplayMasks, &QVLayerListModule::showMasks},
                 {1, "Behaviour", &QVProjectPanelState::getDisplayBehaviors, &QVLayerListModule::showBehaviors},
                 {2, "Filter", &QVProjectPanelState::getDisplayEffects, &QVLayerListModule::showEffects}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segment);
        clickSegment(filters, c.segment);
        EXPECT_FALSE(filters.isSelectedForSegment(c.segment));
        EXPECT_FALSE((state.*c.kept)());
        EXPECT_FALSE((m.*c.shown)());
        std::vector<std::string> want = all;
        // One name is taken out and the order of the rest is kept, so the check also fails if a
        // segment hides more than its own kind.
        want.erase(std::find(want.begin(), want.end(), std::string(c.gone)));
        EXPECT_EQ(rowNames(), want);
        // The second click brings the rows back, so the next case starts from the full list.
        clickSegment(filters, c.segment);
        EXPECT_TRUE((state.*c.kept)());
        EXPECT_EQ(rowNames(), all);
    }
}

TEST_F(LayerListTest, AListInstalledWithFiltersOffShowsThoseSegmentsOff)
{
    QVSceneNode* l = layer("Layer");
    behavior(l, "Behaviour");
    // Has to come before the first call of list(), so that the module finds the filter off when it
    // is installed.
    objc->getDocument()->getProjectPanelState()->setDisplayBehaviors(false);
    QVLayerListModule& m = list();
    EXPECT_FALSE(m.filterSegmentedControl()->isSelectedForSegment(1));
    EXPECT_TRUE(m.filterSegmentedControl()->isSelectedForSegment(0));
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Project", "Layer"}));
}

TEST_F(LayerListTest, TheSearchButtonSlidesTheSearchBarUpAndHidingItEmptiesTheField)
{
    layer("Sky");
    layer("Ground");
    QVLayerListModule& m = list();
    WGSegmentedControl& contents = *m.contentsControl();
    ui::View* clip = m.outlineView()->clipView();
    EXPECT_FALSE(m.isSearchBarShown());
    EXPECT_TRUE(m.slideUpSearchView()->isHidden());
    // The height without the bar, used to check that showing it takes 28 points and that hiding it
    // gives them all back.
    const double tall = clip->frame().height();

    clickSegment(contents, 0);
    EXPECT_TRUE(m.isSearchBarShown());
    EXPECT_FALSE(m.slideUpSearchView()->isHidden());
    EXPECT_TRUE(contents.isSelectedForSegment(0));
    EXPECT_EQ(window->firstResponder(), m.searchField());
    EXPECT_EQ(clip->frame().height(), tall - 28) << "the list makes room for the bar";
    // The top of the bar meets the bottom of the list, so the two neither overlap nor leave a gap.
    EXPECT_EQ(m.slideUpSearchView()->frame().minY(), clip->frame().maxY());
    // Typed key by key through the field itself, so the rows have to follow the typing without
    // Return and without a run of the loop.
    for (const char* c : {"s", "k"}) {
        ui::Event key;
        key.type = ui::EventType::keyDown;
        key.characters = c;
        key.charactersIgnoringModifiers = c;
        m.searchField()->keyDown(key);
    }
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Sky"}));

    // The slider's segment only deselects; the bar stays.
    clickSegment(contents, 1);
    EXPECT_FALSE(contents.isSelectedForSegment(1));
    EXPECT_TRUE(m.isSearchBarShown());

    // The same segment closes the bar. The focus must leave the field too, or typing would go on
    // into a hidden view.
    clickSegment(contents, 0);
    EXPECT_FALSE(m.isSearchBarShown());
    EXPECT_TRUE(m.slideUpSearchView()->isHidden());
    EXPECT_FALSE(contents.isSelectedForSegment(0));
    EXPECT_EQ(m.searchField()->stringValue(), "");
    EXPECT_NE(window->firstResponder(), m.searchField());
    EXPECT_EQ(clip->frame().height(), tall);
    // The rows keep the last filter until the list next rebuilds.
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Sky"}));
    // This rebuild takes its filter from the field, which is now empty, so all the rows come back.
    m.updateLayerList();
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Project", "Ground", "Sky"}));
}

TEST_F(LayerListTest, TheZoomSliderAndItsEndControlsSetTheRowHeightsAndThePanelState)
{
    layer("A");
    QVLayerListModule& m = list();
    QVLayerListOutlineView& o = *m.outlineView();
    QVProjectPanelState& state = *objc->getDocument()->getProjectPanelState();
    EXPECT_NEAR(m.zoomSlider()->doubleValue(), 1.8, 1e-6); // the preference keeps single precision
    EXPECT_EQ(m.zoomSlider()->minValue(), 1);
    EXPECT_EQ(m.zoomSlider()->maxValue(), 3);
    struct Case {
        const char* how;
        std::function<void()> act;
        double factor;
        double rowHeight; // with the spacing of 1
    } cases[] = {
        {"slider at 2.5", [&] { pressSlider(*m.zoomSlider(), 2.5); }, 2.5, 51},
        {"smallest rows", [&] { clickSegment(*m.zoomMinButton(), 0); }, 1, 21},
        {"largest rows", [&] { clickSegment(*m.zoomMaxButton(), 0); }, 3, 61},
        {"a pinch in", [&] { m.magnifyWithEvent(-0.75); }, 2.25, 46},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        c.act();
        // The factor, the slider, the panel state and the rows are checked after each way of
        // zooming, because all four must agree whichever control was used.
        EXPECT_DOUBLE_EQ(m.zoomFactor(), c.factor);
        EXPECT_DOUBLE_EQ(m.zoomSlider()->doubleValue(), c.factor);
        EXPECT_DOUBLE_EQ(state.getLayersVerticalZoom(), c.factor);
        EXPECT_EQ(o.rectOfRow(1).height(), c.rowHeight);
    }
    EXPECT_FALSE(m.zoomMinButton()->isSelectedForSegment(0)) << "the end controls do not stay pressed";
    EXPECT_FALSE(m.zoomMaxButton()->isSelectedForSegment(0));

    // Each end is an icon with its control laid over it: a press on the
    // icon lands on the control.
    struct End {
        const char* which;
        WGImageView* icon;
        WGSegmentedControl* control;
        const char* image;
    } ends[] = {
        {"small", m.smallZoomImage(), m.zoomMinButton(), "M_General_IconSizeSliderLabel-Small"},
        {"large", m.largeZoomImage(), m.zoomMaxButton(), "M_General_IconSizeSliderLabel-Large"},
    };
    for (const End& e : ends) {
        SCOPED_TRACE(e.which);
        ASSERT_TRUE(e.icon && e.control);
        EXPECT_EQ(e.icon->image().size(), KWImageForResource(e.image).size());
        // Needed beside the comparison of sizes: if the picture could not be loaded, both sizes
        // might be empty and still be equal.
        EXPECT_FALSE(e.icon->image().isNull());
        EXPECT_EQ(e.icon->templateTint(), ui::Color::white(0.88)) << "drawn as the bar's other images";
        EXPECT_TRUE(e.control->segment(0).image.isNull()) << "the control draws no picture of its own";
        EXPECT_EQ(e.icon->frame(), e.control->frame());
        // Frames are measured in the superview, so equal frames mean the same place only when both
        // views share one.
        ASSERT_EQ(e.icon->superview(), e.control->superview());
        // The search starts at the topmost view, as for a real press. Asking the shared superview
        // alone would miss a view further up that covers the control.
        ui::View* top = e.icon;
        while (top->superview())
            top = top->superview();
        const ui::Point centre = e.icon->convertToWindow({e.icon->bounds().width() / 2, e.icon->bounds().height() / 2});
        EXPECT_EQ(top->hitTest(centre), e.control);
    }
}

} // namespace layerlist_test
