/*
 * Dresses enum pop-up menus with pictures, tags, submenus and enabled states, and carries a chosen
 * value to the channel or to the object behind it. Most of the work hangs on two steps: after the
 * items are rebuilt the menu is prepared again, and update() then brings selection and states in
 * line with the model. Menus with image lists load pictures on open and drop them on close. When
 * the edited channels differ, two extra entries lead the menu, so menu positions and choice
 * indices are 2 apart. Registration ties class names to factories and extends the namer that picks
 * a controller.
 */
#include <Talvex/UI/QVChanEnumPopUpControllers.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVAlignToBehavior.h>
#include <Talvex/Channels/QVChanTransformNodeRef.h>
#include <Talvex/Channels/QVChannelBlendMode.h>
#include <Talvex/Channels/QVChannelEnumDimension.h>
#include <Talvex/Channels/QVChannelEnumLayer.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/QVControllerClasses.h>
#include <paneline/QVViewCtlrDelegate.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryBase.h>
#include <ui/Image.h>
#include <ui/Menu.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>

#include <array>
#include <cstddef>
#include <memory>
#include <typeinfo>

namespace {

/// The pop-up's menu, made from its items when it has none (so that items
/// can carry pictures and be enabled one by one).
ui::Menu& menuOf(WGPopUpButton& popUp)
{
    // An existing menu is returned as it is. Otherwise the cell's titles are copied in order, so a
    // menu index means the same item as a cell index. The returned reference is only good while
    // the pop-up keeps that menu.
    if (!popUp.menu()) {
        auto menu = std::make_shared<ui::Menu>();
        WGPopUpButtonCell& cell = popUp.cell();
        for (int i = 0; i < cell.numberOfItems(); ++i)
            menu->addItem(cell.itemTitleAtIndex(i), "");
        popUp.setMenu(std::move(menu));
    }
    return *popUp.menu();
}

/// Shows an item's picture by resource name; a resource that cannot be read
/// leaves the item without a drawn picture.
void showPicture(ui::MenuItem& item, const std::string& name)
{
    // The picture stands beside the item's title.
    item.setShowsTitleWithImage(true);
    // The name is recorded even when the image cannot be loaded below; an empty name also removes
    // an earlier picture.
    item.setImageName(name);
    if (name.empty()) {
        item.setImage(nullptr);
        return;
    }
    ui::Image image = KWImageForResource(name);
    // A placeholder image counts as a failed load and is not put in the menu.
    if (image.isNull() || KWImageIsPlaceholder(image))
        item.setImage(nullptr);
    else
        item.setImage(std::make_shared<const ui::Image>(std::move(image)));
}

// Undoes showPicture() except for setShowsTitleWithImage(true), which stays on.
void clearPicture(ui::MenuItem& item)
{
    item.setImageName({});
    item.setImage(nullptr);
}

CMTime timeFor(QVViewCtlrDelegate* delegate, QVChannelBase* channel)
{
    return delegate ? delegate->currentTimeForChannel(channel) : kCMTimeZero;
}

// Null when the channel is null or its manipulator is not a scene node. Callers put a further
// dynamic_cast around the result, which passes null through.
QVSceneNode* nodeOf(const QVChannelBase* channel)
{
    return channel ? dynamic_cast<QVSceneNode*>(channel->getObjectManipulator()) : nullptr;
}

} // namespace

// --- Pictures from the channel's image list ---------------------------------------------------------

QVChanEnumWithImagesController::QVChanEnumWithImagesController(QVChannelBase* channel, YNBuildContext* context)
    : QVChanEnumController(channel, context)
{
    // During construction this runs this class's own updatePopUpMenu(), not a derived one, so
    // QVAlignBehaviorEnumController has to call its version again in its own constructor.
    updatePopUpMenu();
}

QVChanEnumWithImagesController::~QVChanEnumWithImagesController()
{
    // The menu may outlive the controller: it no longer reports to it.
    if (WGPopUpButton* p = popUp(); p && p->menu()) {
        p->menu()->setOpenHandler(nullptr);
        p->menu()->setCloseHandler(nullptr);
    }
}

// A controller answers to its own name and to those further up the chain, so a test for a base
// class name also succeeds.
bool QVChanEnumWithImagesController::isKindOfClass(const std::string& name) const
{
    return name == "QVChanEnumWithImagesController" || QVChanEnumController::isKindOfClass(name);
}

// A rebuild can leave the pop-up with other items or another menu, so the menu has to be prepared
// again each time.
void QVChanEnumWithImagesController::rebuildItems(bool mixed)
{
    QVChanEnumController::rebuildItems(mixed);
    if (popUp())
        updatePopUpMenu();
}

void QVChanEnumWithImagesController::updatePopUpMenu()
{
    WGPopUpButton* p = popUp();
    if (!p)
        return;
    // The kit's pop-up may have made the menu already: the handlers are
    // this controller's either way.
    ui::Menu& menu = menuOf(*p);
    // Both handlers hold a bare this pointer, which is why the destructor has to clear them.
    menu.setOpenHandler([this](ui::Menu& m) { menuWillOpen(m); });
    menu.setCloseHandler([this](ui::Menu& m) { menuDidClose(m); });
}

// Pictures sit on the items only between opening and closing.
void QVChanEnumWithImagesController::menuWillOpen(ui::Menu&) { setImagesForPopUp(true); }

void QVChanEnumWithImagesController::menuDidClose(ui::Menu&) { setImagesForPopUp(false); }

void QVChanEnumWithImagesController::setImagesForPopUp(bool show)
{
    const bool equal = areAllChannelsEqual();
    WGPopUpButton* p = popUp();
    if (!p || !p->menu() || p->menu()->items().empty())
        return;
    const auto& items = p->menu()->items();
    const int count = static_cast<int>(items.size());
    if (!equal && count < 2)
        return;
    // With differing channels the first two items are the mixed entries and are skipped, so menu
    // item 3 shows image 1. With equal channels item 3 shows image 3.
    for (int i = equal ? 0 : 2; i < count; ++i) {
        ui::MenuItem& item = *items[static_cast<std::size_t>(i)];
        if (show)
            showPicture(item, imageForMenuItemIndex(equal ? i : i - 2));
        else
            clearPicture(item);
    }
}

// An empty result makes showPicture() leave the item bare. It covers a channel that is not an
// enum, a negative index, and list entries that are empty or "-".
std::string QVChanEnumWithImagesController::imageForMenuItemIndex(int index) const
{
    const auto* e = dynamic_cast<const QVChannelEnum*>(channel());
    if (!e || index < 0)
        return {};
    const KWString name = e->getImage(static_cast<std::uint32_t>(index));
    if (name.empty() || name == KWString("-"))
        return {};
    return name.toUTF8();
}

// --- Align-to alignment points ---------------------------------------------------------------------

namespace {

/// The text layer's class (the text framework's), reached by identifier.
constexpr KWUUID kAlignTextLayerClassID{0x3E59CF3Au, 0x534547BCu, 0xA4EB6C6Fu, 0x794D294Eu};
constexpr const char* kAlignPicturePrefix = "M_Inspector_AlignBehaviorMenuLabel-";
// Row r here pairs with part r of the localized metric list and with three tags from r * 3 on in
// sTextAlignmentTags. Reordering one without the others would attach wrong pictures or values.
constexpr std::array<const char*, 5> kAlignTextMetrics = {"Baseline", "Ascender", "Descender", "CapHeight",
                                                          "XHeight"};
constexpr std::array<const char*, 3> kAlignTextPositions = {"Left", "Center", "Right"};

QVAlignToBehavior* alignBehaviorOf(const QVChannelBase* channel)
{
    return channel ? dynamic_cast<QVAlignToBehavior*>(channel->getObjectManipulator()) : nullptr;
}

std::string alignPicture(const std::string& name) { return kAlignPicturePrefix + name; }

// The string is split after it is localized, so a translation must keep the number and order of
// its parts: the submenus pair them with the tables above by index.
std::vector<std::string> alignSplit(const char* key)
{
    std::vector<std::string> out;
    for (const KWString& part : QVChannelEnum::splitStrings(QVLocalizedString(KWString(key))))
        out.push_back(part.toUTF8());
    return out;
}

} // namespace

// Channel values for the submenu items, three per metric in the order of kAlignTextMetrics, left
// to right. They do not simply ascend: Ascender is the second row but starts at 20, while
// CapHeight is the fourth and holds 17 to 19.
const std::array<int, 15> QVAlignBehaviorEnumController::sTextAlignmentTags = {14, 15, 16, 20, 21, 22, 23, 24,
                                                                               25, 17, 18, 19, 26, 27, 28};

QVAlignBehaviorEnumController::QVAlignBehaviorEnumController(QVChannelBase* channel, YNBuildContext* context)
    : QVChanEnumWithImagesController(channel, context)
{
    updateImageNames();
    QVAlignToBehavior* b = alignBehaviorOf(channel);
    QVScene* scene = b ? b->getOwnerScene() : nullptr;
    if (QVDocument* document = scene ? scene->getDocument() : nullptr) {
        // Remembered so that the destructor unregisters from the same document, without going
        // through the behaviour and its scene again.
        _document = document;
        _document->addObjCObserver(static_cast<QVNotificationManager::QVInterfaceObserver*>(this), 0);
    }
    // The base constructor knew nothing of tags or submenus. They must be in place before update()
    // looks for the current value by tag.
    updatePopUpMenu();
    update();
}

QVAlignBehaviorEnumController::~QVAlignBehaviorEnumController()
{
    if (_document)
        _document->removeObjCObserver(static_cast<QVNotificationManager::QVInterfaceObserver*>(this));
    // Submenus may outlive the controller: they no longer choose for it.
    if (WGPopUpButton* p = popUp(); p && p->menu())
        for (const auto& item : p->menu()->items())
            if (item->submenu())
                item->submenu()->setChooseHandler(nullptr);
}

bool QVAlignBehaviorEnumController::isKindOfClass(const std::string& name) const
{
    return name == "QVAlignBehaviorEnumController" || QVChanEnumWithImagesController::isKindOfClass(name);
}

// One class serves both alignment lists, so the channel's address tells which side this controller
// is on. For another channel the result is null, and hasText() and hasLightOrCamera() then answer
// false.
QVSceneNode* QVAlignBehaviorEnumController::associatedObject() const
{
    QVAlignToBehavior* b = alignBehaviorOf(channel());
    if (!b)
        return nullptr;
    if (channel() == &b->getSourceAlignmentChannel())
        return b->getSourceObject();
    if (channel() == &b->getTargetAlignmentChannel())
        return b->getTargetObject();
    return nullptr;
}

// The object's factory is asked for its class; an object without a factory counts as not being
// text.
bool QVAlignBehaviorEnumController::hasText() const
{
    auto* base = dynamic_cast<QVFactoryBase*>(associatedObject());
    QVFactory* factory = base ? base->getFactory() : nullptr;
    return factory && factory->isKindOfClass(kAlignTextLayerClassID);
}

bool QVAlignBehaviorEnumController::hasLightOrCamera() const
{
    QVSceneNode* object = associatedObject();
    return dynamic_cast<QVLight*>(object) || dynamic_cast<QVCamera*>(object);
}

// Builds one name per choice, with "-" where no picture belongs. Position is everything here,
// since imageForMenuItemIndex() looks names up by index. A light or camera gets a picture for its
// first choice only. For text, index 12 is a separator and the metrics follow, so Baseline lands
// at 13.
void QVAlignBehaviorEnumController::updateImageNames()
{
    _imageNames.clear();
    if (hasLightOrCamera()) {
        _imageNames = {alignPicture("Center"), "-", "-"};
        return;
    }
    for (const char* name : {"Center", "AnchorPoint", "-", "Left", "Right", "Top", "Bottom", "-", "UpperLeft",
                             "UpperRight", "LowerLeft", "LowerRight"})
        _imageNames.push_back(name == std::string("-") ? std::string("-") : alignPicture(name));
    if (hasText()) {
        _imageNames.push_back("-");
        for (const char* metric : kAlignTextMetrics)
            _imageNames.push_back(alignPicture(std::string("Text") + metric));
    }
    _imageNames.push_back("-");
    _imageNames.push_back("-");
}

// Uses the names from updateImageNames() in place of the channel's own image list; a choice past
// the end has no picture.
std::string QVAlignBehaviorEnumController::imageForMenuItemIndex(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= _imageNames.size() || _imageNames[index] == "-")
        return {};
    return _imageNames[static_cast<std::size_t>(index)];
}

void QVAlignBehaviorEnumController::updatePopUpMenu()
{
    QVChanEnumWithImagesController::updatePopUpMenu();
    WGPopUpButton* p = popUp();
    auto* e = dynamic_cast<QVChannelEnum*>(channel());
    if (!p || !p->menu() || !e)
        return;
    ui::Menu& menu = *p->menu();
    const int lead = showsMixedItems() ? 2 : 0;
    // Items stand for their values; "-" is a separator.
    for (std::size_t i = 0; i < menu.items().size(); ++i) {
        ui::MenuItem& item = *menu.items()[i];
        // With the mixed entries present, position 5 is choice 3. Separators keep their place in
        // this count, so getTag() still receives the channel's own index.
        const int choice = static_cast<int>(i) - lead;
        if (choice < 0 || item.isSeparator())
            continue;
        if (item.title() == "-") {
            // Removing and inserting at the same index leaves later positions and the size
            // unchanged, so the loop can go on. The item reference must not be used after the
            // removal.
            menu.removeItemAt(i);
            menu.insertItem(ui::MenuItem::separator(), i);
            continue;
        }
        // update() finds the item for a value by this tag.
        item.setTag(e->getTag(static_cast<std::uint32_t>(choice)));
    }
    if (!hasText())
        return;
    const std::vector<std::string> outer = alignSplit("Align To Behavior Text Horizontal Alignment");
    const std::vector<std::string> inner = alignSplit("Align To Behavior Text Vertical Alignment");
    // Each loop stops at the shorter of the localized list and its table, so a translation with
    // extra parts cannot index past the tables.
    for (std::size_t r = 0; r < outer.size() && r < kAlignTextMetrics.size(); ++r) {
        auto submenu = std::make_shared<ui::Menu>(outer[r]);
        for (std::size_t c = 0; c < inner.size() && c < kAlignTextPositions.size(); ++c) {
            ui::MenuItem& item = submenu->addItem(inner[c], "setChannelValue:");
            // Ascender is row 1 and Center column 1, so index 4 gives tag 21, which
            // textAlignmentTitle() names as Ascender Center.
            item.setTag(sTextAlignmentTags[r * 3 + c]);
            showPicture(item, alignPicture(std::string("Text") + kAlignTextMetrics[r] + kAlignTextPositions[c]));
        }
        submenu->setChooseHandler([this](ui::Menu&, ui::MenuItem* item) { setChannelValue(item); });
        // The holder is found by title, so the metric's localized name must equal the entry's
        // title in the channel's list. Without such an entry the submenu is dropped.
        if (ui::MenuItem* holder = menu.itemWithTitle(outer[r]))
            holder->setSubmenu(std::move(submenu));
    }
}

void QVAlignBehaviorEnumController::update()
{
    auto* e = dynamic_cast<QVChannelEnum*>(channel());
    WGPopUpButton* p = popUp();
    if (!e || !p)
        return;
    const int v = e->getValueAsInt(currentTime());
    const bool all = areAllChannelsEqual();
    // The first test is true when the menu's layout contradicts the channels: equal values under
    // mixed entries, or differing values without them. The second catches a changed choice list:
    // 12 choices need 12 items, or 14 with the mixed entries.
    if (all == showsMixedItems() ||
        static_cast<std::size_t>(p->cell().numberOfItems()) != choiceTitles().size() + (showsMixedItems() ? 2 : 0))
        rebuildItems(!all);
    // (The kit's display map gives each item its value; values are shown as
    // they are.)
    WGPopUpButtonCell& cell = p->cell();
    // Differing channels have no single value to show, so the first of the mixed entries is
    // selected.
    if (!all) {
        cell.setUsesItemFromMenu(true);
        p->selectItemAtIndex(0);
        // Naming the class skips the update() of the enum controllers in between, so the selection
        // made here stands.
        QVLabeledParamController::update();
        return;
    }
    // Fetched only now, because rebuildItems() above may have changed the menu.
    ui::Menu* menu = p->menu().get();
    int index = -1;
    std::string title;
    if (menu) {
        // Old check marks in the submenus are cleared first, so that at most the current value's
        // item carries one afterwards.
        for (const auto& item : menu->items())
            if (item->submenu())
                for (const auto& inner : item->submenu()->items())
                    inner->setState(ui::ControlState::off);
        for (std::size_t i = 0; i < menu->items().size() && index < 0; ++i)
            if (!menu->items()[i]->isSeparator() && menu->items()[i]->tag() == v)
                index = static_cast<int>(i);
        // Submenus are searched only if no top-level item matched. When 21 is found inside the
        // Ascender submenu, the index becomes that of the Ascender entry, and the title becomes
        // the full name of metric and position.
        for (const auto& item : menu->items()) {
            if (index >= 0 || !item->submenu())
                continue;
            for (const auto& inner : item->submenu()->items())
                if (inner->tag() == v) {
                    inner->setState(ui::ControlState::on);
                    title = textAlignmentTitle(v);
                    index = menu->indexOfItem(item.get());
                    break;
                }
        }
    }
    // An unknown value falls back to the first entry. For a list without tags the value itself is
    // the index, and the range check below keeps the old selection if it does not fit.
    if (index < 0)
        index = 0;
    if (!e->hasTags())
        index = v;
    if (index >= 0 && index < cell.numberOfItems()) {
        // An item inside a submenu cannot be selected by a top-level index, so the cell shows the
        // full title on its own. An ordinary choice must switch the cell back to the menu's item,
        // or the earlier title would remain.
        if (!title.empty()) {
            cell.setUsesItemFromMenu(false);
            cell.setTitleItem(title);
        } else {
            cell.setUsesItemFromMenu(true);
            p->selectItemAtIndex(index);
        }
        p->setNeedsDisplay();
    }
    QVLabeledParamController::update();
}

// After the write, the untouched flag of the edited side is cleared and the other side's is left
// alone. The behaviour comes from the channel passed in, since several edited channels may belong
// to different behaviours.
void QVAlignBehaviorEnumController::setValue(double value, QVChannelBase* channel, const CMTime& time)
{
    QVChanEnumWithImagesController::setValue(value, channel, time);
    if (QVAlignToBehavior* b = alignBehaviorOf(channel)) {
        if (channel == &b->getTargetAlignmentChannel())
            b->setTargetAlignmentUntouched(false);
        else if (channel == &b->getSourceAlignmentChannel())
            b->setSourceAlignmentUntouched(false);
    }
}

// Receives choices from the submenus, where the tag is the channel value, such as 25 for Descender
// Right. The closing update() moves the check mark and the title to the new choice.
void QVAlignBehaviorEnumController::setChannelValue(ui::MenuItem* item)
{
    if (!item || !isEnabled())
        return;
    const double value = static_cast<double>(item->tag());
    const CMTime t = currentTime();
    performEdit([this, value, &t](QVChannelBase* c) { setValue(value, c, t); });
    update();
}

void QVAlignBehaviorEnumController::notify(std::uint32_t flags)
{
    // Only bits 0x4 and 0x8 lead to the check for a changed source. Each step from behaviour to
    // manager may give null, and then just the refresh at the end is left.
    if (flags & (0x4 | 0x8)) {
        QVAlignToBehavior* b = alignBehaviorOf(channel());
        QVScene* scene = b ? b->getOwnerScene() : nullptr;
        QVDocument* document = scene ? scene->getDocument() : nullptr;
        QVNotificationManager* manager = document ? document->getNotificationManager() : nullptr;
        if (manager && manager->wasChannelModified(&b->getSourceChannel())) {
            // The behaviour's own pass gives the list the new object's
            // points; the pictures and menu follow.
            if (channel() == &b->getSourceAlignmentChannel())
                if (QVSceneNode* source = b->getSourceObject())
                    b->updateAlignmentChannel(&b->getSourceAlignmentChannel(), source);
            updateImageNames();
            rebuildItems(!areAllChannelsEqual());
        }
    }
    // The row shows the model after values or time changed.
    if (flags & 0xF)
        update();
}

// The keys stand in value order from 14 on, so 17 is keys[3], Cap-Height Left. This is not the row
// order of the submenus; sTextAlignmentTags translates between the two. A value outside 14 to 28
// gives an empty title.
std::string QVAlignBehaviorEnumController::textAlignmentTitle(int value)
{
    static const char* const keys[] = {
        "Align To Behavior Text Baseline Left",     "Align To Behavior Text Baseline Center",
        "Align To Behavior Text Baseline Right",    "Align To Behavior Text Cap-Height Left",
        "Align To Behavior Text Cap-Height Center", "Align To Behavior Text Cap-Height Right",
        "Align To Behavior Text Ascender Left",     "Align To Behavior Text Ascender Center",
        "Align To Behavior Text Ascender Right",    "Align To Behavior Text Descender Left",
        "Align To Behavior Text Descender Center",  "Align To Behavior Text Descender Right",
        "Align To Behavior Text X-Height Left",     "Align To Behavior Text X-Height Center",
        "Align To Behavior Text X-Height Right"};
    if (value < 14 || value > 28)
        return {};
    return QVLocalizedString(KWString(keys[value - 14])).toUTF8();
}

// --- Environment icons ------------------------------------------------------------------------------

bool QVEnvironmentMapController::isKindOfClass(const std::string& name) const
{
    return name == "QVEnvironmentMapController" || QVChanEnumWithImagesController::isKindOfClass(name);
}

// Takes a choice index, not a menu position. The first two choices and those past Woods, at 10,
// have no icon.
std::string QVEnvironmentMapController::environmentIconName(int index)
{
    static constexpr std::array<const char*, 11> kIcons = {
        "-", "-", "Colorful", "Field", "Light_Box", "Parking", "Rooftop", "Softbox_Above", "Spot_Lights", "Squares",
        "Woods"};
    if (index < 2 || index >= static_cast<int>(kIcons.size()))
        return {};
    return kIcons[static_cast<std::size_t>(index)];
}

// With the mixed entries shown, menu position 4 becomes choice 2 and gives "Colorful_EnvMapIcon".
// The mixed entries themselves become -2 and -1 and get no icon.
std::string QVEnvironmentMapController::imageForMenuItem(const ui::MenuItem* item, const ui::Menu& menu) const
{
    int index = menu.indexOfItem(item);
    if (index < 0)
        return {};
    if (showsMixedItems())
        index -= 2;
    const std::string entry = environmentIconName(index);
    return entry.empty() ? std::string() : entry + "_EnvMapIcon";
}

// Unlike the base version, this one takes names from the fixed icon list instead of the channel,
// and on opening it skips items without an icon name rather than clearing them. Closing clears
// each item, mixed entries included.
void QVEnvironmentMapController::setImagesForPopUp(bool show)
{
    WGPopUpButton* p = popUp();
    if (!p || !p->menu())
        return;
    const ui::Menu& menu = *p->menu();
    for (const std::shared_ptr<ui::MenuItem>& item : menu.items()) {
        if (!show) {
            clearPicture(*item);
            continue;
        }
        const std::string name = imageForMenuItem(item.get(), menu);
        if (!name.empty())
            showPicture(*item, name);
    }
}

// --- Blend mode -------------------------------------------------------------------------------------

QVChanBlendModeController::QVChanBlendModeController(QVChannelBase* channel, YNBuildContext* context)
    : QVChanEnumController(channel, context)
{
    // The base constructor cannot reach this class's update(), so the group's own mode and the
    // pass-through state are applied here.
    update();
}

QVChanBlendModeController::~QVChanBlendModeController() = default;

bool QVChanBlendModeController::isKindOfClass(const std::string& name) const
{
    return name == "QVChanBlendModeController" || QVChanEnumController::isKindOfClass(name);
}

// update() enables a single item, which needs a real menu, so one is made right after the rebuild.
void QVChanBlendModeController::rebuildItems(bool mixed)
{
    QVChanEnumController::rebuildItems(mixed);
    if (WGPopUpButton* p = popUp())
        menuOf(*p);
}

void QVChanBlendModeController::setValue(double value, QVChannelBase* channel, const CMTime&)
{
    // The element's setter carries the change: it adjusts what depends on
    // the blend mode. A channel of another object is not written.
    if (!dynamic_cast<QVChannelEnum*>(channel))
        return;
    // The time passed in is ignored: the delegate's current time for this channel is used, or zero
    // without a delegate. The base setValue() is not called, so the element's setter is the only
    // write made here.
    if (auto* element = dynamic_cast<QVElement*>(nodeOf(channel)))
        element->setBlendMode(static_cast<int>(value), timeFor(delegate(), channel));
}

// A group is asked for its mode at time zero. Other channels give their integer value at the
// delegate's current time, and one that is not a QVChannel counts as 0.
int QVChanBlendModeController::valueForChannel(QVChannelBase* channel)
{
    if (auto* group = dynamic_cast<QVGroup*>(nodeOf(channel)))
        return group->getBlendMode(kCMTimeZero);
    auto* value = dynamic_cast<QVChannel*>(channel);
    return value ? value->getValueAsInt(timeFor(delegate(), channel)) : 0;
}

void QVChanBlendModeController::update()
{
    QVChanEnumController::update();
    WGPopUpButton* p = popUp();
    auto* e = dynamic_cast<QVChannelEnum*>(channel());
    if (!p || !e)
        return;
    // A group shows its own mode (what it draws with), not the raw value.
    if (!showsMixedItems()) {
        // Replaces the selection made by the base update(). A negative index means the mode is not
        // in the list, and the base's selection then stays.
        const std::int32_t index = e->getIndexForValue(valueForChannel(channel()));
        if (index >= 0)
            p->selectItemAtIndex(index);
    }
    // Pass-through cannot be chosen while the group is forced to precompose. Objects that are not
    // groups keep it enabled, and the state is written both ways so that it returns once the
    // forcing ends.
    bool allowed = true;
    if (auto* group = dynamic_cast<QVGroup*>(nodeOf(channel())))
        allowed = !group->isForcedPrecompose(kCMTimeZero, true);
    int choice = -1;
    // The entry is found by its value, not by a fixed position; a list without pass-through needs
    // no further work.
    for (const auto& [index, value] : displayValueMap())
        if (static_cast<int>(value) == kPassThroughMode) {
            choice = index;
            break;
        }
    if (choice < 0)
        return;
    menuOf(*p);
    // Display map indices do not count the mixed entries, so choice 3 is then item 5.
    if (ui::MenuItem* item = p->itemAtIndex(choice + (showsMixedItems() ? 2 : 0)))
        item->setEnabled(allowed);
}

// --- Layer ------------------------------------------------------------------------------------------

bool QVChanEnumLayerController::isKindOfClass(const std::string& name) const
{
    return name == "QVChanEnumLayerController" || QVChanEnumController::isKindOfClass(name);
}

// The base handles the change first; an image element's fit mode is reset afterwards, and other
// objects are not touched.
void QVChanEnumLayerController::channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers)
{
    QVChanEnumController::channelChanged(channel, time, qualifiers);
    if (auto* image = dynamic_cast<QVImageElement*>(nodeOf(channel)))
        image->resetFitMode();
}

// --- Dimension --------------------------------------------------------------------------------------

QVChanEnumDimensionController::QVChanEnumDimensionController(QVChannelBase* channel, YNBuildContext* context)
    : QVChanEnumController(channel, context)
{
    update();
}

QVChanEnumDimensionController::~QVChanEnumDimensionController() = default;

bool QVChanEnumDimensionController::isKindOfClass(const std::string& name) const
{
    return name == "QVChanEnumDimensionController" || QVChanEnumController::isKindOfClass(name);
}

void QVChanEnumDimensionController::rebuildItems(bool mixed)
{
    QVChanEnumController::rebuildItems(mixed);
    if (WGPopUpButton* p = popUp())
        menuOf(*p);
}

void QVChanEnumDimensionController::notify(std::uint32_t flags)
{
    QVChanEnumController::notify(flags);
    if (!(flags & (0x4 | 0x8)))
        return;
    auto* dimension = dynamic_cast<QVChannelEnumDimension*>(associatedChannel());
    auto* group = dynamic_cast<QVGroup*>(nodeOf(dimension));
    QVDocument* document = QVYtViewCtlrDelegate::documentFromCtlr(this);
    if (!dimension || !group || !document)
        return;
    QVNotificationManager* notifications = document->getNotificationManager();
    // The tests run in order: updateHiddenChannels() is called only if this dimension channel was
    // modified, and the notification goes out only if that call returns true.
    if (notifications && notifications->wasChannelModified(dimension) && group->updateHiddenChannels(false))
        document->postNotification(0x80000);
}

void QVChanEnumDimensionController::update()
{
    QVChanEnumController::update();
    updatePopUpMenu();
}

void QVChanEnumDimensionController::updatePopUpMenu()
{
    WGPopUpButton* p = popUp();
    if (!p)
        return;
    ui::Menu& menu = menuOf(*p);
    if (menu.items().empty())
        return;
    QVSceneNode* node = nodeOf(channel());
    QVScene* scene = node ? node->getScene() : nullptr;
    // Evaluated again on each update and written both ways, so the entry comes back when the
    // project is no longer 360 or no associated group matches.
    const bool forbidden = scene && scene->getSettings().is360Project() && isAnyAssociatedGroup2DAndAtTopLevel();
    menu.items().front()->setEnabled(!forbidden);
}

// The controller's own channel is tested first, then the associated list; a single match is
// enough.
bool QVChanEnumDimensionController::isAnyAssociatedGroup2DAndAtTopLevel() const
{
    if (isGroup2DAndAtTopLevel(associatedChannel()))
        return true;
    for (const QVChannelBase* other : associatedChannelList())
        if (isGroup2DAndAtTopLevel(other))
            return true;
    return false;
}

// A group without a parent counts as top-level only if it belongs to a scene. A null channel, or
// one of another object, answers false.
bool QVChanEnumDimensionController::isGroup2DAndAtTopLevel(const QVChannelBase* channel)
{
    auto* group = dynamic_cast<QVGroup*>(nodeOf(channel));
    return group && !group->getParent() && group->getScene() && group->getDimensionType() == 0;
}

// --- Colour swatches -------------------------------------------------------------------------------

std::string QVColorPopUpButton::swatchForItem(int index)
{
    static constexpr std::array<const char*, 8> kSwatches = {
        "M_Inspector_MaskColorMenuLabel-Red",    "M_Inspector_MaskColorMenuLabel-Green",
        "M_Inspector_MaskColorMenuLabel-Blue",   "M_Inspector_MaskColorMenuLabel-Purple",
        "M_Inspector_MaskColorMenuLabel-Orange", "M_Inspector_MaskColorMenuLabel-Magenta",
        "M_Inspector_MaskColorMenuLabel-Yellow", "M_Inspector_MaskColorMenuLabel-Cyan"};
    if (index < 0 || index >= static_cast<int>(kSwatches.size()))
        return {};
    return kSwatches[static_cast<std::size_t>(index)];
}

// These pictures are set once and stay, rather than following the menu's opening and closing. The
// limit of 8 equals the size of the swatch table, so later items are left alone.
void QVColorPopUpButton::awakeFromNib()
{
    ui::Menu& menu = menuOf(*this);
    const auto& items = menu.items();
    for (std::size_t i = 0; i < items.size() && i < 8; ++i)
        showPicture(*items[i], swatchForItem(static_cast<int>(i)));
}

// --- Frame blending ----------------------------------------------------------------------------------

bool QVChanEnumRetimeController::isKindOfClass(const std::string& name) const
{
    return name == "QVChanEnumRetimeController" || QVChanEnumController::isKindOfClass(name);
}

void QVChanEnumRetimeController::setValue(double value, QVChannelBase* channel, const CMTime& time)
{
    if (auto* element = channel ? dynamic_cast<QVImageElement*>(channel->getObjectManipulator()) : nullptr) {
        // The last item of the pop-up is optical flow.
        const std::map<int, double>& values = displayValueMap();
        // The map is sorted by item index, so rbegin() is the last item. With items {0: 0, 1: 1,
        // 2: 5} only the value 5 starts an analysis. An empty map counts as another choice and
        // stops it.
        const bool last = !values.empty() && values.rbegin()->second == value;
        if (last) {
            QVOpticalFlow::Analyzer::analyze(element);
            element->openOpticalFlowCacheFile();
        } else {
            element->closeOpticalFlowCacheFile();
            QVOpticalFlow::Analyzer::cancel(element);
        }
    }
    // The channel is written last, after analysis and cache file were started or stopped, and also
    // when the object is not an image element.
    QVChanEnumController::setValue(value, channel, time);
}

// --- Registration -----------------------------------------------------------------------------------

namespace {

// A null channel yields no controller, so a constructor reached by name is given a channel that is
// not null.
template <class Controller>
void registerByName(const char* name)
{
    QVControllerClasses::registerClass(name, [](QVChannelBase* channel, YNBuildContext* context)
                                                 -> std::unique_ptr<QVViewController> {
        if (!channel)
            return nullptr;
        return std::make_unique<Controller>(channel, context);
    });
}

} // namespace

void QVRegisterEnumPopUpControllers()
{
    // The namer below returns two of these names as strings, so a name changed here must change
    // there too.
    registerByName<QVChanEnumWithImagesController>("QVChanEnumWithImagesController");
    registerByName<QVEnvironmentMapController>("QVEnvironmentMapController");
    registerByName<QVChanBlendModeController>("QVChanBlendModeController");
    registerByName<QVChanEnumLayerController>("QVChanEnumLayerController");
    registerByName<QVChanEnumRetimeController>("QVChanEnumRetimeController");
    registerByName<QVChanEnumDimensionController>("QVChanEnumDimensionController");
    registerByName<QVAlignBehaviorEnumController>("QVAlignBehaviorEnumController");
    static bool named = false;
    // A repeated call registers the classes again but stops here; otherwise each call would wrap
    // the namer once more and lengthen the chain.
    if (named)
        return;
    named = true;
    // A plain enumeration with an image list shows its pictures.
    QVControllerClasses::setNamer([before = QVControllerClasses::namer()](const QVChannelBase* channel) -> std::string {
        // The align-to behaviour's two alignment lists.
        if (const QVAlignToBehavior* b = alignBehaviorOf(channel);
            b && (channel == &b->getTargetAlignmentChannel() || channel == &b->getSourceAlignmentChannel()))
            return "QVAlignBehaviorEnumController";
        // typeid compares the exact class, so a subclass of QVChannelEnum goes on to the earlier
        // namer, as does a plain list without images. The alignment lists are tested first, so
        // that having images cannot send them here.
        if (const auto* e = dynamic_cast<const QVChannelEnum*>(channel);
            e && typeid(*e) == typeid(QVChannelEnum) && !e->getImages().empty())
            return "QVChanEnumWithImagesController";
        // The earlier namer was captured before this one took its place; if there was none, the
        // name is empty.
        return before ? before(channel) : std::string();
    });
}
