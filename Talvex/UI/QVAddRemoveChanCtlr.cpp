/*
 * Shows two pull-down menus that add a channel to, or remove one from, the object behind a
 * QVAddRemoveChanIF. The constructor loads the view, then builds both menus from the channel list;
 * choosing an item goes through the responder in a shared State to the controller, which records
 * undo, applies the change and notifies the document. The State holds the target and the menus so
 * that they can outlive the controller. The destructor cuts the link back to it, and a timer holds
 * the State for a while after a change.
 */
#include <Talvex/UI/QVAddRemoveChanCtlr.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>

#include <runtime/Log.h>
#include <runtime/MainLoop.h>

#include <widgetry/WGMenu.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>

#include <ui/NibRegistry.h>
#include <ui/Responder.h>

namespace {

constexpr const char* kAddRemoveNib = "QVAddRemoveChanController";
constexpr double kDelayedRelease = 10.0;
/// Posted after a change: the values changed and the inspector rebuilds.
constexpr std::uint32_t kChangedFlags = 0x8000C;

void registerAddRemoveNib()
{
    // The registry outlives a single controller, so the builder is entered once. The two titled
    // items it adds become the faces whose text menuTitle reads.
    if (ui::NibRegistry::contains(kAddRemoveNib))
        return;
    ui::NibRegistry::registerBuilder<QVAddRemoveChanCtlr>(kAddRemoveNib, [](QVAddRemoveChanCtlr& owner) {
        owner._pNibView = std::make_shared<ui::View>(ui::Rect(0, 0, 280, 24));
        owner._addPopUp = std::make_shared<WGPopUpButton>(ui::Rect(110, 2, 80, 20));
        owner._removePopUp = std::make_shared<WGPopUpButton>(ui::Rect(194, 2, 80, 20));
        owner._addPopUp->setPullsDown(true);
        owner._removePopUp->setPullsDown(true);
        owner._addPopUp->addItemWithTitle("Add");
        owner._removePopUp->addItemWithTitle("Remove");
        owner._pNibView->addSubview(owner._addPopUp);
        owner._pNibView->addSubview(owner._removePopUp);
    });
}

QVChannelBase* itemChannel(const ui::MenuItem& item)
{
    return static_cast<QVChannelBase*>(item.representedObject());
}

void detachItems(ui::Menu& menu)
{
    // Items are given the plain address of the State's target, so they must let go of it before
    // the State goes; submenus are cleared by recursion.
    for (const auto& item : menu.items()) {
        if (item->submenu())
            detachItems(*item->submenu());
        item->setTarget(nullptr);
        item->setCommand(std::string());
    }
}

} // namespace


struct QVAddRemoveChanCtlr::State {
    QVAddRemoveChanIF* addRemove = nullptr;
    /// The controller while it exists (cleared by its destructor): the
    /// menu items' target sends their choices to it.
    QVAddRemoveChanCtlr* owner = nullptr;
    /// The target of the menus' items.
    ui::Responder target;
    // Shared with the pop-ups, and kept here too so that updates and the destructor reach the
    // menus even when the view failed to load.
    std::shared_ptr<WGMenu> addMenu;
    std::shared_ptr<WGMenu> removeMenu;
    // Kept apart from the pop-ups so that a rebuilt menu takes on the same setting.
    bool enabled = true;
};

QVAddRemoveChanCtlr::QVAddRemoveChanCtlr(QVAddRemoveChanIF* addRemove, bool isHUD)
    : QVViewController(nullptr, nullptr), _state(std::make_shared<State>())
{
    _isHUD = isHUD;
    _state->addRemove = addRemove;
    _state->owner = this;
    // The commands live inside the State, so a strong reference captured by them would form a
    // cycle and the State would never be freed.
    std::weak_ptr<State> weak = _state;
    for (const bool add : {true, false})
        _state->target.addCommand(add ? "addChannelCB:" : "removeChannelCB:", [weak, add](void* sender) {
            std::shared_ptr<State> state = weak.lock();
            if (!state || !state->owner || !sender)
                return;
            state->owner->change(*static_cast<ui::MenuItem*>(sender), add);
        });
    registerAddRemoveNib();
    if (!ui::NibRegistry::load(kAddRemoveNib, *this) || !_pNibView) {
        rt::Log::error("Unable to load nib");
    } else {
        setView(_pNibView);
        encloseViewInBox();
        setMinWidth(150);
    }
    // Built after the view loads, because the titles of the faces come from its pop-ups. If
    // loading failed, the menus are still built, with the fallback titles.
    buildAddChanMenu(addRemove);
    buildRemoveChanMenu(addRemove);
}

QVAddRemoveChanCtlr::~QVAddRemoveChanCtlr()
{
    // The state may outlive the controller by its delayed release, and the
    // pull-downs the views that hold them: their items no longer send.
    _state->owner = nullptr;
    for (WGMenu* menu : {_state->addMenu.get(), _state->removeMenu.get()})
        if (menu)
            detachItems(*menu);
}

ui::Responder* QVAddRemoveChanCtlr::menuTarget() const
{
    return &_state->target;
}

WGMenu* QVAddRemoveChanCtlr::addMenu() const
{
    return _state->addMenu.get();
}

WGMenu* QVAddRemoveChanCtlr::removeMenu() const
{
    return _state->removeMenu.get();
}

std::shared_ptr<WGMenu> QVAddRemoveChanCtlr::buildChannelMenu(const std::string& title,
                                                               const std::vector<QVChannelBase*>& channels, bool isAdd)
{
    auto menu = std::make_shared<WGMenu>(title);
    // The enabled state of items is set by hand below, so automatic enabling is off.
    menu->setAutoenablesItems(false);
    QVAddRemoveChanIF* addRemove = _state->addRemove;
    for (QVChannelBase* channel : channels) {
        if (!channel)
            continue;
        // This flag keeps a channel out of the remove menu only; the add menu can still offer it.
        if (!isAdd && channel->testFlag(kQVChannelFlagHidden))
            continue;
        // This test has a side effect: the channel is marked hidden as it is left out, so it stays
        // out of later remove menus for as long as that mark stands, even once the temporary flag
        // is gone.
        if (channel->testFlag(kQVChannelFlagHiddenForNow)) {
            channel->setFlag(kQVChannelFlagHidden);
            continue;
        }
        if (addRemove && addRemove->arHideChannel(channel))
            continue;
        auto item = std::make_shared<ui::MenuItem>(channel->getName().toUTF8(), isAdd ? "addChannelCB:" : "removeChannelCB:");
        item->setTarget(&_state->target);
        item->setRepresentedObject(channel);
        auto* folder = dynamic_cast<QVChannelFolder*>(channel);
        // A true folder opens a submenu and sends nothing itself, but keeps its channel as
        // represented object, which updateMenuNames needs. A compound channel may be a folder by
        // class, yet it is offered as one item to choose.
        if (folder && channel->testFlag(kQVChannelFlagFolder) && !channel->isCompoundChannel()) {
            item->setCommand(std::string());
            item->setTarget(nullptr);
            item->setSubmenu(buildChannelMenu(channel->getName().toUTF8(), folder->getChildren(), isAdd));
        }
        if (addRemove && addRemove->arDisableChannel(channel))
            item->setEnabled(false);
        menu->addItem(item);
        if (addRemove && addRemove->arAddSeparatorAfterChannel(channel))
            menu->addItem(ui::MenuItem::separator());
    }
    menu->removeTrailingSeparator();
    return menu;
}

void QVAddRemoveChanCtlr::buildAddChanMenu(QVAddRemoveChanIF* addRemove)
{
    std::vector<QVChannelBase*> channels;
    if (addRemove)
        addRemove->arGetChannelList(channels);
    // menuTitle reads the old face before installMenu removes it, so the title survives a rebuild.
    installMenu(_addPopUp.get(), buildChannelMenu(menuTitle(_addPopUp.get(), "Add"), channels, true), true);
}

void QVAddRemoveChanCtlr::buildRemoveChanMenu(QVAddRemoveChanIF* addRemove)
{
    std::vector<QVChannelBase*> channels;
    if (addRemove)
        addRemove->arGetChannelList(channels);
    installMenu(_removePopUp.get(), buildChannelMenu(menuTitle(_removePopUp.get(), "Remove"), channels, false), false);
}

std::string QVAddRemoveChanCtlr::menuTitle(WGPopUpButton* popUp, const char* fallback)
{
    if (!popUp)
        return fallback;
    // A pull-down shows its first item as its face.
    const ui::MenuItem* face = popUp->itemAtIndex(0);
    if (face)
        return face->title();
    const std::string title = popUp->titleOfSelectedItem();
    return title.empty() ? fallback : title;
}

void QVAddRemoveChanCtlr::installMenu(WGPopUpButton* popUp, std::shared_ptr<WGMenu> menu, bool isAdd)
{
    // The face of the pull-down: the title item, sent to the controller
    // like the others (it stands for no channel, so it changes nothing).
    auto face = std::make_shared<ui::MenuItem>(menu->title(), isAdd ? "addChannelCB:" : "removeChannelCB:");
    face->setTarget(&_state->target);
    menu->insertItem(std::move(face), 0);
    (isAdd ? _state->addMenu : _state->removeMenu) = menu;
    // The State took its reference above, before the move below empties the local pointer. Without
    // a pop-up the menu exists in the State alone.
    if (!popUp)
        return;
    popUp->removeAllItems();
    popUp->setMenu(std::move(menu));
    popUp->cell().setEnabled(_state->enabled);
    popUp->setNeedsDisplay();
}

void QVAddRemoveChanCtlr::updateMenuNames(ui::Menu& menu)
{
    // Only items with a submenu are renamed; plain channel items keep the title they got when the
    // menu was built.
    for (const auto& item : menu.items()) {
        if (!item->submenu())
            continue;
        updateMenuNames(*item->submenu());
        if (QVChannelBase* channel = itemChannel(*item))
            item->setTitle(channel->getName().toUTF8());
    }
}

void QVAddRemoveChanCtlr::update()
{
    if (_state->addMenu)
        updateMenuNames(*_state->addMenu);
    if (_state->removeMenu)
        updateMenuNames(*_state->removeMenu);
    QVViewController::update();
}

void QVAddRemoveChanCtlr::enable()
{
    QVViewController::enable();
    setPopUpsEnabled(true);
}

void QVAddRemoveChanCtlr::disable()
{
    QVViewController::disable();
    setPopUpsEnabled(false);
}

void QVAddRemoveChanCtlr::setPopUpsEnabled(bool on)
{
    _state->enabled = on;
    for (WGPopUpButton* popUp : {_addPopUp.get(), _removePopUp.get()})
        if (popUp) {
            popUp->cell().setEnabled(on);
            popUp->setNeedsDisplay();
        }
}

QVObjectManipulator* QVAddRemoveChanCtlr::appliedToObject() const
{
    return _state->addRemove ? _state->addRemove->arGetObjectManipulator() : nullptr;
}

QVDocument* QVAddRemoveChanCtlr::document() const
{
    QVObjectManipulator* object = appliedToObject();
    auto* scene = object ? dynamic_cast<QVScene*>(object->getScene()) : nullptr;
    return scene ? scene->getDocument() : nullptr;
}

void QVAddRemoveChanCtlr::change(const ui::MenuItem& item, bool add)
{
    QVChannelBase* channel = itemChannel(item);
    QVAddRemoveChanIF* addRemove = _state->addRemove;
    if (!channel || !addRemove || !_state->enabled)
        return;
    // Recorded before the channel is added or removed, so that undo can return to the state before
    // the change.
    addRemove->arAddToUndo(KWString(add ? "Undo Add Parameter To Custom Behavior"
                                        : "Undo Remove Parameter From Custom Behavior"),
                           0);
    if (add)
        addRemove->arAddChannel(channel);
    else
        addRemove->arRemoveChannel(channel);
    // The document is fetched and the State secured before the notification, since observers may
    // tear down this controller in response; no member is touched after it.
    QVDocument* doc = document();
    delayedRelease();
    if (doc)
        doc->postNotification(kChangedFlags);
}

void QVAddRemoveChanCtlr::addChannelCB(const ui::MenuItem& item)
{
    change(item, true);
}

void QVAddRemoveChanCtlr::removeChannelCB(const ui::MenuItem& item)
{
    change(item, false);
}

void QVAddRemoveChanCtlr::delayedRelease()
{
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop)
        return;
    // Each change starts its own ten-second hold. With several in a row, the last to expire frees
    // the State if the controller is gone by then. Without a main loop there is no hold.
    std::shared_ptr<State> keep = _state;
    loop->performAfter(kDelayedRelease, [keep]() mutable { keep.reset(); });
}

std::weak_ptr<void> QVAddRemoveChanCtlr::aliveToken() const
{
    // The token follows the State, not the controller, so after a change it can still be locked
    // until the delayed release has run.
    return std::static_pointer_cast<void>(_state);
}
