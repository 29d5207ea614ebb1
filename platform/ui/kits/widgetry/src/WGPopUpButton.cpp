#include <widgetry/WGPopUpButton.h>

#include <widgetry/WGPopUpButtonCell.h>

#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/Menu.h>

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
    if (_menu)
        _menu->addItem(title, "");
    _cell->addItemWithTitle(std::move(title));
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
    if (!_menu)
        setMenu(std::make_shared<ui::Menu>());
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
    if (ui::Application* app = ui::Application::shared())
        app->backend().popUpMenu(*_menu, *this, bounds(), indexOfSelectedItem());
    else
        _menu->opened();
}

void WGPopUpButton::mouseDown(const ui::Event&)
{
    if (_menu) {
        popUp();
        return;
    }
    const int n = _cell->numberOfItems();
    if (n == 0 || !_cell->isEnabled())
        return;
    selectItemAtIndex((indexOfSelectedItem() + 1) % n);
    sendAction();
}

void WGPopUpButton::draw(ui::Painter& painter, const ui::Rect&) { _cell->drawWithFrame(painter, bounds(), *this); }
