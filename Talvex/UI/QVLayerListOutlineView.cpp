#include <Talvex/UI/QVLayerListOutlineView.h>

#include <Talvex/Application/QVNotificationFlags.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVLayerNodeWrapper.h>

#include <ui/Application.h>
#include <ui/Menu.h>
#include <ui/Painter.h>
#include <ui/Window.h>

QVLayerListOutlineDataSource::~QVLayerListOutlineDataSource() = default;

int QVLayerListOutlineDataSource::backgroundColorForRow(QVLayerListOutlineView&, long) { return 0; }

bool QVLayerListOutlineDataSource::shouldIgnoreSelectionButKeepTrackingInColumn(QVLayerListOutlineView&,
                                                                                WGTableColumn*)
{
    return false;
}

std::shared_ptr<ui::Menu> QVLayerListOutlineDataSource::contextMenuForItem(QVLayerListOutlineView&, WGOutlineItem*,
                                                                           int)
{
    return nullptr;
}

QVLayerListOutlineView::QVLayerListOutlineView(const ui::Rect& frame) : VHOutlineView(frame)
{
    setHeaderView(std::make_shared<QVLayerListOutlineHeaderView>(ui::Rect(0, 0, frame.width(), 17)));
}

QVLayerListOutlineView::~QVLayerListOutlineView() = default;

void QVLayerListOutlineView::setDataSource(WGOutlineViewDataSource* source)
{
    _layerSource = dynamic_cast<QVLayerListOutlineDataSource*>(source);
    VHOutlineView::setDataSource(source);
}

WGDragOperation QVLayerListOutlineView::draggingSourceOperationMaskForLocal(bool local) const
{
    return local ? kWGDragOperationEvery : kWGDragOperationCopy;
}

void QVLayerListOutlineView::setEditingName(bool editing)
{
    _isEditingName = editing;
    if (editing)
        _isEditingParameter = false;
}

void QVLayerListOutlineView::setEditingParameter(bool editing)
{
    _isEditingParameter = editing;
    if (editing)
        _isEditingName = false;
}

// --- Drawing

ui::Color QVLayerListOutlineView::getRowColor(int kind)
{
    switch (kind) {
    case 1:
        return ContextSpecificAdditions::qvLayerListLayerRowColor();
    case 2:
        return ContextSpecificAdditions::qvLayerListBehaviorEffectRowColor();
    case 3:
        return ContextSpecificAdditions::qvLayerListRelatedRowColor();
    default:
        return ContextSpecificAdditions::qvLayerListRowColor();
    }
}

void QVLayerListOutlineView::drawRow(ui::Painter& painter, long row, const ui::Rect& clip)
{
    if (_layerSource) {
        const int kind = _layerSource->backgroundColorForRow(*this, row);
        if (kind != 1 && !isRowSelected(row)) {
            const ui::Rect r = rectOfRow(row).intersection(clip);
            if (!r.isEmpty()) {
                painter.setFillColor(rowColorForKind(kind));
                painter.fillRect(r);
            }
        }
    }
    VHOutlineView::drawRow(painter, row, clip);
}

// --- Keys

namespace {

char32_t firstCharacter(const std::string& utf8)
{
    if (utf8.empty())
        return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    if (s[0] < 0x80)
        return s[0];
    int n = s[0] >= 0xF0 ? 3 : s[0] >= 0xE0 ? 2 : 1;
    char32_t c = s[0] & (0x3F >> n);
    for (int i = 1; i <= n && i < static_cast<int>(utf8.size()); ++i)
        c = (c << 6) | (s[i] & 0x3F);
    return c;
}

bool isArrow(char32_t c)
{
    return c == ui::kUpArrowKey || c == ui::kDownArrowKey || c == ui::kLeftArrowKey || c == ui::kRightArrowKey;
}

bool isPageKey(char32_t c)
{
    return c == ui::kHomeKey || c == ui::kEndKey || c == ui::kPageUpKey || c == ui::kPageDownKey;
}

} // namespace

bool QVLayerListOutlineView::performKeyCommand(const ui::Event& e)
{
    // The application's command table: the main menu's key equivalents.
    ui::Application* app = ui::Application::shared();
    if (!app || !app->mainMenu())
        return false;
    ui::Event lookup = e;
    lookup.modifierFlags &= ui::kDeviceIndependentModifierFlagsMask;
    ui::MenuItem* item = app->mainMenu()->itemForKeyEquivalent(lookup);
    if (!item || item->command().empty())
        return false;
    return app->sendAction(item->command(), nullptr, item);
}

void QVLayerListOutlineView::keyDown(const ui::Event& e)
{
    CurrentEventScope scope(*this, e);
    const char32_t c = firstCharacter(e.charactersIgnoringModifiers);
    const bool command = (e.modifierFlags & ui::kCommandKeyMask) != 0;
    if (command && isArrow(c)) {
        if (nextResponder())
            nextResponder()->keyDown(e);
        return;
    }
    const bool lookup = (command && isPageKey(c)) ||
                        (!command && (c == ui::kLeftArrowKey || c == ui::kRightArrowKey || isPageKey(c))) ||
                        (c == U' ' && !_isEditingName);
    if (lookup && performKeyCommand(e))
        return;
    VHOutlineView::keyDown(e);
}

void QVLayerListOutlineView::keyUp(const ui::Event& e)
{
    // The command table has no up actions yet: every key up goes on.
    VHOutlineView::keyUp(e);
}

// --- Mouse

void QVLayerListOutlineView::mouseDown(const ui::Event& e)
{
    if (e.clickCount == 2 && _layerSource) {
        const ui::Point p = convertFromWindow(e.locationInWindow);
        const long row = rowAtPoint(p);
        const long column = columnAtPoint(p);
        auto* item = dynamic_cast<QVLayerNodeWrapper*>(itemAtRow(row));
        if (item && column >= 0 && tableColumns()[column]->identifier() == "Preview" && item->isSelected()) {
            QVSceneNode* node = item->sceneNode();
            if (node && node->canIsolateInViewer()) {
                _layerSource->showItemInViewer(item);
                return;
            }
        }
    }
    _isInMouseDown = true;
    VHOutlineView::mouseDown(e);
    _isInMouseDown = false;
}

void QVLayerListOutlineView::selectRowIndexes(const std::set<long>& rows, bool extend)
{
    if (_isInMouseDown && currentEvent()) {
        const long column = columnAtPoint(convertFromWindow(currentEvent()->locationInWindow));
        if (column < 0)
            return;
        if (_layerSource &&
            _layerSource->shouldIgnoreSelectionButKeepTrackingInColumn(*this, tableColumns()[column].get()))
            return;
    }
    VHOutlineView::selectRowIndexes(rows, extend);
}

std::shared_ptr<ui::Menu> QVLayerListOutlineView::menuForEvent(const ui::Event& e)
{
    if (ui::Window* w = window()) {
        if (w->firstResponder() != this)
            w->makeFirstResponder(this);
        if (!w->isKeyWindow())
            if (ui::Application* app = ui::Application::shared())
                app->makeKey(w);
    }
    const ui::Point p = convertFromWindow(e.locationInWindow);
    const long row = rowAtPoint(p);
    const long column = columnAtPoint(p);
    QVDocument* document = _layerSource ? _layerSource->currentQVDocument() : nullptr;
    QVScene* scene = document ? document->getScene() : nullptr;
    if (row < 0) {
        if (scene) {
            scene->clearSelection();
            document->postNotification(kQVNotifyObjectChange);
        }
        return menu();
    }
    auto* item = dynamic_cast<QVLayerNodeWrapper*>(itemAtRow(row));
    if (item && !item->isSelected() && scene) {
        if (QVObjectManipulator* object = item->objectManipulator()) {
            scene->selectObject(object, false, false);
            document->postNotification(kQVNotifyObjectChange);
        }
    }
    if (column >= 0 && tableColumns()[column]->identifier() == "Name") {
        WGCell* cell = tableColumns()[column]->dataCellForRow(row);
        return cell ? cell->menuForEvent(e, frameOfCellAtColumn(column, row), *this) : nullptr;
    }
    return _objectMenu;
}

void QVLayerListOutlineHeaderView::mouseDown(const ui::Event& e)
{
    // Clicking the header ends an edit of its table first.
    if (window() && tableView())
        window()->makeFirstResponder(tableView());
    WGTableHeaderView::mouseDown(e);
}
