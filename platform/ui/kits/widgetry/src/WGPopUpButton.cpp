/*
 * Shows a button whose chosen title comes from a cell and whose list comes from an optional menu.
 * The cell holds the titles and the selected index; when a menu is set, its items run parallel to
 * those titles, so methods that add or remove items change both. A mouse press opens the menu, or
 * steps through the titles when there is none. A choice returns through a handler set on the menu,
 * which either moves the selection and sends the button's action or, for a pull-down, sends the
 * item's own command.
 */
#include <widgetry/WGPopUpButton.h>

#include <widgetry/WGPopUpButtonCell.h>

#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/Image.h>
#include <ui/ImagePainting.h>
#include <ui/Menu.h>
#include <ui/Painter.h>

#include <cmath>

// A null cell is replaced by a default one, and setCell ignores null, so the other methods use
// _cell without checking it.
WGPopUpButton::WGPopUpButton(const ui::Rect& frame, std::shared_ptr<WGPopUpButtonCell> cell)
    : ui::View(frame), _cell(cell ? std::move(cell) : std::make_shared<WGPopUpButtonCell>())
{
    _cell->setControlView(this);
}

WGPopUpButton::~WGPopUpButton()
{
    // The menu may outlive the button: it no longer chooses for it.
    if (_menu)
        _menu->setChooseHandler(nullptr);
    if (_pulledMenu)
        _pulledMenu->setChooseHandler(nullptr);
}

namespace {

/// A pull-down's submenus send their items' commands themselves: they
/// hold nothing of the button.
void wgSendChosenItemsOfSubmenus(ui::Menu& menu)
{
    for (const std::shared_ptr<ui::MenuItem>& item : menu.items())
        if (item && item->submenu()) {
            // The handler captures nothing, so it stays valid after the button is gone. The
            // recursion below gives nested submenus the same handler.
            item->submenu()->setChooseHandler([](ui::Menu&, ui::MenuItem* chosen) {
                if (chosen)
                    WGPopUpButton::sendItemCommand(*chosen);
            });
            wgSendChosenItemsOfSubmenus(*item->submenu());
        }
}

} // namespace

bool WGPopUpButton::pullsDown() const { return _cell->pullsDown(); }

void WGPopUpButton::setPullsDown(bool on)
{
    _cell->setPullsDown(on);
    setNeedsDisplay();
}

// Returns false for an item without a command. With a running application the target, even a null
// one, is handed to sendAction; without one the target performs the command directly, and a null
// target gives false.
bool WGPopUpButton::sendItemCommand(ui::MenuItem& item)
{
    if (item.command().empty())
        return false;
    if (ui::Application* app = ui::Application::shared())
        return app->sendAction(item.command(), item.target(), &item);
    return item.target() && item.target()->perform(item.command(), &item);
}

void WGPopUpButton::sizeToFit()
{
    const ui::TextAttributes attrs = _cell->titleAttributes(_cell->textColor());
    const std::string title = _cell->shownTitle();
    double width = 0;
    // Text can only be measured through a painter, so a one-pixel image supplies one; nothing is
    // drawn into it.
    ui::Image probe(1, 1, 1.0);
    if (!title.empty())
        ui::paintIntoImage(probe, [&](ui::Painter& p) { width = p.measureText(title, attrs).width; });
    const WGControlSize size = _cell->controlSize();
    const double height = size == WGControlSize::regular ? 20 : size == WGControlSize::mini ? 13 : 16;
    // The title rectangle's 4 points on the left and 18 for the arrow, and
    // a point each side so that the title is not cut at its last pixel.
    const ui::Rect f = frame();
    // The origin stays and only the size changes. A title 50.3 wide gives 51 + 24 = 75, of which
    // titleRectForBounds leaves 57 for the text; an empty title gives 24.
    setFrame(ui::Rect(f.minX(), f.minY(), std::ceil(width) + 24, height));
}

void WGPopUpButton::setCell(std::shared_ptr<WGPopUpButtonCell> cell)
{
    if (!cell)
        return;
    _cell = std::move(cell);
    _cell->setControlView(this);
    setNeedsDisplay();
}

void WGPopUpButton::addItemWithTitle(std::string title)
{
    // The menu takes its copy first, because the title is moved into the cell afterwards.
    if (_menu)
        _menu->addItem(title, "");
    _cell->addItemWithTitle(std::move(title));
    // The first title added becomes the selection, so the button does not stay blank.
    if (_cell->indexOfSelectedItem() < 0)
        _cell->selectItemAtIndex(0);
    setNeedsDisplay();
}

int WGPopUpButton::indexOfSelectedItem() const { return _cell->indexOfSelectedItem(); }

void WGPopUpButton::selectItemAtIndex(int index)
{
    _cell->selectItemAtIndex(index);
    setNeedsDisplay();
}

std::string WGPopUpButton::titleOfSelectedItem() const { return _cell->titleOfSelectedItem(); }

void WGPopUpButton::sendAction()
{
    if (_action)
        _action(*this);
}

void WGPopUpButton::setMenu(std::shared_ptr<ui::Menu> menu)
{
    _menu = std::move(menu);
    // The handler holds a raw pointer to the button, which is why the destructor clears it. An
    // item not found in this menu changes nothing. The selection moves before the action is sent,
    // so the action's receiver already reads the new index.
    if (_menu)
        _menu->setChooseHandler([this](ui::Menu& m, ui::MenuItem* item) {
            const int index = m.indexOfItem(item);
            if (index < 0)
                return;
            selectItemAtIndex(index);
            sendAction();
        });
    synchronizeTitles();
}

void WGPopUpButton::addMenuItem(std::shared_ptr<ui::MenuItem> item)
{
    if (!_menu) {
        // The items added by title so far become the menu's first items, so
        // that the menu lists them and the selection stays where it was.
        auto menu = std::make_shared<ui::Menu>();
        for (int i = 0; i < _cell->numberOfItems(); ++i)
            menu->addItem(_cell->itemTitleAtIndex(i), "");
        setMenu(std::move(menu));
    }
    // The title is read before the item is moved into the menu. Both lists grow by one here, after
    // setMenu has already copied any earlier titles, so their indexes keep matching.
    _cell->addItemWithTitle(item->title());
    _menu->addItem(std::move(item));
    setNeedsDisplay();
}

void WGPopUpButton::removeAllItems()
{
    if (_menu)
        _menu->removeAllItems();
    _cell->removeAllItems();
    setNeedsDisplay();
}

int WGPopUpButton::numberOfItems() const { return _cell->numberOfItems(); }

// Returns null when there is no menu, even if titles were added, so numberOfItems can be positive
// while this gives nothing. The menu keeps ownership of the item.
ui::MenuItem* WGPopUpButton::itemAtIndex(int index) const
{
    if (!_menu || index < 0 || index >= static_cast<int>(_menu->items().size()))
        return nullptr;
    return _menu->items()[static_cast<std::size_t>(index)].get();
}

void WGPopUpButton::synchronizeTitles()
{
    if (!_menu)
        return;
    // The index is saved first because removeAllItems resets it to -1. It is kept by position, not
    // by title: with index 3 and a new menu of two items, the selection becomes -1.
    const int selected = _cell->indexOfSelectedItem();
    _cell->removeAllItems();
    for (const auto& item : _menu->items())
        _cell->addItemWithTitle(item->title());
    _cell->selectItemAtIndex(selected < _cell->numberOfItems() ? selected : -1);
    setNeedsDisplay();
}

void WGPopUpButton::popUp()
{
    if (!_menu || !_cell->isEnabled())
        return;
    ui::Menu* shown = _menu.get();
    int under = indexOfSelectedItem();
    if (pullsDown()) {
        // The face (item 0) is not listed; what is listed is below the
        // button with nothing under the pointer and nothing checked.
        if (_pulledMenu)
            _pulledMenu->setChooseHandler(nullptr);
        // The pulled menu is rebuilt at each opening and shares its items with _menu, so switching
        // their state off affects both. It is held in a member because only a raw pointer to it is
        // passed on below.
        _pulledMenu = std::make_shared<ui::Menu>(_menu->title());
        for (std::size_t i = 1; i < _menu->items().size(); ++i) {
            _menu->items()[i]->setState(ui::ControlState::off);
            _pulledMenu->addItem(_menu->items()[i]);
        }
        wgSendChosenItemsOfSubmenus(*_pulledMenu);
        _pulledMenu->setChooseHandler([this](ui::Menu&, ui::MenuItem* item) {
            if (!item)
                return;
            // An item with its own command sends that instead of the button's action, whatever
            // sendItemCommand returns. For other items, _chosenItem is set only while the action
            // runs.
            if (!item->command().empty()) {
                sendItemCommand(*item);
                return;
            }
            _chosenItem = item;
            sendAction();
            _chosenItem = nullptr;
        });
        shown = _pulledMenu.get();
        under = -1;
    }
    if (ui::Application* app = ui::Application::shared())
        app->backend().popUpMenu(*shown, *this, bounds(), under);
    else
        shown->opened();
}

void WGPopUpButton::mouseDown(const ui::Event&)
{
    if (_menu) {
        popUp();
        return;
    }
    // Without a menu each press selects the next title and wraps round: with three titles, index 2
    // goes to 0, and -1 also goes to 0. The zero check keeps the remainder from dividing by zero.
    const int n = _cell->numberOfItems();
    if (n == 0 || !_cell->isEnabled())
        return;
    selectItemAtIndex((indexOfSelectedItem() + 1) % n);
    sendAction();
}

void WGPopUpButton::draw(ui::Painter& painter, const ui::Rect&) { _cell->drawWithFrame(painter, bounds(), *this); }
