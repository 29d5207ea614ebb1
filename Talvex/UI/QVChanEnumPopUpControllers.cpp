#include <Talvex/UI/QVChanEnumPopUpControllers.h>

#include <Talvex/Channels/QVChannelBlendMode.h>
#include <Talvex/Channels/QVChannelEnumDimension.h>
#include <Talvex/Channels/QVChannelEnumLayer.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/QVControllerClasses.h>
#include <paneline/QVViewCtlrDelegate.h>
#include <paramlink/QVChannelEnum.h>
#include <ui/Image.h>
#include <ui/Menu.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>

#include <array>
#include <memory>
#include <typeinfo>

namespace {

/// The pop-up's menu, made from its items when it has none (so that items
/// can carry pictures and be enabled one by one).
ui::Menu& menuOf(WGPopUpButton& popUp)
{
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
    item.setImageName(name);
    if (name.empty()) {
        item.setImage(nullptr);
        return;
    }
    ui::Image image = KWImageForResource(name);
    if (image.isNull() || KWImageIsPlaceholder(image))
        item.setImage(nullptr);
    else
        item.setImage(std::make_shared<const ui::Image>(std::move(image)));
}

void clearPicture(ui::MenuItem& item)
{
    item.setImageName({});
    item.setImage(nullptr);
}

CMTime timeFor(QVViewCtlrDelegate* delegate, QVChannelBase* channel)
{
    return delegate ? delegate->currentTimeForChannel(channel) : kCMTimeZero;
}

QVSceneNode* nodeOf(const QVChannelBase* channel)
{
    return channel ? dynamic_cast<QVSceneNode*>(channel->getObjectManipulator()) : nullptr;
}

} // namespace

// --- Pictures from the channel's image list ---------------------------------------------------------

QVChanEnumWithImagesController::QVChanEnumWithImagesController(QVChannelBase* channel, YNBuildContext* context)
    : QVChanEnumController(channel, context)
{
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

bool QVChanEnumWithImagesController::isKindOfClass(const std::string& name) const
{
    return name == "QVChanEnumWithImagesController" || QVChanEnumController::isKindOfClass(name);
}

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
    menu.setOpenHandler([this](ui::Menu& m) { menuWillOpen(m); });
    menu.setCloseHandler([this](ui::Menu& m) { menuDidClose(m); });
}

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
    for (int i = equal ? 0 : 2; i < count; ++i) {
        ui::MenuItem& item = *items[static_cast<std::size_t>(i)];
        if (show)
            showPicture(item, imageForMenuItemIndex(equal ? i : i - 2));
        else
            clearPicture(item);
    }
}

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

// --- Environment icons ------------------------------------------------------------------------------

bool QVEnvironmentMapController::isKindOfClass(const std::string& name) const
{
    return name == "QVEnvironmentMapController" || QVChanEnumWithImagesController::isKindOfClass(name);
}

std::string QVEnvironmentMapController::environmentIconName(int index)
{
    static constexpr std::array<const char*, 11> kIcons = {
        "-", "-", "Colorful", "Field", "Light_Box", "Parking", "Rooftop", "Softbox_Above", "Spot_Lights", "Squares",
        "Woods"};
    if (index < 2 || index >= static_cast<int>(kIcons.size()))
        return {};
    return kIcons[static_cast<std::size_t>(index)];
}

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
    update();
}

QVChanBlendModeController::~QVChanBlendModeController() = default;

bool QVChanBlendModeController::isKindOfClass(const std::string& name) const
{
    return name == "QVChanBlendModeController" || QVChanEnumController::isKindOfClass(name);
}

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
    if (auto* element = dynamic_cast<QVElement*>(nodeOf(channel)))
        element->setBlendMode(static_cast<int>(value), timeFor(delegate(), channel));
}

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
        const std::int32_t index = e->getIndexForValue(valueForChannel(channel()));
        if (index >= 0)
            p->selectItemAtIndex(index);
    }
    bool allowed = true;
    if (auto* group = dynamic_cast<QVGroup*>(nodeOf(channel())))
        allowed = !group->isForcedPrecompose(kCMTimeZero, true);
    int choice = -1;
    for (const auto& [index, value] : displayValueMap())
        if (static_cast<int>(value) == kPassThroughMode) {
            choice = index;
            break;
        }
    if (choice < 0)
        return;
    menuOf(*p);
    if (ui::MenuItem* item = p->itemAtIndex(choice + (showsMixedItems() ? 2 : 0)))
        item->setEnabled(allowed);
}

// --- Layer ------------------------------------------------------------------------------------------

bool QVChanEnumLayerController::isKindOfClass(const std::string& name) const
{
    return name == "QVChanEnumLayerController" || QVChanEnumController::isKindOfClass(name);
}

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
    const bool forbidden = scene && scene->getSettings().is360Project() && isAnyAssociatedGroup2DAndAtTopLevel();
    menu.items().front()->setEnabled(!forbidden);
}

bool QVChanEnumDimensionController::isAnyAssociatedGroup2DAndAtTopLevel() const
{
    if (isGroup2DAndAtTopLevel(associatedChannel()))
        return true;
    for (const QVChannelBase* other : associatedChannelList())
        if (isGroup2DAndAtTopLevel(other))
            return true;
    return false;
}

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

void QVColorPopUpButton::awakeFromNib()
{
    ui::Menu& menu = menuOf(*this);
    const auto& items = menu.items();
    for (std::size_t i = 0; i < items.size() && i < 8; ++i)
        showPicture(*items[i], swatchForItem(static_cast<int>(i)));
}

// --- Registration -----------------------------------------------------------------------------------

namespace {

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
    registerByName<QVChanEnumWithImagesController>("QVChanEnumWithImagesController");
    registerByName<QVEnvironmentMapController>("QVEnvironmentMapController");
    registerByName<QVChanBlendModeController>("QVChanBlendModeController");
    registerByName<QVChanEnumLayerController>("QVChanEnumLayerController");
    registerByName<QVChanEnumDimensionController>("QVChanEnumDimensionController");
    static bool named = false;
    if (named)
        return;
    named = true;
    // A plain enumeration with an image list shows its pictures.
    QVControllerClasses::setNamer([before = QVControllerClasses::namer()](const QVChannelBase* channel) -> std::string {
        if (const auto* e = dynamic_cast<const QVChannelEnum*>(channel);
            e && typeid(*e) == typeid(QVChannelEnum) && !e->getImages().empty())
            return "QVChanEnumWithImagesController";
        return before ? before(channel) : std::string();
    });
}
