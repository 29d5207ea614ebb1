#include <widgetry/WGPopUpButton.h>

#include <widgetry/WGPopUpButtonCell.h>

WGPopUpButton::WGPopUpButton(const ui::Rect& frame, std::shared_ptr<WGPopUpButtonCell> cell)
    : ui::View(frame), _cell(cell ? std::move(cell) : std::make_shared<WGPopUpButtonCell>())
{
    _cell->setControlView(this);
}

WGPopUpButton::~WGPopUpButton() = default;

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

void WGPopUpButton::mouseDown(const ui::Event&)
{
    const int n = _cell->numberOfItems();
    if (n == 0 || !_cell->isEnabled())
        return;
    selectItemAtIndex((indexOfSelectedItem() + 1) % n);
    sendAction();
}

void WGPopUpButton::draw(ui::Painter& painter, const ui::Rect&) { _cell->drawWithFrame(painter, bounds(), *this); }
