#pragma once

#include <ui/Event.h>
#include <ui/UiExport.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Image;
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
    /// The key equivalent as a menu shows it beside the title ("Ctrl+S",
    /// "Shift+Space", "Alt+Left"); empty without one.
    std::string keyEquivalentText() const { return keyEquivalentText(_key, _modifiers); }
    /// The modifiers in the toolkit's order (Meta for Control, Ctrl for the
    /// command key, Alt, Shift), then the key: a letter in upper case, any
    /// other character as it is, and the keys without a printable character
    /// (space, the arrows, Home, End, the page keys, Insert, the two
    /// deletes, Tab, Return, Escape, F1 to F35) by their names. Empty for no
    /// key.
    static std::string keyEquivalentText(const std::string& key, ModifierFlags modifiers);
    void setKeyEquivalent(std::string key, ModifierFlags modifiers)
    {
        _key = std::move(key);
        _modifiers = modifiers;
    }
    ControlState state() const { return _state; }
    void setState(ControlState s) { _state = s; }
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool e) { _enabled = e; }
    /// A hidden item keeps its place in the menu but is not shown and
    /// cannot be chosen.
    bool isHidden() const { return _hidden; }
    void setHidden(bool h) { _hidden = h; }
    bool isSeparator() const { return _separator; }
    const std::shared_ptr<Menu>& submenu() const { return _submenu; }
    void setSubmenu(std::shared_ptr<Menu> m) { _submenu = std::move(m); }
    const std::string& imageName() const { return _image; }
    void setImageName(std::string n) { _image = std::move(n); }
    /// A picture shown in place of the title (a font's name drawn in its
    /// own face); the title stays the item's text for search and tests.
    const std::shared_ptr<const Image>& image() const { return _picture; }
    void setImage(std::shared_ptr<const Image> image) { _picture = std::move(image); }
    /// Whether the picture is an icon shown before the title instead of in
    /// its place (off unless set).
    bool showsTitleWithImage() const { return _titleWithImage; }
    void setShowsTitleWithImage(bool on) { _titleWithImage = on; }
    /// The font family the title is shown in (empty: the menu's font) and
    /// its size in points.
    const std::string& titleFontFamily() const { return _fontFamily; }
    double titleFontSize() const { return _fontSize; }
    void setTitleFont(std::string family, double size)
    {
        _fontFamily = std::move(family);
        _fontSize = size;
    }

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
    bool _hidden = false;
    bool _separator = false;
    std::shared_ptr<Menu> _submenu;
    std::string _image;
    std::shared_ptr<const Image> _picture;
    bool _titleWithImage = false;
    std::string _fontFamily;
    double _fontSize = 0;
};

/// A menu: items in order, nested menus through items' submenus.
class UI_EXPORT Menu {
public:
    explicit Menu(std::string title = {});
    /// A menu that is still up is taken down first (its close is not
    /// reported).
    ~Menu();

    const std::string& title() const { return _title; }
    const std::vector<std::shared_ptr<MenuItem>>& items() const { return _items; }
    MenuItem& addItem(std::shared_ptr<MenuItem> item);
    MenuItem& addItem(std::string title, std::string command, std::string keyEquivalent = {},
                      ModifierFlags modifiers = 0);
    void insertItem(std::shared_ptr<MenuItem> item, std::size_t index);
    /// Removes the item at index (nothing past the end).
    void removeItemAt(std::size_t index);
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

    /// The first item (not searching submenus) titled `title`, or null.
    MenuItem* itemWithTitle(const std::string& title) const;
    /// The position of an item of this menu, or −1.
    int indexOfItem(const MenuItem* item) const;

    // --- A menu shown as a pop-up --------------------------------------------------
    // The back-end reports what happens while the menu is up, in this order:
    // opened, any number of highlights (null: the pointer left the items),
    // at most one choice, closed. Tests drive the same calls by hand.
    using Handler = std::function<void(Menu& menu)>;
    using ItemHandler = std::function<void(Menu& menu, MenuItem* item)>;
    void setOpenHandler(Handler h) { _onOpen = std::move(h); }
    void setHighlightHandler(ItemHandler h) { _onHighlight = std::move(h); }
    void setChooseHandler(ItemHandler h) { _onChoose = std::move(h); }
    bool hasChooseHandler() const { return static_cast<bool>(_onChoose); }
    void setCloseHandler(Handler h) { _onClose = std::move(h); }

    bool isOpen() const { return _open; }
    MenuItem* highlightedItem() const { return _highlighted; }
    void opened();
    void highlighted(MenuItem* item);
    /// The user chose `item` (enabled, of this menu); the menu is still up.
    void chosen(MenuItem* item);
    void closed();
    /// Closes a menu that is up without a choice (the back-end takes it
    /// down); nothing when it is not open.
    void cancelTracking();

private:
    std::string _title;
    std::vector<std::shared_ptr<MenuItem>> _items;
    Handler _onOpen;
    ItemHandler _onHighlight;
    ItemHandler _onChoose;
    Handler _onClose;
    bool _open = false;
    MenuItem* _highlighted = nullptr;
};

} // namespace ui
