#pragma once

#include <ui/Event.h>
#include <ui/UiExport.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {

class Menu;
class Responder;

enum class ControlState : int { mixed = -1, off = 0, on = 1 };

/// One item of a menu: a title and the command it sends (by name) to its
/// target, or along the responder chain when it has none.
class UI_EXPORT MenuItem {
public:
    static std::shared_ptr<MenuItem> separator();
    MenuItem(std::string title, std::string command, std::string keyEquivalent = {}, ModifierFlags modifiers = 0);

    const std::string& title() const { return _title; }
    void setTitle(std::string t) { _title = std::move(t); }
    const std::string& command() const { return _command; }
    void setCommand(std::string c) { _command = std::move(c); }
    Responder* target() const { return _target; }
    void setTarget(Responder* t) { _target = t; }
    long tag() const { return _tag; }
    void setTag(long t) { _tag = t; }
    void* representedObject() const { return _represented; }
    void setRepresentedObject(void* o) { _represented = o; }
    const std::string& keyEquivalent() const { return _key; }
    ModifierFlags keyEquivalentModifiers() const { return _modifiers; }
    void setKeyEquivalent(std::string key, ModifierFlags modifiers)
    {
        _key = std::move(key);
        _modifiers = modifiers;
    }
    ControlState state() const { return _state; }
    void setState(ControlState s) { _state = s; }
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool e) { _enabled = e; }
    bool isSeparator() const { return _separator; }
    const std::shared_ptr<Menu>& submenu() const { return _submenu; }
    void setSubmenu(std::shared_ptr<Menu> m) { _submenu = std::move(m); }
    const std::string& imageName() const { return _image; }
    void setImageName(std::string n) { _image = std::move(n); }

private:
    std::string _title;
    std::string _command;
    std::string _key;
    ModifierFlags _modifiers = 0;
    Responder* _target = nullptr;
    long _tag = 0;
    void* _represented = nullptr;
    ControlState _state = ControlState::off;
    bool _enabled = true;
    bool _separator = false;
    std::shared_ptr<Menu> _submenu;
    std::string _image;
};

/// A menu: items in order, nested menus through items' submenus.
class UI_EXPORT Menu {
public:
    explicit Menu(std::string title = {});

    const std::string& title() const { return _title; }
    const std::vector<std::shared_ptr<MenuItem>>& items() const { return _items; }
    MenuItem& addItem(std::shared_ptr<MenuItem> item);
    MenuItem& addItem(std::string title, std::string command, std::string keyEquivalent = {},
                      ModifierFlags modifiers = 0);
    void insertItem(std::shared_ptr<MenuItem> item, std::size_t index);
    void removeAllItems() { _items.clear(); }

    /// The first item, searched depth first through submenus, that sends the
    /// command; null when none.
    MenuItem* itemWithCommand(const std::string& command) const;
    MenuItem* itemWithTag(long tag) const;
    /// The item whose key equivalent matches the key event (characters
    /// ignoring modifiers, device-independent modifier flags), or null.
    MenuItem* itemForKeyEquivalent(const Event& e) const;

    /// Enables each item (and submenus' items) as its target, or the chain
    /// from `chain`, validates its command. Items without a command stay as
    /// they are.
    void update(Responder* chain);

private:
    std::string _title;
    std::vector<std::shared_ptr<MenuItem>> _items;
};

} // namespace ui
