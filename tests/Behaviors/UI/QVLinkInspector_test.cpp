// The Custom behaviour's page with its add and remove rows, and the Link
// behaviour's inspector page, HUD and parameter choosers, on a link
// from position X of a "Target" layer to a "Source" layer of a document with
// notifications: the dynamic rows by source attribute, the page's and the
// HUD's reactions, the chooser's text, its menus (the parameter tree and the
// attribute submenus) and what a choice does, with the choice made after
// the chooser or the parameter is gone.

#include "../Parameter/ParameterTestKit.h"
#include "ChooserRowFrames.h"

#include <Behaviors/BHMain/BHFactories.h>
#include <Behaviors/Parameter/QVGenericBehavior.h>
#include <Behaviors/UI/QVAddChanController.h>
#include <Behaviors/UI/QVGenericBHController.h>
#include <Behaviors/UI/QVLinkChanController.h>
#include <Behaviors/UI/QVRemoveChanController.h>
#include <Behaviors/UI/QVLinkHUDController.h>
#include <Behaviors/UI/QVLinkInspectorController.h>
#include <Behaviors/UI/QVLinkSourceObjectController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/Factories/QVLayer_Factory.h>
#include <Talvex/Application/Factories/QVLinkBehavior_Factory.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Behaviors/QVAlignToBehavior.h>
#include <Talvex/Behaviors/QVLinkBehavior.h>
#include <Talvex/Channels/QVChanTransformNodeRef.h>
#include <Talvex/Behaviors/QVLinkChannelExpression.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVHUDController.h>

#include <Contourkit/QVShape.h>

#include <paneline/QVChanParamControllers.h>
#include <paneline/QVUIComponents.h>
#include <paneline/QVViewCtlrRoot.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelScale3D.h>
#include <paramlink/QVChannelUint32.h>

#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <runtime/UndoManager.h>

#include "support/GoldenImage.h"

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/View.h>
#include <ui/Window.h>
#include <ui-offscreen/Offscreen.h>

#include <widgetry/WGMenu.h>
#include <widgetry/WGPopUpButton.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace bhlinkpagetest {
namespace {

using bhparamtest::frame;

const KWUUID kLinkPageID{0xD73EF855u, 0xBA1740BCu, 0xA5197CFBu, 0x0D6D6D81u};
const KWUUID kLinkHUDID{0x781826FCu, 0x362B4924u, 0xAE08AB61u, 0x95F33E67u};
const KWUUID kTextLayoutClass{0x3E59CF3Au, 0x534547BCu, 0xA4EB6C6Fu, 0x794D294Eu};

class LinkPageTest : public bhparamtest::ParameterFixture {
protected:
    LinkPageTest()
    {
        rt::MainLoop::install(&_loop);
        _objc = std::make_unique<QVObjCDocument>(std::make_unique<QVDocument>(true));
        _noted = _objc->getDocument();
        _noted->getScene()->getSettings().setFrameRate(30, false);
        _app.setCurrentDoc(_noted);
        _target = layerNamed("Target");
        _source = layerNamed("Source");
    }
    ~LinkPageTest() override
    {
        _loop.runUntilIdle();
        _app.setCurrentDoc(nullptr);
        _objc.reset();
        rt::MainLoop::install(nullptr);
    }
    QVLayer* layerNamed(const char* name)
    {
        QVLayer* made = makeLayer(name);
        _noted->getScene()->addRootNode(made);
        return made;
    }
    QVChannel* xOf(QVSceneNode* node) { return positionX(node); }
    /// A link on `target` (position X of Target) following `source`.
    QVLinkBehavior* link(QVChannelBase* target = nullptr, QVObjectManipulator* source = nullptr)
    {
        auto* b = dynamic_cast<QVLinkBehavior*>(QVLinkBehavior_Factory::_instance->createBehavior(KWString("Link"), 0));
        EXPECT_NE(b, nullptr);
        b->addToChannel(target ? target : xOf(_target));
        b->getRootChannel()->setTimeExtent(KWTimeRange(frame(0), frame(100)), true);
        b->getSourceObjectChannel()->setObject(source ? source : _source);
        b->sourceObjectChanged();
        return b;
    }
    /// Marks `channel` modified in a fresh notification pass.
    void modified(QVChannelBase* channel)
    {
        QVNotificationManager* manager = _noted->getNotificationManager();
        // A pass may post the next (a new link asks the inspector for a
        // rebuild): until none is left.
        for (int i = 0; i < 4 && _noted->isNotificationPending(0xFFFFFFFFu); ++i)
            manager->processNotifications();
        manager->clearLastModifiedChannels();
        if (channel)
            manager->willModifyChannel(channel, 1);
    }
    /// The item reached through the titles, or null.
    static ui::MenuItem* itemAt(ui::Menu* menu, std::initializer_list<const char*> titles)
    {
        ui::MenuItem* item = nullptr;
        for (const char* title : titles) {
            item = menu ? menu->itemWithTitle(title) : nullptr;
            if (!item)
                return nullptr;
            menu = item->submenu().get();
        }
        return item;
    }
    static std::vector<std::string> titles(const ui::Menu* menu)
    {
        std::vector<std::string> out;
        if (menu)
            for (const auto& item : menu->items())
                out.push_back(item->title());
        return out;
    }
    static std::vector<long> tags(const ui::Menu* menu)
    {
        std::vector<long> out;
        if (menu)
            for (const auto& item : menu->items())
                out.push_back(item->tag());
        return out;
    }

    rt::ManualLoop _loop;
    std::unique_ptr<QVObjCDocument> _objc;
    QVDocument* _noted = nullptr;
    QVLayer* _target = nullptr;
    QVLayer* _source = nullptr;
};

// The page's rows: the three choosers, the settings, and the dynamic rows of
// each source attribute (the expression's parameters for none; then the
// size offsets, the edge offset or nothing, as the table of attributes says).
TEST_F(LinkPageTest, ThePageShowsTheDynamicRowsOfTheSourceAttribute)
{
    QVLinkBehavior* b = link();
    ASSERT_EQ(b->getExpressionCount(), 1u);
    std::vector<QVChannelDouble*> parameters;
    b->getExpressions().begin()->second->getParamChannels(parameters);
    std::size_t shownParameters = 0;
    for (QVChannelDouble* p : parameters)
        shownParameters += (p->getFlags() & (0x2 | 0x400000)) ? 0 : 1;
    ASSERT_GT(shownParameters, 0u);
    QVChannelBase* sx = b->getSizeOffsetXChannel();
    QVChannelBase* sy = b->getSizeOffsetYChannel();
    QVChannelBase* edge = b->getEdgeOffsetChannel();
    struct Case {
        std::uint32_t attribute;
        std::vector<QVChannelBase*> rows; ///< besides the expression's
        bool expression;
    };
    const Case cases[] = {
        {0, {}, true},          {1, {sx, sy}, false}, {2, {sx}, false},   {3, {sy}, false},
        {4, {edge}, false},     {5, {edge}, false},   {6, {edge}, false}, {7, {edge}, false},
        {8, {sx, sy}, false},   {9, {sy}, false},     {10, {sy}, false},  {11, {sy}, false},
        {12, {sy}, false},      {13, {sy}, false},    {14, {}, false},
    };
    for (const Case& c : cases) {
        b->getSourceAttributeChannel()->setValue(kCMTimeZero, double(c.attribute));
        std::unique_ptr<QVLinkInspectorController> page = QVLinkInspectorController::initWithBehaviors({b});
        ASSERT_NE(page, nullptr);
        std::vector<QVChannelBase*> shown;
        for (QVViewController* row : page->dynamicControllers())
            shown.push_back(row->channel());
        std::vector<QVChannelBase*> want = c.rows;
        if (c.expression)
            for (QVChannelDouble* p : parameters)
                if (!(p->getFlags() & (0x2 | 0x400000)))
                    want.push_back(p);
        EXPECT_EQ(shown, want) << "attribute " << c.attribute;
        for (QVChannelBase* always : std::initializer_list<QVChannelBase*>{
                 b->getApplyModeChannel(), b->getMixModeChannel(), b->getScaleChannel(),
                 b->getApplyLinkWhenChannel(), b->getSourceFrameModeChannel(), b->getSourceFrameChannel()})
            EXPECT_NE(page->getControllerForChan(always), nullptr) << "attribute " << c.attribute;
        EXPECT_EQ(page->supervisor(), page.get());
        EXPECT_EQ(page->sourceObjectController()->menuDelegate(), page.get());
        EXPECT_EQ(page->applyLinkWhenController()->channel(), b->getApplyLinkWhenChannel());
        EXPECT_TRUE(page->sourceObjectController()->doesAllowSelfReference());
    }
    EXPECT_EQ(QVLinkInspectorController::initWithBehaviors({}), nullptr);
    auto* component = QVUIComponents::getInstance().findByClassID<QVBehaviorInspectorComponent>(kLinkPageID);
    ASSERT_NE(component, nullptr);
    EXPECT_NE(dynamic_cast<QVLinkInspectorController*>(component->create({b}).get()), nullptr)
        << "the bundle registers the page";
}

// The page's reactions: Apply Mode or Apply Link When changed, a new link
// (0x8000000) and a lost source (0x10 without one) detach the dynamic rows
// and ask once for a rebuild; a new source object rebuilds the source
// chooser's menu; other changes do neither.
TEST_F(LinkPageTest, ThePageDetachesItsDynamicRowsAndAsksForARebuild)
{
    QVLinkBehavior* b = link();
    struct Case {
        const char* what;
        QVChannelBase* modified;
        std::uint32_t flags;
        bool dropSource;
        bool rebuild;
    };
    const Case cases[] = {
        {"nothing of the link", nullptr, 0x8, false, false},
        {"Scale", b->getScaleChannel(), 0x8, false, false},
        {"Apply Mode", b->getApplyModeChannel(), 0x8, false, true},
        {"Apply Mode in a time pass", b->getApplyModeChannel(), 0x4, false, true},
        {"Apply Link When", b->getApplyLinkWhenChannel(), 0x8, false, true},
        {"a new link", nullptr, 0x8000000, false, true},
        {"0x10 with the source", nullptr, 0x10, false, false},
        {"0x10 without a source", nullptr, 0x10, true, true},
    };
    for (const Case& c : cases) {
        b->getSourceObjectChannel()->setObject(c.dropSource ? nullptr : _source);
        b->sourceObjectChanged();
        b->getSourceAttributeChannel()->setValue(kCMTimeZero, 1.0);
        std::unique_ptr<QVLinkInspectorController> page = QVLinkInspectorController::initWithBehaviors({b});
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->dynamicControllers().size(), 2u);
        modified(c.modified);
        ASSERT_FALSE(_noted->isNotificationPending(0x80000)) << c.what;
        page->notify(c.flags);
        EXPECT_EQ(_noted->isNotificationPending(0x80000), c.rebuild) << c.what;
        for (QVViewController* row : page->dynamicControllers())
            EXPECT_EQ(row->channel() == nullptr, c.rebuild) << c.what;
    }
    // A new source object: the source chooser lists its parameters.
    b->getSourceAttributeChannel()->setValue(kCMTimeZero, 0.0);
    b->getSourceObjectChannel()->setObject(nullptr);
    b->sourceObjectChanged();
    std::unique_ptr<QVLinkInspectorController> page = QVLinkInspectorController::initWithBehaviors({b});
    ASSERT_EQ(page->sourceChannelController()->menu()->items().size(), 1u) << "the title item alone";
    EXPECT_EQ(page->sourceChannelController()->text(), "None");
    modified(b->getSourceObjectChannel());
    b->getSourceObjectChannel()->setObject(_source);
    b->sourceObjectChanged();
    page->notify(0x8);
    EXPECT_GT(page->sourceChannelController()->menu()->items().size(), 1u);
    _noted->getNotificationManager()->processNotifications();
}

// The HUD: the choosers and the settings but no Source Frame, size or edge
// rows; the expression's rows whatever the attribute. An edit that leaves the
// link pointing where it did (same channel hash) keeps them connected; a new
// source parameter detaches them.
TEST_F(LinkPageTest, TheHUDKeepsItsRowsWhileTheChannelHashHolds)
{
    QVLinkBehavior* b = link();
    b->getSourceAttributeChannel()->setValue(kCMTimeZero, 1.0);
    auto* component = QVUIComponents::getInstance().findByClassID<QVHUDComponent>(kLinkHUDID);
    ASSERT_NE(component, nullptr) << "the bundle registers the HUD";
    std::unique_ptr<QVUIObject> made = component->create({b});
    auto* hud = dynamic_cast<QVLinkHUDController*>(made.get());
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->view(), nullptr);
    QVViewCtlrRoot* rows = hud->viewController();
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(hud->linkBH(), b);
    for (QVChannelBase* none : std::initializer_list<QVChannelBase*>{
             b->getSourceFrameModeChannel(), b->getSourceFrameChannel(), b->getSizeOffsetXChannel(),
             b->getSizeOffsetYChannel(), b->getEdgeOffsetChannel()})
        EXPECT_EQ(rows->getControllerForChan(none), nullptr) << none->getName().toUTF8();
    EXPECT_NE(rows->getControllerForChan(b->getScaleChannel()), nullptr);
    ASSERT_FALSE(hud->dynamicControllers().empty()) << "the expression's rows with an attribute set";
    EXPECT_EQ(hud->lastChannelHash(), b->getChannelHash());

    struct Step {
        const char* what;
        QVChannelBase* modified;
        std::uint32_t flags;
        bool retarget; ///< a new source parameter before the pass
        bool detached;
    };
    const Step steps[] = {
        {"Scale edited", b->getScaleChannel(), 0x8, false, false},
        {"Apply Mode, same hash", b->getApplyModeChannel(), 0x8, false, false},
        {"a new source parameter", b->getApplyModeChannel(), 0x8, true, true},
    };
    for (const Step& s : steps) {
        if (s.retarget)
            b->setSourceChannelRef(QVChannelRef(positionX(_source)->getParent()->getChild(1),
                                                _source->getRootChannel()),
                                   true);
        modified(s.modified);
        hud->notify(s.flags);
        for (QVViewController* row : hud->dynamicControllers())
            EXPECT_EQ(row->channel() == nullptr, s.detached) << s.what;
        EXPECT_EQ(hud->lastChannelHash(), b->getChannelHash()) << s.what;
    }
    _noted->getNotificationManager()->processNotifications();
    made.reset();
}

// The chooser's text: a parameter's folders up to the object's root joined
// by "Set Chan Controller Separator Format", or the attribute's title.
TEST_F(LinkPageTest, TheChooserShowsThePathOrTheAttribute)
{
    QVLinkBehavior* b = link();
    QVLinkChanController target(b, true, nullptr);
    EXPECT_EQ(target.text(), "Properties.Transform.Position.X");
    QVLinkChanController source(b, false, nullptr);
    EXPECT_EQ(source.text(), "Properties.Transform.Position.X") << "found by the target's own path";
    EXPECT_EQ(target.minWidth(), 150) << "the nib's row is at least 150 points wide";
    EXPECT_EQ(source.minWidth(), 150);
    struct Case {
        std::uint32_t attribute;
        const char* text;
    };
    const Case cases[] = {
        {2, "Object Width"}, {4, "Object Left Edge"}, {11, "Object Ascent"}, {13, "Object Typographic Height"},
        {14, "None"},
    };
    for (const Case& c : cases) {
        b->getSourceAttributeChannel()->setValue(kCMTimeZero, double(c.attribute));
        source.update();
        target.update();
        EXPECT_EQ(source.text(), c.text) << c.attribute;
        EXPECT_EQ(target.text(), "Properties.Transform.Position.X") << "the target chooser shows its parameter";
    }
}

// The parameter tree: the object's folders as submenus; a hidden folder at
// the top level stays, a hidden parameter inside a folder does not; the
// compound's own item leads its submenu in the target chooser and only where
// it can drive the target in the source chooser; the link's own channels
// never appear; the source chooser starts with the attributes.
TEST_F(LinkPageTest, TheMenusListTheObjectsParameterTree)
{
    QVLinkBehavior* b = link();
    auto* transform = dynamic_cast<QVTransformNode*>(_target);
    _target->getPropertiesFolder().setFlag(kQVChannelFlagHidden);
    transform->getPositionChannel().getParent()->getChild(1)->setFlag(kQVChannelFlagHidden); // Rotation
    QVLinkChanController target(b, true, nullptr);
    ui::Menu* menu = target.menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(target.didBuildMenu());
    EXPECT_EQ(menu->items().front()->title(), "To") << "the title item first";
    ASSERT_NE(itemAt(menu, {"Properties"}), nullptr) << "hidden, but at the top level";
    ASSERT_NE(itemAt(menu, {"Properties", "Transform"}), nullptr);
    EXPECT_EQ(itemAt(menu, {"Properties", "Transform", "Rotation"}), nullptr) << "hidden inside a folder";
    ui::MenuItem* position = itemAt(menu, {"Properties", "Transform", "Position"});
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->representedObject(), &transform->getPositionChannel()) << "a compound is an item";
    EXPECT_EQ(titles(position->submenu().get()), (std::vector<std::string>{"All", "X", "Y", "Z"}));
    EXPECT_EQ(itemAt(menu, {"Behaviors"}), nullptr) << "the link's own folder holds nothing to list";

    QVLinkChanController source(b, false, nullptr);
    ASSERT_EQ(source.menu()->items().size(), 1u) << "the owner builds the source menu";
    source.buildMenu();
    ui::Menu* sourceMenu = source.menu();
    ASSERT_GE(sourceMenu->items().size(), 3u);
    EXPECT_EQ(sourceMenu->items()[1]->title(), "Object Attributes");
    ui::MenuItem* sourcePosition = itemAt(sourceMenu, {"Properties", "Transform", "Position"});
    ASSERT_NE(sourcePosition, nullptr);
    EXPECT_EQ(titles(sourcePosition->submenu().get()), (std::vector<std::string>{"X", "Y", "Z"}))
        << "a 3D compound cannot drive one number";
    for (const char* shown : {"X", "Y", "Z"})
        EXPECT_NE(itemAt(sourceMenu, {"Properties", "Transform", "Position", shown}), nullptr) << shown;
}

// The attribute submenus by the kind of the target and of the source: a
// number target from a text source has the size (width, height), the edges
// and the text metrics with their images; a 2D target only the size as a
// whole; a scale target the size as a whole, width and height; a shape's own
// size linked to the group holding it no size at all.
TEST_F(LinkPageTest, TheAttributeMenusFollowTheTargetAndTheSource)
{
    static QVLayer_Factory textKind(kTextLayoutClass, KWUUID(), 0);
    auto* text = dynamic_cast<QVLayer*>(textKind.createNode(KWString("Title"), 0));
    ASSERT_NE(text, nullptr);
    _noted->getScene()->addRootNode(text);
    QVLinkBehavior* b = link(xOf(_target), text);
    QVLinkChanController chooser(b, false, nullptr);
    chooser.buildMenu();
    ui::MenuItem* attributes = itemAt(chooser.menu(), {"Object Attributes"});
    ASSERT_NE(attributes, nullptr);
    ui::Menu* a = attributes->submenu().get();
    EXPECT_EQ(titles(a), (std::vector<std::string>{"Size", "Edges", "Text"}));
    EXPECT_EQ(tags(itemAt(a, {"Size"})->submenu().get()), (std::vector<long>{2, 3}));
    EXPECT_EQ(tags(itemAt(a, {"Edges"})->submenu().get()), (std::vector<long>{4, 5, 6, 7}));
    ui::Menu* metrics = itemAt(a, {"Text"})->submenu().get();
    EXPECT_EQ(tags(metrics), (std::vector<long>{11, 12, 9, 10, 13}));
    EXPECT_EQ(metrics->items()[2]->imageName(), "M_Inspector_LinkBehaviorMenuLabel-CapHeight");
    // Each metric shows its picture of the framework's bundle in the menu.
    const char* const pictures[] = {"Ascent", "Descent", "CapHeight", "XHeight", "TypographicHeight"};
    for (std::size_t i = 0; i < metrics->items().size(); ++i) {
        const ui::MenuItem& item = *metrics->items()[i];
        EXPECT_EQ(item.imageName(), std::string("M_Inspector_LinkBehaviorMenuLabel-") + pictures[i]);
        ASSERT_NE(item.image(), nullptr) << item.title();
        EXPECT_FALSE(KWImageIsPlaceholder(*item.image())) << item.title();
        EXPECT_TRUE(item.showsTitleWithImage()) << "an icon before the title: " << item.title();
        EXPECT_EQ(item.image()->size().width, 16) << item.title();
        EXPECT_EQ(item.image()->size().height, 16) << item.title();
    }
    EXPECT_EQ(metrics->items()[0]->command(), "setAttribute:");

    // A layer source: no text metrics.
    QVLinkBehavior* plain = link(positionX(_target)->getParent()->getChild(1));
    QVLinkChanController plainChooser(plain, false, nullptr);
    plainChooser.buildMenu();
    EXPECT_EQ(titles(itemAt(plainChooser.menu(), {"Object Attributes"})->submenu().get()),
              (std::vector<std::string>{"Size", "Edges"}));

    // A scale target.
    auto* transform = dynamic_cast<QVTransformNode*>(_target);
    QVLinkBehavior* scale = link(&transform->getScaleChannel());
    QVLinkChanController scaleChooser(scale, false, nullptr);
    scaleChooser.buildMenu();
    ui::Menu* scaleAttributes = itemAt(scaleChooser.menu(), {"Object Attributes"})->submenu().get();
    EXPECT_EQ(titles(scaleAttributes), (std::vector<std::string>{"Size"}));
    EXPECT_EQ(tags(itemAt(scaleAttributes, {"Size"})->submenu().get()), (std::vector<long>{1, 2, 3}));

    // A shape's size: from a layer, the size as a whole; from the group that
    // holds the shape, nothing.
    auto* shape = dynamic_cast<QVRotoshape*>(
        _app.createSceneNode(behtest::builtInClass("QVRotoshape_Factory"), KWString("Box"), 0));
    auto* group = dynamic_cast<QVGroup*>(
        _app.createSceneNode(behtest::builtInClass("QVGroup_Factory"), KWString("Holder"), 0));
    ASSERT_NE(shape, nullptr);
    ASSERT_NE(group, nullptr);
    _noted->getScene()->addRootNode(group);
    group->addDescendantAfter(shape, nullptr);
    QVChannel2D* size = shape->getShape().getEllipseRadiusChannel();
    QVLinkBehavior* sized = link(size, _source);
    QVLinkChanController sizedChooser(sized, false, nullptr);
    sizedChooser.buildMenu();
    ui::Menu* sizeAttributes = itemAt(sizedChooser.menu(), {"Object Attributes"})->submenu().get();
    EXPECT_EQ(tags(itemAt(sizeAttributes, {"Size"})->submenu().get()), (std::vector<long>{1}));
    QVLinkBehavior* inside = link(size, group);
    QVLinkChanController insideChooser(inside, false, nullptr);
    EXPECT_TRUE(insideChooser.shouldIgnoreSizeAttributes());
    insideChooser.buildMenu();
    EXPECT_EQ(itemAt(insideChooser.menu(), {"Object Attributes"}), nullptr);
}

// Choices: a source parameter clears the attribute and an attribute clears
// the source parameter, each posting 0x8080008; a parameter that cannot
// drive the target changes nothing; a new target keeps the link's place
// among its object's behaviours, in one undo step. A choice whose chooser or
// parameter is gone by the next pass of the loop does nothing.
TEST_F(LinkPageTest, AChoiceRetargetsTheLinkOnTheNextPass)
{
    QVLinkBehavior* b = link();
    auto* other = dynamic_cast<QVLinkBehavior*>(QVLinkBehavior_Factory::_instance->createBehavior(KWString("Link"), 0));
    _target->addBehavior(other, nullptr);
    auto chooser = std::make_unique<QVLinkChanController>(b, false, nullptr);
    chooser->buildMenu();
    ui::MenuItem* width = itemAt(chooser->menu(), {"Object Attributes", "Size", "Width"});
    ASSERT_NE(width, nullptr);
    chooser->chooseItem(*width);
    EXPECT_EQ(b->getSourceAttributeChannel()->getValueAsInt(kCMTimeZero), 2);
    EXPECT_EQ(b->getSourceChannel(), nullptr);
    EXPECT_EQ(chooser->text(), "Object Width");
    EXPECT_TRUE(_noted->isNotificationPending(0x8080008));
    _noted->getNotificationManager()->processNotifications();

    ui::MenuItem* y = itemAt(chooser->menu(), {"Properties", "Transform", "Position", "Y"});
    ASSERT_NE(y, nullptr);
    _noted->getUndoManager()->closeEventGroup();
    chooser->chooseItem(*y);
    EXPECT_EQ(b->getSourceAttributeChannel()->getValueAsInt(kCMTimeZero), 2) << "not before the next pass";
    _loop.runUntilIdle();
    _noted->getUndoManager()->closeEventGroup();
    EXPECT_EQ(_noted->getUndoManager()->undoActionName(),
              QVLocalizedString(KWString("Link Source Channel Selection")).toUTF8());
    EXPECT_EQ(b->getSourceAttributeChannel()->getValueAsInt(kCMTimeZero), 0);
    EXPECT_EQ(b->getSourceChannel(), positionX(_source)->getParent()->getChild(1));
    EXPECT_EQ(chooser->text(), "Properties.Transform.Position.Y");
    _noted->getNotificationManager()->processNotifications();

    // Not compatible: the whole 3D position onto one number.
    auto* transform = dynamic_cast<QVTransformNode*>(_source);
    chooser->setChannel(&transform->getPositionChannel(), 0);
    EXPECT_EQ(b->getSourceChannel(), positionX(_source)->getParent()->getChild(1));
    EXPECT_FALSE(_noted->isNotificationPending(0x8080008));

    // The chooser gone before the pass: nothing.
    ui::MenuItem* z = itemAt(chooser->menu(), {"Properties", "Transform", "Position", "Z"});
    chooser->chooseItem(*z);
    chooser.reset();
    _loop.runUntilIdle();
    EXPECT_EQ(b->getSourceChannel(), positionX(_source)->getParent()->getChild(1));

    // The target: rotation Z of the target layer, the link's place kept.
    const auto place = [&] {
        const auto& list = _target->getBehaviors();
        return std::distance(list.begin(), std::find(list.begin(), list.end(), b));
    };
    const auto before = place();
    QVLinkChanController target(b, true, nullptr);
    ui::MenuItem* scaleX = itemAt(target.menu(), {"Properties", "Transform", "Scale", "X"});
    ASSERT_NE(scaleX, nullptr);
    rt::UndoManager* undo = _noted->getUndoManager();
    undo->closeEventGroup();
    target.chooseItem(*scaleX);
    _loop.runUntilIdle();
    EXPECT_EQ(b->getChanBase(), static_cast<QVChannelBase*>(scaleX->representedObject()));
    EXPECT_EQ(target.text(), "Properties.Transform.Scale.X");
    EXPECT_EQ(place(), before);
    undo->closeEventGroup();
    EXPECT_TRUE(undo->canUndo()) << "one undo step";
    EXPECT_EQ(undo->undoActionName(), QVLocalizedString(KWString("Object Applied To")).toUTF8());
    _noted->getNotificationManager()->processNotifications();

    // The parameter gone before the pass: nothing.
    auto* extra = new QVChannelDouble(0.0, KWString("Extra"), &_target->getPropertiesFolder(), 7001, 0);
    QVLinkChanController again(b, true, nullptr);
    ui::MenuItem* extraItem = itemAt(again.menu(), {"Properties", "Extra"});
    ASSERT_NE(extraItem, nullptr);
    again.chooseItem(*extraItem);
    delete extra;
    _loop.runUntilIdle();
    EXPECT_EQ(b->getChanBase(), static_cast<QVChannelBase*>(scaleX->representedObject()));
}

// A source aligned to the link's target (an Align To behaviour on the source
// pointing at the target) with a transform target: the source's transform
// parameters would feed back and are left out, its other parameters stay;
// the edge attributes go, the size stays.
TEST_F(LinkPageTest, TheSourceMenuLeavesOutWhatWouldCloseACircle)
{
    // The source is aligned to the target first (a reference the other way
    // round would be refused once the link exists).
    auto* align = dynamic_cast<QVAlignToBehavior*>(
        QVAlignToBehavior_Factory::_instance->createBehavior(KWString("Align To"), 0));
    ASSERT_NE(align, nullptr);
    _source->addBehavior(align, nullptr);
    align->getSourceChannel().setTransformNode(_target);
    ASSERT_EQ(align->getSourceObject(), static_cast<QVTransformNode*>(_target));
    QVLinkBehavior* b = link();
    ASSERT_EQ(b->getSourceObject(), static_cast<QVObjectManipulator*>(_source));
    ASSERT_TRUE(b->hasCyclicDependencyWithSource());
    QVLinkChanController chooser(b, false, nullptr);
    EXPECT_TRUE(chooser.sourceChanCreatesCircularDependency(positionX(_source)));
    EXPECT_TRUE(chooser.shouldIgnoreEdgeAttributes());
    chooser.buildMenu();
    EXPECT_EQ(itemAt(chooser.menu(), {"Properties", "Transform"}), nullptr) << "every transform parameter closes it";
    EXPECT_NE(itemAt(chooser.menu(), {"Properties", "Blending", "Opacity"}), nullptr);
    EXPECT_EQ(titles(itemAt(chooser.menu(), {"Object Attributes"})->submenu().get()),
              (std::vector<std::string>{"Size"}));

    // Without the alignment the same link offers both.
    _source->removeBehavior(align);
    delete align;
    ASSERT_FALSE(b->hasCyclicDependencyWithSource());
    QVLinkChanController free(b, false, nullptr);
    free.buildMenu();
    EXPECT_NE(itemAt(free.menu(), {"Properties", "Transform", "Position", "X"}), nullptr);
    EXPECT_NE(itemAt(free.menu(), {"Object Attributes", "Edges"}), nullptr);
}

// The Link pane of a link from the width of Source (attribute 2) in an
// offscreen window; golden as the note in tests/data/Behaviors/README.md
// says. Independently of the golden: the pane is one row taller than the
// pane of an attribute without rows of its own (14).
TEST_F(LinkPageTest, TheLinkPaneWithAnAttributeSourceIsItsGolden)
{
    ui::offscreen::Backend backend;
    ui::Application application(backend, _loop);
    QVLinkBehavior* b = link();
    double heights[2] = {0, 0};
    int n = 0;
    for (std::uint32_t attribute : {14u, 2u}) {
        b->getSourceAttributeChannel()->setValue(kCMTimeZero, double(attribute));
        b->setSourceChannelRef(QVChannelRef(), true);
        std::unique_ptr<QVLinkInspectorController> page = QVLinkInspectorController::initWithBehaviors({b});
        ASSERT_NE(page, nullptr);
        ui::View* pane = page->view();
        ASSERT_NE(pane, nullptr);
        const double width = std::ceil(pane->frame().width());
        const double height = std::ceil(pane->frame().height());
        ASSERT_GT(width, 0);
        heights[n++] = height;
        if (attribute != 2)
            continue;
        EXPECT_EQ(page->sourceChannelController()->text(), "Object Width");
        ui::Window window(application, ui::Rect(0, 0, width, height));
        window.setBackgroundColor(ui::Color::white(0.18));
        std::shared_ptr<ui::View> content = page->sharedView();
        content->setFrame(ui::Rect(0, 0, width, height));
        window.setContentView(content);
        const ui::Image shown = ui::offscreen::renderToImage(window);
        ASSERT_FALSE(shown.isNull());
        auto bitmap = std::make_shared<KWBitmap>(shown.pixelWidth(), shown.pixelHeight(), KWPixelFormat::kRGBA8,
                                                 KWColorSpaceCache::sRGB());
        for (int y = 0; y < shown.pixelHeight(); ++y)
            std::copy_n(shown.row(y), 4 * shown.pixelWidth(), bitmap->getRowAddress(y));
        plexa::test::expectGoldenImage(bitmap, std::string(PLEXA_TEST_DATA_DIR) + "/Behaviors/link-pane-width.png",
                                       "the Link pane with the source's width");
    }
    EXPECT_GT(heights[1], heights[0]) << "the Size Offset X row";
}

// The Link HUD of a link from the width of Source (attribute 2) in an
// offscreen window; golden as the note in tests/data/Behaviors/README.md
// says. Independently of the golden: the HUD has no Source Frame, size or
// edge rows, so it is shorter than the inspector pane of the same link.
TEST_F(LinkPageTest, TheLinkHUDWithAnAttributeSourceIsItsGolden)
{
    ui::offscreen::Backend backend;
    ui::Application application(backend, _loop);
    QVLinkBehavior* b = link();
    b->getSourceAttributeChannel()->setValue(kCMTimeZero, 2.0);
    b->setSourceChannelRef(QVChannelRef(), true);
    auto* component = QVUIComponents::getInstance().findByClassID<QVHUDComponent>(kLinkHUDID);
    ASSERT_NE(component, nullptr);
    std::unique_ptr<QVUIObject> made = component->create({b});
    auto* hud = dynamic_cast<QVLinkHUDController*>(made.get());
    ASSERT_NE(hud, nullptr);
    std::shared_ptr<ui::View> content = hud->view();
    ASSERT_NE(content, nullptr);
    const double width = std::ceil(content->frame().width());
    const double height = std::ceil(content->frame().height());
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    std::unique_ptr<QVLinkInspectorController> page = QVLinkInspectorController::initWithBehaviors({b});
    ASSERT_NE(page, nullptr);
    EXPECT_LT(height, std::ceil(page->view()->frame().height())) << "fewer rows than the pane";
    ui::Window window(application, ui::Rect(0, 0, width, height));
    window.setBackgroundColor(ui::Color::white(0.1));
    content->setFrame(ui::Rect(0, 0, width, height));
    window.setContentView(content);
    const ui::Image shown = ui::offscreen::renderToImage(window);
    ASSERT_FALSE(shown.isNull());
    auto bitmap = std::make_shared<KWBitmap>(shown.pixelWidth(), shown.pixelHeight(), KWPixelFormat::kRGBA8,
                                             KWColorSpaceCache::sRGB());
    for (int y = 0; y < shown.pixelHeight(); ++y)
        std::copy_n(shown.row(y), 4 * shown.pixelWidth(), bitmap->getRowAddress(y));
    plexa::test::expectGoldenImage(bitmap, std::string(PLEXA_TEST_DATA_DIR) + "/Behaviors/link-hud-width.png",
                                   "the Link HUD with the source's width");
}

// At a narrow inspector the source and target choosers stand beside their
// labels, in the value column, each path shortened in the middle inside its
// field; the HUD's rows alike.
TEST_F(LinkPageTest, TheChoosersStandBesideTheirLabelsWithTheirPathsInsideAtANarrowWidth)
{
    QVLinkBehavior* b = link();
    b->setSourceChannelRef(QVChannelRef(positionX(_source)->getParent()->getChild(1), _source->getRootChannel()), true);
    std::unique_ptr<QVLinkInspectorController> page = QVLinkInspectorController::initWithBehaviors({b});
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->sourceChannelController(), nullptr);
    ASSERT_NE(page->targetChannelController(), nullptr);
    bhchooserrow::expectChooserBesideItsLabel(*page, *page->sourceChannelController(),
                                              "Properties.Transform.Position.Y", "the source chooser");
    bhchooserrow::expectChooserBesideItsLabel(*page, *page->targetChannelController(),
                                              "Properties.Transform.Position.X", "the target chooser");
    auto* component = QVUIComponents::getInstance().findByClassID<QVHUDComponent>(kLinkHUDID);
    ASSERT_NE(component, nullptr);
    std::unique_ptr<QVUIObject> made = component->create({b});
    auto* hud = dynamic_cast<QVLinkHUDController*>(made.get());
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->view(), nullptr) << "the HUD builds its rows";
    ASSERT_NE(hud->sourceChannelController(), nullptr);
    ASSERT_NE(hud->viewController(), nullptr);
    bhchooserrow::expectChooserBesideItsLabel(*hud->viewController(), *hud->sourceChannelController(),
                                              "Properties.Transform.Position.Y", "the HUD's source chooser");
}

/// Records what the picker's own menu delegate hears.
struct RecordingDelegate : QVChanObjectRefWithPickerController::MenuDelegate {
    std::vector<std::string> heard;
    void menuWillOpen(ui::Menu&) override { heard.push_back("open"); }
    void menuWillHighlightItem(ui::Menu&, ui::MenuItem* item) override
    {
        heard.push_back("highlight " + std::to_string(item ? item->tag() : -1));
    }
    void menuDidClose(ui::Menu&) override { heard.push_back("close"); }
};

// The Source Object menu: the page is the picker's menu delegate; the menu
// the picker pops up reports its opening, highlights (submenus' too) and
// closing to whichever delegate the picker has; linking an object through the
// picker tells the behaviour.
TEST_F(LinkPageTest, TheSourceMenuReportsToThePickersDelegate)
{
    QVLinkBehavior* b = link();
    std::unique_ptr<QVLinkInspectorController> page = QVLinkInspectorController::initWithBehaviors({b});
    QVLinkSourceObjectController* picker = page->sourceObjectController();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->menuDelegate(), page.get());
    RecordingDelegate recorder;
    picker->setMenuDelegate(&recorder);
    ASSERT_NE(picker->_pPopUp, nullptr);
    picker->_pPopUp->mouseDown(ui::Event());
    ui::Menu* menu = picker->menu();
    ASSERT_NE(menu, nullptr);
    ui::MenuItem* last = menu->items().back().get();
    menu->highlighted(last);
    menu->highlighted(nullptr);
    menu->closed();
    EXPECT_EQ(recorder.heard, (std::vector<std::string>{"open", "highlight " + std::to_string(last->tag()),
                                                        "highlight -1", "close"}));
    picker->setMenuDelegate(page.get());
    QVLayer* other = layerNamed("Other");
    EXPECT_TRUE(picker->linkSceneNode(other));
    EXPECT_EQ(b->getSourceObject(), other);
    EXPECT_EQ(b->getSourceChannel(), positionX(other)) << "the behaviour took up its new source";
    _noted->getNotificationManager()->processNotifications();
}

// --- The Custom behaviour's page ---------------------------------------------------------------

const KWUUID kCustomPageID{0x709FD705u, 0x206B11D8u, 0x9EBA000Au, 0x95B0025Au};

class CustomPageTest : public LinkPageTest {
protected:
    QVGenericBehavior* custom(QVSceneNode* node)
    {
        auto* b = dynamic_cast<QVGenericBehavior*>(
            QVGenericBehavior_Factory::_instance->createBehavior(KWString("Custom"), 0));
        EXPECT_NE(b, nullptr);
        node->addBehavior(b, nullptr);
        return b;
    }
};

// The page: the behaviour's folder with the two rows at its end, built open
// when the folder is collapsed and collapsed again; none for several
// behaviours or another kind.
TEST_F(CustomPageTest, ThePageHoldsTheAddAndRemoveRows)
{
    QVGenericBehavior* b = custom(_target);
    auto* folder = dynamic_cast<QVChannelFolder*>(b->getRootChannel());
    ASSERT_NE(folder, nullptr);
    folder->setFoldFlag(kQVFoldFlagDisplayState);
    auto* component = QVUIComponents::getInstance().findByClassID<QVBehaviorInspectorComponent>(kCustomPageID);
    ASSERT_NE(component, nullptr);
    std::unique_ptr<QVUIObject> made = component->create({b});
    auto* page = dynamic_cast<QVGenericBHController*>(made.get());
    ASSERT_NE(page, nullptr) << "the bundle registers the page";
    ASSERT_NE(page->addChooser(), nullptr);
    ASSERT_NE(page->removeChooser(), nullptr);
    EXPECT_EQ(page->addChooser()->appliedToObject(), _target);
    EXPECT_EQ(page->removeChooser()->appliedToObject(), b);
    EXPECT_EQ(page->removeChooser()->popUp()->titleOfSelectedItem(), "Remove");
    EXPECT_EQ(page->addChooser()->minWidth(), 150) << "the nib's row is at least 150 points wide";
    EXPECT_EQ(page->removeChooser()->minWidth(), 150);
    EXPECT_TRUE(folder->testFoldFlag(kQVFoldFlagDisplayState)) << "collapsed again";
    // Both rows lie inside the page's height: nothing above them cuts
    // them off.
    for (QVViewController* chooser : {static_cast<QVViewController*>(page->addChooser()),
                                      static_cast<QVViewController*>(page->removeChooser())}) {
        ui::View* row = chooser->view();
        ASSERT_NE(row, nullptr);
        const ui::Rect whole = row->convertRectToWindow(row->bounds());
        ui::Rect visible = whole;
        for (const ui::View* v = row->superview(); v; v = v->superview())
            visible = visible.intersection(v->convertRectToWindow(v->bounds()));
        const char* which = chooser == page->addChooser() ? "add" : "remove";
        EXPECT_DOUBLE_EQ(visible.minY(), whole.minY()) << "the " << which << " row's top";
        EXPECT_DOUBLE_EQ(visible.maxY(), whole.maxY()) << "the " << which << " row's bottom";
        EXPECT_GT(whole.height(), 0);
    }
    QVGenericBehavior* second = custom(_target);
    EXPECT_EQ(QVGenericBHController::initWithBehaviors({b, second}), nullptr);
    EXPECT_EQ(QVGenericBHController::initWithBehaviors({}), nullptr);
    EXPECT_EQ(QVGenericBHController::initWithBehaviors({link()}), nullptr);
}

// At a narrow inspector the add and remove pull-downs stand beside their
// labels and fill the value column.
TEST_F(CustomPageTest, TheAddAndRemoveRowsStandBesideTheirLabelsAtANarrowWidth)
{
    QVGenericBehavior* b = custom(_target);
    std::unique_ptr<QVGenericBHController> page = QVGenericBHController::initWithBehaviors({b});
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->addChooser(), nullptr);
    ASSERT_NE(page->removeChooser(), nullptr);
    bhchooserrow::expectChooserBesideItsLabel(*page, *page->addChooser(), "", "the add row");
    bhchooserrow::expectChooserBesideItsLabel(*page, *page->removeChooser(), "", "the remove row");
    const ui::Rect row = bhchooserrow::inWindow(*page->addChooser()->parentController()->view());
    const ui::Rect popUp = bhchooserrow::inWindow(*page->addChooser()->popUp());
    EXPECT_DOUBLE_EQ(popUp.minX(), row.minX() + bhchooserrow::kNarrowLabelWidth) << "from the value column's edge";
    EXPECT_GT(popUp.width(), bhchooserrow::kNarrowParamWidth / 2) << "across the value column";
}

// Adding from the pull-down: the object's parameters, not a Custom
// behaviour's own; one undo step named "Add Parameter" that undoes it; the
// page asks for a rebuild (0x80008). Removing: the added parameters but the
// hidden ones, a compound one as one entry.
TEST_F(CustomPageTest, AddingAndRemovingAParameterIsOneUndoStepEach)
{
    QVGenericBehavior* b = custom(_target);
    QVGenericBehavior* other = custom(_target);
    std::unique_ptr<QVGenericBHController> page = QVGenericBHController::initWithBehavior(b);
    ASSERT_NE(page, nullptr);
    QVAddChanController* add = page->addChooser();
    add->menuNeedsUpdate(*add->menu());
    ui::MenuItem* x = itemAt(add->menu(), {"Properties", "Transform", "Position", "X"});
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(itemAt(add->menu(), {"Behaviors", other->getRootChannel()->getName().toUTF8().c_str()}), nullptr)
        << "a Custom behaviour's own parameters are no targets";

    rt::UndoManager* undo = _noted->getUndoManager();
    undo->closeEventGroup();
    add->chooseItem(*x);
    undo->closeEventGroup();
    ASSERT_EQ(b->getTargetOf(b->getLastDescendant(dynamic_cast<QVChannelFolder*>(b->getRootChannel()))), xOf(_target));
    EXPECT_TRUE(add->isReleasePending());
    EXPECT_TRUE(_noted->isNotificationPending(0x80008));
    ASSERT_TRUE(undo->canUndo());
    EXPECT_EQ(undo->undoActionName(), "Add Parameter");
    {
        // The rebuild replaces the page: the chooser's view with its
        // pull-down outlives it for ten seconds, then goes.
        ASSERT_NE(add->_pNibView, nullptr);
        ASSERT_FALSE(add->_pNibView->subviews().empty());
        std::weak_ptr<ui::View> view = add->_pNibView;
        std::weak_ptr<ui::View> popUp = add->_pNibView->subviews().front();
        std::unique_ptr<QVGenericBHController> rebuilt = QVGenericBHController::initWithBehavior(b);
        std::swap(page, rebuilt);
        rebuilt.reset();
        add = page->addChooser();
        EXPECT_FALSE(view.expired()) << "kept after the row is gone";
        EXPECT_FALSE(popUp.expired());
        _loop.advance(9.9);
        EXPECT_FALSE(popUp.expired()) << "still kept just before ten seconds";
        _loop.advance(0.2);
        EXPECT_TRUE(view.expired()) << "released after ten seconds";
        EXPECT_TRUE(popUp.expired());
    }
    undo->undo();
    EXPECT_EQ(b->getLastDescendant(dynamic_cast<QVChannelFolder*>(b->getRootChannel())), nullptr) << "undone";
    _noted->getNotificationManager()->processNotifications();

    // Two added parameters: a compound one and one made hidden.
    auto* transform = dynamic_cast<QVTransformNode*>(_target);
    QVChannelBase* position = b->addChannel(&transform->getPositionChannel());
    QVChannelBase* hidden = b->addChannel(&transform->getScaleChannel());
    ASSERT_NE(position, nullptr);
    ASSERT_NE(hidden, nullptr);
    hidden->setFlag(kQVChannelFlagHidden);
    page = QVGenericBHController::initWithBehavior(b);
    QVRemoveChanController* remove = page->removeChooser();
    remove->menuNeedsUpdate(*remove->menu());
    std::vector<std::string> listed = titles(remove->menu());
    listed.erase(listed.begin()); // the title item
    EXPECT_EQ(listed, (std::vector<std::string>{position->getName().toUTF8()}));
    ui::MenuItem* entry = itemAt(remove->menu(), {position->getName().toUTF8().c_str()});
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->submenu(), nullptr) << "one entry for the compound";
    undo->closeEventGroup();
    remove->chooseItem(*entry);
    undo->closeEventGroup();
    EXPECT_EQ(b->getLastDescendant(dynamic_cast<QVChannelFolder*>(b->getRootChannel())), hidden);
    EXPECT_EQ(undo->undoActionName(), "Remove Parameter");
    _noted->getNotificationManager()->processNotifications();
}

} // namespace
} // namespace bhlinkpagetest
