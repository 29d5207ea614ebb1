#include <Talvex/UI/QVAudioListCollectionView.h>

#include <Talvex/UI/QVAudioListPrototypeView.h>

#include <ui/Application.h>
#include <ui/Color.h>
#include <ui/Menu.h>
#include <ui/Event.h>
#include <ui/Painter.h>

#include <algorithm>

QVAudioListCollectionView::QVAudioListCollectionView(const ui::Rect& frame, bool master)
    : ui::View(frame), _master(master)
{
}

QVAudioListCollectionView::~QVAudioListCollectionView() = default;

void QVAudioListCollectionView::setController(QVAudioListModule::ArrayController* controller)
{
    _controller = controller;
    reloadItems();
}

void QVAudioListCollectionView::reloadItems()
{
    for (const auto& item : _items)
        item->removeFromSuperview();
    _items.clear();
    if (_controller)
        for (const QVAudioListModule::Row& row : _controller->arrangedObjects()) {
            auto item = std::make_shared<QVAudioListPrototypeView>(ui::Rect(), _master);
            item->setRepresentedObject(row);
            addSubview(item);
            _items.push_back(item);
        }
    layoutItems();
    updateSelectedItems();
    setNeedsDisplay();
}

void QVAudioListCollectionView::updateSelectedItems()
{
    for (std::size_t i = 0; i < _items.size(); ++i)
        _items[i]->setSelected(_controller && _controller->selectionIndexes().count(i) != 0);
}

QVAudioListPrototypeView* QVAudioListCollectionView::itemAtIndex(std::size_t index) const
{
    return index < _items.size() ? _items[index].get() : nullptr;
}

ui::Rect QVAudioListCollectionView::frameForItemAtIndex(std::size_t index) const
{
    return ui::Rect(0, static_cast<double>(index) * QVAudioListPrototypeView::kItemHeight, bounds().width(),
                    QVAudioListPrototypeView::kItemHeight);
}

long QVAudioListCollectionView::indexOfItemAtPoint(ui::Point p) const
{
    for (std::size_t i = 0; i < _items.size(); ++i)
        if (!_items[i]->isHidden() && frameForItemAtIndex(i).contains(p))
            return static_cast<long>(i);
    return -1;
}

double QVAudioListCollectionView::contentHeight() const
{
    return static_cast<double>(_items.size()) * QVAudioListPrototypeView::kItemHeight;
}

void QVAudioListCollectionView::layoutItems()
{
    for (std::size_t i = 0; i < _items.size(); ++i)
        _items[i]->setFrame(frameForItemAtIndex(i));
}

void QVAudioListCollectionView::frameDidChange(const ui::Rect&) { layoutItems(); }

void QVAudioListCollectionView::mouseDown(const ui::Event& e)
{
    if (!_controller)
        return;
    const long index = indexOfItemAtPoint(convertFromWindow(e.locationInWindow));
    // A click on an item's control edits that item and leaves the selection.
    if (QVAudioListPrototypeView* item = index >= 0 ? itemAtIndex(static_cast<std::size_t>(index)) : nullptr)
        if (item->clickAtPoint(item->convertFromWindow(e.locationInWindow)))
            return;
    std::set<std::size_t> selection = _controller->selectionIndexes();
    if (index < 0) {
        selection.clear();
        _anchor = -1;
    } else if (_multiple && (e.modifierFlags & ui::kCommandKeyMask)) {
        if (!selection.erase(static_cast<std::size_t>(index)))
            selection.insert(static_cast<std::size_t>(index));
        _anchor = index;
    } else if (_multiple && (e.modifierFlags & ui::kShiftKeyMask) && _anchor >= 0) {
        const long from = std::min(_anchor, index), to = std::max(_anchor, index);
        for (long i = from; i <= to; ++i)
            selection.insert(static_cast<std::size_t>(i));
    } else {
        selection = {static_cast<std::size_t>(index)};
        _anchor = index;
    }
    _controller->setSelectionIndexes(selection);
}

std::shared_ptr<ui::Menu> QVAudioListCollectionView::menuForEvent(const ui::Event& e)
{
    const ui::Point p = convertFromWindow(e.locationInWindow);
    std::set<std::size_t> hit;
    for (std::size_t i = 0; i < _items.size(); ++i)
        if (!_items[i]->isHidden() && frameForItemAtIndex(i).contains(p))
            hit.insert(i);
    if (hit.empty())
        return _menu;
    if (_module && _controller)
        _module->collectionViewSelectionIndexesDidChange(*_controller, hit);
    return _objectMenu;
}

void QVAudioListCollectionView::keyDown(const ui::Event& e)
{
    // U+F702 left, U+F703 right, U+F728 forward delete, U+F729 home,
    // U+F72B end, U+F72C page up, U+F72D page down, in UTF-8.
    static const char* const functionKeys[] = {"\xEF\x9C\x82", "\xEF\x9C\x83", "\xEF\x9C\xA8", "\xEF\x9C\xA9",
                                               "\xEF\x9C\xAB", "\xEF\x9C\xAC", "\xEF\x9C\xAD"};
    const std::string& c = e.charactersIgnoringModifiers;
    bool offered = (c.rfind(" ", 0) == 0 && !_editingText) || c.rfind("F", 0) == 0 || c.rfind("\x7F", 0) == 0;
    for (const char* key : functionKeys)
        offered = offered || c.rfind(key, 0) == 0;
    if (offered) {
        ui::Application* app = ui::Application::shared();
        ui::Menu* menu = app ? app->mainMenu() : nullptr;
        if (ui::MenuItem* item = menu ? menu->itemForKeyEquivalent(e) : nullptr)
            if (app->sendAction(item->command(), item->target(), item))
                return;
    }
    ui::View::keyDown(e);
}

void QVAudioListCollectionView::rightMouseDown(const ui::Event& e) { _lastContextMenu = menuForEvent(e); }

void QVAudioListCollectionView::draw(ui::Painter& painter, const ui::Rect&)
{
    painter.setFillColor(ui::SystemColor::windowBackground());
    painter.fillRect(bounds());
}
