/*
 * Builds a menu from a map of library presets and carries the chosen item on to a load or to the
 * save panel. menuWillPopUp fetches a new map, buildMenu makes items that point into it, and
 * performItem sorts the choice by its command string. A load either runs at once or waits for the
 * main loop, and ends in doDelayedLoad, which gives the preset's objects to the controller. The
 * map has to outlive its items, so a waiting load holds its own reference to it.
 */
#include <Talvex/UI/QVLibraryPresetsCell.h>

#include <Talvex/Library/QVLibraryPresetsMap.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/UI/QVLibraryPresetsSavePanel.h>
#include <Talvex/UI/QVPresetControllerIF.h>
#include <Talvex/Undo/QVPasteList.h>

#include <paramlink/QVChannelBase.h>

#include <runtime/MainLoop.h>
#include <ui/Menu.h>
#include <ui/Painter.h>
#include <ui/View.h>

#include <algorithm>

namespace {

// The command tells the two kinds of item apart; an item that opens a submenu carries neither, so
// performItem ignores it.
constexpr const char* kPresetsCellLoadCommand = "loadNotify:";
constexpr const char* kPresetsCellSaveCommand = "saveNotify:";

} // namespace

QVLibraryPresetsCell::QVLibraryPresetsCell() = default;

QVLibraryPresetsCell::QVLibraryPresetsCell(const ui::Image& image)
{
    setImage(image);
    _imagePosition = kImageOnly;
}

QVLibraryPresetsCell::~QVLibraryPresetsCell() { cancelPendingLoads(); }

std::unique_ptr<QVLibraryPresetsMap> QVLibraryPresetsCell::getPresetsMap() const
{
    return QVLibraryModule::getPresets(_pPresetType, _pExcludeType.value_or(KWUUID()));
}

// Calls itself for each submap, so the menus nest as the maps do. A null map gives an empty menu,
// not null, which lets menuWillPopUp add the save item when there are no presets.
std::shared_ptr<ui::Menu> QVLibraryPresetsCell::buildMenu(const QVLibraryPresetsMap* presets)
{
    auto menu = std::make_shared<ui::Menu>();
    // Items of submenus come back here; the pop-up's own menu is chosen
    // through the button.
    menu->setChooseHandler([this](ui::Menu&, ui::MenuItem* item) {
        if (item)
            performItem(*item);
    });
    if (!presets)
        return menu;
    for (const auto& [name, datum] : presets->map()) {
        auto item = std::make_shared<ui::MenuItem>(name.toUTF8(), std::string());
        item->setState(ui::ControlState::off);
        // The item gets a bare pointer into the map and owns nothing; loadNotify casts it back to
        // const.
        item->setRepresentedObject(const_cast<QVLibraryPresetsMapDatum*>(&datum));
        if (const std::shared_ptr<QVLibraryPresetsMap>& submap = datum.submap())
            item->setSubmenu(buildMenu(submap.get()));
        else
            item->setCommand(kPresetsCellLoadCommand);
        menu->addItem(item);
    }
    return menu;
}

void QVLibraryPresetsCell::menuWillPopUp()
{
    // The items point into the map: it is replaced with the menu.
    _pPresets = getPresetsMap();
    // With neither presets nor a save item there is no menu.
    if (!_pPresets && !_pSaveItemText) {
        setMenu(nullptr);
        return;
    }
    // The presets, under a save item and a separator when the cell offers saving.
    std::shared_ptr<ui::Menu> menu = buildMenu(_pPresets.get());
    // The save item goes to index 0 and the separator to 1, so the first preset moves from 0 to 2.
    if (_pSaveItemText) {
        auto save = std::make_shared<ui::MenuItem>(*_pSaveItemText, kPresetsCellSaveCommand);
        save->setState(ui::ControlState::off);
        menu->insertItem(save, 0);
        menu->insertItem(ui::MenuItem::separator(), 1);
    }
    setMenu(menu);
}

void QVLibraryPresetsCell::performItem(ui::MenuItem& item)
{
    if (item.command() == kPresetsCellSaveCommand)
        saveNotify();
    else if (item.command() == kPresetsCellLoadCommand)
        loadNotify(item);
}

void QVLibraryPresetsCell::loadNotify(ui::MenuItem& item)
{
    const auto* datum = static_cast<const QVLibraryPresetsMapDatum*>(item.representedObject());
    // Only an answer of false, or a missing main loop, loads at once; true, no answer or no
    // controller puts the load off.
    const std::optional<bool> nextPass = _pController ? _pController->shouldApplyPresetOnNextRunLoop() : std::nullopt;
    rt::MainLoop* loop = rt::MainLoop::main();
    if ((nextPass && !*nextPass) || !loop) {
        doDelayedLoad(datum, &item);
        return;
    }
    // The datum lives in the map: the delayed load keeps the map (a new
    // opening replaces the cell's), and is cancelled when the cell goes.
    std::shared_ptr<QVLibraryPresetsMap> kept = _pPresets;
    // Keeps the item alive if it is at the top level of the cell's menu. For an item of a submenu
    // this stays null, and doDelayedLoad passes the null on.
    std::shared_ptr<ui::MenuItem> heldItem;
    if (const std::shared_ptr<ui::Menu>& shown = menu())
        for (const auto& candidate : shown->items())
            if (candidate.get() == &item)
                heldItem = candidate;
    // The closure needs the identifier that performAfter returns only after taking the closure, so
    // both sides share this slot.
    auto id = std::make_shared<rt::PerformId>(0);
    *id = loop->performAfter(0, [this, kept, heldItem, datum, id] {
        // The identifier is removed before the load, so hasPendingLoad no longer counts this load
        // while the controller works.
        _pendingLoads.erase(std::remove(_pendingLoads.begin(), _pendingLoads.end(), *id), _pendingLoads.end());
        doDelayedLoad(datum, heldItem.get());
    });
    _pendingLoads.push_back(*id);
}

void QVLibraryPresetsCell::doDelayedLoad(const QVLibraryPresetsMapDatum* datum, ui::MenuItem* item)
{
    // The controller is looked up when the load runs, so one cleared since the choice means no
    // load.
    if (!_pController)
        return;
    std::unique_ptr<QVPasteList> list = QVLibraryModule::getObjectForPreset(datum);
    if (!list)
        return;
    // The controller learns which preset it is before it gets the objects. The list is freed on
    // return.
    _pController->setPreset(datum);
    _pController->loadPreset(*list, item);
}

// The waiting closures capture this, so the destructor has to cancel them.
void QVLibraryPresetsCell::cancelPendingLoads()
{
    if (rt::MainLoop* loop = rt::MainLoop::main())
        for (const rt::PerformId id : _pendingLoads)
            loop->cancelPerform(id);
    _pendingLoads.clear();
}

void QVLibraryPresetsCell::saveNotify()
{
    // A save object that was set wins over the controller's channel; with neither, the panel is
    // opened with null.
    QVFactoryBase* object = _pSaveObject;
    if (!object && _pController)
        object = _pController->associatedChannel();
    QVLibraryPresetsSavePanel::openWithFactoryBase(object, _pPresetType);
}

void QVLibraryPresetsCell::setImage(const ui::Image& image)
{
    // The own copy is what imageRectForBounds and drawInteriorWithFrame measure and draw.
    _decalImage = image;
    WGPopUpButtonCell::setImage(image);
}

double QVLibraryPresetsCell::extraWidthForCellHeight(double) const { return 0; }

ui::Rect QVLibraryPresetsCell::imageRectForBounds(const ui::Rect& bounds) const
{
    // A 16 by 16 glyph in bounds of 40 by 20 at the origin lands at x (40 - 16) / 2 = 12 and y 2.
    const ui::Size size = _decalImage.size();
    return ui::Rect(bounds.minX() + (bounds.width() - size.width) / 2, bounds.minY() + (bounds.height() - size.height) / 2,
                    size.width, size.height);
}

void QVLibraryPresetsCell::drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View&)
{
    const ui::Image& glyph = isHighlighted() && !_alternateDecalImage.isNull() ? _alternateDecalImage : _decalImage;
    if (glyph.isNull())
        return;
    // The position comes from the normal glyph's size but the extent from the glyph drawn, so the
    // two share a centre only if their sizes are equal.
    const ui::Rect at = imageRectForBounds(cellFrame);
    // The painter follows the view's orientation: the glyph stands upright
    // in flipped views too.
    painter.drawImage(glyph, ui::Rect(at.minX(), at.minY(), glyph.size().width, glyph.size().height), ui::Rect(), 1.0);
}
