/*
 * Holds menu items, finds them by command, tag, title or key, and tracks whether the menu is
 * showing. Before display, update() enables each item according to the responder that would carry
 * out its command. Whoever shows the menu then reports back through opened(), highlighted(),
 * chosen() and closed(), which check the report and run the matching handler. Submenus are menus
 * of their own, with their own state and handlers.
 */
#include <ui/Menu.h>
#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/Responder.h>

#include <cctype>

namespace ui {

std::shared_ptr<MenuItem> MenuItem::separator()
{
    auto item = std::make_shared<MenuItem>("", "");
    item->_separator = true;
    // Disabled as well as marked, so code that looks only at the enabled state also leaves it
    // alone.
    item->_enabled = false;
    return item;
}

namespace {

/// The one code point that `text` holds in UTF-8, or 0 when it holds none,
/// more than one or a malformed sequence.
char32_t singleCodePoint(const std::string& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    if (n == 1 && p[0] < 0x80)
        return p[0];
    std::size_t length = 0;
    char32_t c = 0;
    if (n > 0 && (p[0] & 0xE0) == 0xC0) {
        length = 2;
        c = p[0] & 0x1F;
    } else if (n > 0 && (p[0] & 0xF0) == 0xE0) {
        length = 3;
        c = p[0] & 0x0F;
    } else if (n > 0 && (p[0] & 0xF8) == 0xF0) {
        length = 4;
        c = p[0] & 0x07;
    }
    // The lead byte must announce exactly the bytes present. This also keeps the loop below inside
    // the string.
    if (length == 0 || n != length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        // Each following byte adds six bits: C3 A9 starts with 3 and becomes 0xE9.
        c = (c << 6) | (p[i] & 0x3F);
    }
    return c;
}

/// The name of a key without a printable character, or null.
const char* nameOfKey(char32_t c)
{
    switch (c) {
    case U' ': return "Space";
    case U'\t': return "Tab";
    case U'\r':
    case U'\n':
    case 0x03: return "Return";
    case 0x1B: return "Esc";
    case 0x08:
    case kDeleteCharacter: return "Backspace";
    case kDeleteFunctionKey: return "Del";
    case kInsertKey: return "Ins";
    case kUpArrowKey: return "Up";
    case kDownArrowKey: return "Down";
    case kLeftArrowKey: return "Left";
    case kRightArrowKey: return "Right";
    case kHomeKey: return "Home";
    case kEndKey: return "End";
    case kPageUpKey: return "PgUp";
    case kPageDownKey: return "PgDown";
    default: return nullptr;
    }
}

} // namespace

// Builds the label shown beside an item: "s" with Command and Shift gives "Ctrl+Shift+S". Command
// is written as Ctrl and Control as Meta. A key that is neither named, a function key nor a
// lower-case letter is appended as it stands.
std::string MenuItem::keyEquivalentText(const std::string& key, ModifierFlags modifiers)
{
    if (key.empty())
        return {};
    std::string text;
    if (modifiers & kControlKeyMask)
        text += "Meta+";
    if (modifiers & kCommandKeyMask)
        text += "Ctrl+";
    if (modifiers & kOptionKeyMask)
        text += "Alt+";
    if (modifiers & kShiftKeyMask)
        text += "Shift+";
    const char32_t c = singleCodePoint(key);
    if (const char* name = nameOfKey(c))
        return text + name;
    // Function keys are 35 consecutive codes, so kF1Key + 4 gives "F5".
    if (c >= kF1Key && c < kF1Key + 35)
        return text + "F" + std::to_string(c - kF1Key + 1);
    if (c >= U'a' && c <= U'z')
        return text + static_cast<char>(std::toupper(static_cast<int>(c)));
    return text + key;
}

MenuItem::MenuItem(std::string title, std::string command, std::string keyEquivalent, ModifierFlags modifiers)
    : _title(std::move(title)), _command(std::move(command)), _key(std::move(keyEquivalent)), _modifiers(modifiers)
{
}

Menu::Menu(std::string title) : _title(std::move(title)) {}

Menu::~Menu()
{
    // Only the backend is told; the close handler does not run for a menu being destroyed.
    if (_open)
        if (Application* app = Application::shared())
            app->backend().cancelMenu(*this);
}

MenuItem& Menu::addItem(std::shared_ptr<MenuItem> item)
{
    _items.push_back(std::move(item));
    return *_items.back();
}

MenuItem& Menu::addItem(std::string title, std::string command, std::string key, ModifierFlags modifiers)
{
    return addItem(std::make_shared<MenuItem>(std::move(title), std::move(command), std::move(key), modifiers));
}

void Menu::insertItem(std::shared_ptr<MenuItem> item, std::size_t index)
{
    // An index past the end appends.
    if (index > _items.size())
        index = _items.size();
    _items.insert(_items.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
}

void Menu::removeItemAt(std::size_t index)
{
    if (index < _items.size())
        _items.erase(_items.begin() + static_cast<std::ptrdiff_t>(index));
}

// Searches depth first in menu order, so a match inside an earlier submenu wins over a later item
// at this level. The searches by tag and by title stay at this level.
MenuItem* Menu::itemWithCommand(const std::string& command) const
{
    for (const auto& item : _items) {
        if (!item->isSeparator() && item->command() == command)
            return item.get();
        if (item->submenu())
            if (MenuItem* found = item->submenu()->itemWithCommand(command))
                return found;
    }
    return nullptr;
}

MenuItem* Menu::itemWithTag(long tag) const
{
    for (const auto& item : _items)
        if (!item->isSeparator() && item->tag() == tag)
            return item.get();
    return nullptr;
}

namespace {
std::string lowered(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
} // namespace

MenuItem* Menu::itemForKeyEquivalent(const Event& e) const
{
    if (e.type != EventType::keyDown)
        return nullptr;
    // Other flag bits are dropped so that they cannot spoil the exact comparison below.
    const ModifierFlags flags = e.modifierFlags & (kShiftKeyMask | kControlKeyMask | kOptionKeyMask | kCommandKeyMask);
    const std::string key = lowered(e.charactersIgnoringModifiers);
    for (const auto& item : _items) {
        // Letter case is ignored on both sides, so Shift counts only through the flags: an item
        // "s" with Command does not answer Command+Shift+S. Disabled items are found as well.
        if (!item->isSeparator() && !item->keyEquivalent().empty() && lowered(item->keyEquivalent()) == key &&
            item->keyEquivalentModifiers() == flags)
            return item.get();
        if (item->submenu())
            if (MenuItem* found = item->submenu()->itemForKeyEquivalent(e))
                return found;
    }
    return nullptr;
}

void Menu::update(Responder* chain)
{
    // By index, holding each item: a validation may rebuild the menu it
    // validates (the items after it come and go), and the items that stand
    // after it then are validated in turn.
    for (std::size_t i = 0; i < _items.size(); ++i) {
        const std::shared_ptr<MenuItem> item = _items[i];
        if (item->submenu())
            item->submenu()->update(chain);
        // An item without a command keeps the enabled state it was given.
        if (item->isSeparator() || item->command().empty())
            continue;
        // An item's own target takes precedence over the responder chain. With neither, the item
        // is disabled.
        Responder* target = item->target() ? item->target() : (chain ? chain->targetForCommand(item->command()) : nullptr);
        item->setEnabled(target && target->validate(item->command(), item.get()));
    }
}

MenuItem* Menu::itemWithTitle(const std::string& title) const
{
    for (const auto& item : _items)
        if (!item->isSeparator() && item->title() == title)
            return item.get();
    return nullptr;
}

int Menu::indexOfItem(const MenuItem* item) const
{
    for (std::size_t i = 0; i < _items.size(); ++i)
        if (_items[i].get() == item)
            return static_cast<int>(i);
    return -1;
}

void Menu::opened()
{
    // A repeated report is ignored, so the open handler runs once per showing.
    if (_open)
        return;
    _open = true;
    _highlighted = nullptr;
    if (_onOpen)
        _onOpen(*this);
}

void Menu::highlighted(MenuItem* item)
{
    if (!_open)
        return;
    // A separator or an item of another menu counts as no highlight, and the handler is still
    // told, with null.
    if (item && (indexOfItem(item) < 0 || item->isSeparator()))
        item = nullptr;
    _highlighted = item;
    if (_onHighlight)
        _onHighlight(*this, item);
}

// Does not ask for the menu to be open, so a choice may be reported after closed(). Only this
// menu's own items count; a choice in a submenu has to be reported to that submenu.
void Menu::chosen(MenuItem* item)
{
    if (!item || indexOfItem(item) < 0 || item->isSeparator() || !item->isEnabled() || item->isHidden())
        return;
    if (_onChoose)
        _onChoose(*this, item);
}

void Menu::closed()
{
    if (!_open)
        return;
    // State is reset before the handler runs, so the handler can open the menu again.
    _open = false;
    _highlighted = nullptr;
    if (_onClose)
        _onClose(*this);
}

void Menu::cancelTracking()
{
    if (!_open)
        return;
    if (Application* app = Application::shared())
        app->backend().cancelMenu(*this);
    // If the backend already reported the closing from cancelMenu(), this returns at once and the
    // close handler does not run twice.
    closed();
}

} // namespace ui
