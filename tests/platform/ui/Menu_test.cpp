/*
 * Checks how a key equivalent is written out for the user, and how a menu updates when a
 * validation changes its items. The first test runs a table through both the static function and
 * an item built from the same key and modifiers, so the two have to agree. The second updates a
 * menu against a responder whose validators note the titles they are given.
 */
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Responder.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Encodes one code point of up to 0xFFFF, the most that three bytes hold. 0xE9 takes the middle
// branch: 0xE9 >> 6 is 3, giving 0xC3, and its low six bits 0x29 give 0xA9.
std::string utf8(char32_t c)
{
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

struct Shortcut {
    std::string key;
    ui::ModifierFlags modifiers;
    const char* shown;
};

// The keys the main menu carries, and every key without a printable
// character, each shown by its whole name after its modifiers.
TEST(MenuItemKeyEquivalentText, NamesEveryKeyAfterItsModifiers)
{
    // Command is written Ctrl and Control is written Meta. A letter is shown in upper case, but
    // Shift is named only when its bit is set: "i" alone gives "I".
    const Shortcut table[] = {
        {"s", ui::kCommandKeyMask, "Ctrl+S"},
        {"s", ui::kCommandKeyMask | ui::kShiftKeyMask, "Ctrl+Shift+S"},
        {"i", ui::kOptionKeyMask | ui::kCommandKeyMask, "Ctrl+Alt+I"},
        {"l", ui::kShiftKeyMask, "Shift+L"},
        {"i", 0, "I"},
        {"[", ui::kCommandKeyMask, "Ctrl+["},
        {"8", ui::kCommandKeyMask, "Ctrl+8"},
        {"'", ui::kControlKeyMask, "Meta+'"},
        {" ", 0, "Space"},
        {" ", ui::kShiftKeyMask, "Shift+Space"},
        {" ", ui::kOptionKeyMask, "Alt+Space"},
        {"\t", 0, "Tab"},
        {"\r", ui::kCommandKeyMask, "Ctrl+Return"},
        {"\x1b", 0, "Esc"},
        {utf8(ui::kDeleteCharacter), 0, "Backspace"},
        {utf8(ui::kDeleteFunctionKey), 0, "Del"},
        {utf8(ui::kInsertKey), 0, "Ins"},
        {utf8(ui::kLeftArrowKey), 0, "Left"},
        {utf8(ui::kRightArrowKey), ui::kShiftKeyMask, "Shift+Right"},
        {utf8(ui::kUpArrowKey), ui::kCommandKeyMask, "Ctrl+Up"},
        {utf8(ui::kDownArrowKey), 0, "Down"},
        {utf8(ui::kHomeKey), 0, "Home"},
        {utf8(ui::kEndKey), 0, "End"},
        {utf8(ui::kPageUpKey), 0, "PgUp"},
        {utf8(ui::kPageDownKey), 0, "PgDown"},
        {utf8(ui::kF1Key), 0, "F1"},
        {utf8(ui::kF1Key + 6), 0, "F7"},
        {utf8(ui::kF1Key + 8), ui::kShiftKeyMask, "Shift+F9"},
        {utf8(ui::kF1Key + 34), 0, "F35"},
        {"\xC3\xA9", ui::kCommandKeyMask, "Ctrl+\xC3\xA9"},
        {"", ui::kCommandKeyMask, ""},
    };
    for (const Shortcut& s : table) {
        EXPECT_EQ(ui::MenuItem::keyEquivalentText(s.key, s.modifiers), s.shown) << "shown as " << s.shown;
        const ui::MenuItem item("Item", "command:", s.key, s.modifiers);
        EXPECT_EQ(item.keyEquivalentText(), s.shown) << "the item's own, " << s.shown;
    }
}

// A validation may rebuild the menu it validates: the first item's takes
// the items after it away and puts another in their place; the update goes
// on with the items as they stand then, each validated once.
TEST(MenuUpdate, AValidationThatRebuildsItsMenuHasTheNewItemsValidatedInTurn)
{
    ui::Menu menu;
    // The title is a plain pointer, so one side is made a std::string to compare the text and not
    // the addresses.
    for (const char* title : {"Rebuild", "Old A", "Old B", "Old C"})
        menu.addItem(title, title == std::string("Rebuild") ? "rebuild:" : "old:");
    std::vector<std::string> validated;
    ui::Responder chain;
    // Runs inside menu.update. Items are taken off the end until this one is left, so its own
    // index stays 0 while the update stands on it.
    chain.addCommand("rebuild:", [](void*) {}, [&](ui::MenuItem* item) {
        validated.push_back(item->title());
        while (menu.items().size() > 1)
            menu.removeItemAt(menu.items().size() - 1);
        menu.insertItem(std::make_shared<ui::MenuItem>("New", "new:"), 1);
        return true;
    });
    // Not expected to run: if the update walked a list taken beforehand, the old titles would turn
    // up in validated.
    chain.addCommand("old:", [](void*) {}, [&](ui::MenuItem* item) {
        validated.push_back(item->title());
        return true;
    });
    chain.addCommand("new:", [](void*) {}, [&](ui::MenuItem* item) {
        validated.push_back(item->title());
        return false;
    });
    menu.update(&chain);
    EXPECT_EQ(validated, (std::vector<std::string>{"Rebuild", "New"}));
    ASSERT_EQ(menu.items().size(), 2u);
    EXPECT_TRUE(menu.items()[0]->isEnabled());
    EXPECT_FALSE(menu.items()[1]->isEnabled()) << "the new item was validated";
}

} // namespace
