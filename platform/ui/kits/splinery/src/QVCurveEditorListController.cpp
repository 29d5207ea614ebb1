/*
 * Carries the rows selected in the channel list over to the curve editor's controller as selected
 * channels. awakeFromNib ties it to the list and the destructor unties it; in this class drags out
 * of the list and drops onto it are refused.
 */
#include <splinery/QVCurveEditorListController.h>

#include <splinery/QVCurveEditorChannelList.h>
#include <splinery/QVCurveEditorCtrlBase.h>

QVCurveEditorListController::QVCurveEditorListController(QVCurveEditorChannelList* outlineView,
                                                         QVCurveEditorCtrlBase* mainController)
    : _outlineView(outlineView), _mainCurveEditorController(mainController)
{
}

QVCurveEditorListController::~QVCurveEditorListController()
{
    // The list may have been given another controller since, and that one must not be cleared.
    if (_outlineView && _outlineView->listController() == this)
        _outlineView->setListController(nullptr);
}

void QVCurveEditorListController::awakeFromNib()
{
    if (_outlineView)
        _outlineView->setListController(this);
}

void QVCurveEditorListController::resetSelection()
{
    if (_mainCurveEditorController)
        _mainCurveEditorController->deselectAllChannels();
    if (_outlineView)
        _outlineView->deselectAll();
}

void QVCurveEditorListController::update()
{
    if (!_outlineView)
        return;
    if (_mainCurveEditorController) {
        // Cleared first so that channels whose rows were deselected drop out. A row past the end
        // gives a null channel, which selectChannel ignores.
        _mainCurveEditorController->deselectAllChannels();
        for (std::size_t row : _outlineView->selectedRows())
            _mainCurveEditorController->selectChannel(_outlineView->channelOfRow(row), true);
    }
    _outlineView->setNeedsDisplay();
}

bool QVCurveEditorListController::writeItems(const std::vector<std::size_t>& /*rows*/, rt::Pasteboard& /*pasteboard*/)
{
    // Answering false makes the list's mouseDragged stop before it creates a drag session.
    return false;
}

ui::DragOperation QVCurveEditorListController::validateDrop(const ui::DraggingInfo& /*info*/,
                                                            std::optional<std::size_t> /*item*/, long /*childIndex*/)
{
    return ui::kDragOperationNone;
}

bool QVCurveEditorListController::acceptDrop(const ui::DraggingInfo& /*info*/, std::optional<std::size_t> /*item*/,
                                             long /*childIndex*/)
{
    return false;
}
