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

#include <ui/NibRegistry.h>

namespace {

constexpr const char* kAddRemoveNib = "QVAddRemoveChanController";
constexpr double kDelayedRelease = 10.0;
/// Posted after a change: the values changed and the inspector rebuilds.
constexpr std::uint32_t kChangedFlags = 0x8000C;

void registerAddRemoveNib()
{
    if (ui::NibRegistry::contains(kAddRemoveNib))
        return;
    ui::NibRegistry::registerBuilder<QVAddRemoveChanCtlr>(kAddRemoveNib, [](QVAddRemoveChanCtlr& owner) {
        owner._pNibView = std::make_shared<ui::View>(ui::Rect(0, 0, 280, 24));
        owner._addPopUp = std::make_shared<WGPopUpButton>(ui::Rect(110, 2, 80, 20));
        owner._removePopUp = std::make_shared<WGPopUpButton>(ui::Rect(194, 2, 80, 20));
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

} // namespace


struct QVAddRemoveChanCtlr::State {
    QVAddRemoveChanIF* addRemove = nullptr;
    std::shared_ptr<WGMenu> addMenu;
    std::shared_ptr<WGMenu> removeMenu;
    bool enabled = true;
};

QVAddRemoveChanCtlr::QVAddRemoveChanCtlr(QVAddRemoveChanIF* addRemove, bool isHUD)
    : QVViewController(nullptr, nullptr), _state(std::make_shared<State>())
{
    _isHUD = isHUD;
    _state->addRemove = addRemove;
    registerAddRemoveNib();
    if (!ui::NibRegistry::load(kAddRemoveNib, *this) || !_pNibView) {
        rt::Log::error("Unable to load nib");
    } else {
        setView(_pNibView);
        encloseViewInBox();
        setMinWidth(150);
    }
    buildAddChanMenu(addRemove);
    buildRemoveChanMenu(addRemove);
}

QVAddRemoveChanCtlr::~QVAddRemoveChanCtlr() = default;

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
    menu->setAutoenablesItems(false);
    QVAddRemoveChanIF* addRemove = _state->addRemove;
    for (QVChannelBase* channel : channels) {
        if (!channel)
            continue;
        if (!isAdd && channel->testFlag(kQVChannelFlagHidden))
            continue;
        if (channel->testFlag(kQVChannelFlagHiddenForNow)) {
            channel->setFlag(kQVChannelFlagHidden);
            continue;
        }
        if (addRemove && addRemove->arHideChannel(channel))
            continue;
        auto item = std::make_shared<ui::MenuItem>(channel->getName().toUTF8(), isAdd ? "addChannelCB:" : "removeChannelCB:");
        item->setRepresentedObject(channel);
        auto* folder = dynamic_cast<QVChannelFolder*>(channel);
        if (folder && channel->testFlag(kQVChannelFlagFolder) && !channel->isCompoundChannel()) {
            item->setCommand(std::string());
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
    const std::string title = _addPopUp ? _addPopUp->titleOfSelectedItem() : "Add";
    _state->addMenu = buildChannelMenu(title, channels, true);
    _state->addMenu->insertItem(std::make_shared<ui::MenuItem>(title, "addChannelCB:"), 0);
}

void QVAddRemoveChanCtlr::buildRemoveChanMenu(QVAddRemoveChanIF* addRemove)
{
    std::vector<QVChannelBase*> channels;
    if (addRemove)
        addRemove->arGetChannelList(channels);
    const std::string title = _removePopUp ? _removePopUp->titleOfSelectedItem() : "Remove";
    _state->removeMenu = buildChannelMenu(title, channels, false);
    _state->removeMenu->insertItem(std::make_shared<ui::MenuItem>(title, "removeChannelCB:"), 0);
}

void QVAddRemoveChanCtlr::updateMenuNames(ui::Menu& menu)
{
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
    _state->enabled = true;
}

void QVAddRemoveChanCtlr::disable()
{
    QVViewController::disable();
    _state->enabled = false;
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
    addRemove->arAddToUndo(KWString(add ? "Undo Add Parameter To Custom Behavior"
                                        : "Undo Remove Parameter From Custom Behavior"),
                           0);
    if (add)
        addRemove->arAddChannel(channel);
    else
        addRemove->arRemoveChannel(channel);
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
    std::shared_ptr<State> keep = _state;
    loop->performAfter(kDelayedRelease, [keep]() mutable { keep.reset(); });
}

std::weak_ptr<void> QVAddRemoveChanCtlr::aliveToken() const
{
    return std::static_pointer_cast<void>(_state);
}
