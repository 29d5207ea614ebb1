/*
 * Table input is turned into calls on the delegate list: selection changes through
 * tableViewSelectionDidChange, the Delete key through rigDeleteKeyPressed. A disabled table
 * returns before the base class sees the event.
 */
#include <Talvex/UI/QVRigAspectRatioTableView.h>

#include <Talvex/UI/QVRigAspectRatioListCtlr.h>

#include <ui/Event.h>

QVRigAspectRatioTableView::QVRigAspectRatioTableView(const ui::Rect& frame) : WGTableView(frame) {}

QVRigAspectRatioTableView::~QVRigAspectRatioTableView() = default;

void QVRigAspectRatioTableView::setEnabled(bool enabled)
{
    if (_enabled == enabled)
        return;
    _enabled = enabled;
    setNeedsDisplay();
}

void QVRigAspectRatioTableView::chooseRow(int row)
{
    // A row outside 0 to numberOfRows() - 1 clears the selection: with 3 rows, both -1 and 3 do.
    if (!_enabled)
        return;
    const std::set<int> before = selectedRowIndexes();
    if (row < 0 || row >= numberOfRows())
        deselectAll();
    else
        selectRowIndexes({row}, false);
    // The sets are compared so that choosing the row already selected does not notify the list
    // again.
    if (_delegate && selectedRowIndexes() != before)
        _delegate->tableViewSelectionDidChange(*this);
}

void QVRigAspectRatioTableView::deleteAction()
{
    if (_enabled && _delegate)
        _delegate->rigDeleteKeyPressed();
}

void QVRigAspectRatioTableView::mouseDown(const ui::Event& e)
{
    if (!_enabled)
        return;
    const std::set<int> before = selectedRowIndexes();
    WGTableView::mouseDown(e);
    if (_delegate && selectedRowIndexes() != before)
        _delegate->tableViewSelectionDidChange(*this);
}

void QVRigAspectRatioTableView::keyDown(const ui::Event& e)
{
    if (!_enabled)
        return;
    // Delete stops here even without a delegate; other keys go on to the base table.
    if (e.characters == ui::utf8(ui::kDeleteCharacter) || e.characters == ui::utf8(ui::kDeleteFunctionKey) ||
        e.characters == "\b") {
        deleteAction();
        return;
    }
    WGTableView::keyDown(e);
}
