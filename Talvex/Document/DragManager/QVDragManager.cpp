/*
 * Keeps the drop menu's items and carries a drag from its entry to the preparation of the drop.
 * Entering starts the conversion of the board; each update may show the menu, after storing the
 * record and board that a chosen item works on later. Preparation waits for the conversion before
 * it reads the paste list, then lets the target get ready.
 */
#include <Talvex/Document/DragManager/QVDragManager.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Undo/QVPasteList.h>

#include <paramlink/QVChannelObjectRootBase.h>

#include <runtime/Pasteboard.h>

QVDropMenuTarget::QVDropMenuTarget(std::any target, Action selector, std::any param)
    : _param(std::move(param)), _target(std::move(target)), _selector(std::move(selector))
{
}

void QVDropMenuTarget::performDrop() const
{
    if (_selector)
        _selector(_target, _param);
}

QVDragManager& QVDragManager::dragManager()
{
    // Made on the main thread before any conversion starts; never freed, so
    // that the conversion thread never outlives it.
    static QVDragManager* manager = new QVDragManager;
    return *manager;
}

QVDragManager::QVDragManager()
    : _dropMenuDropInfo(std::make_unique<QVDropTargetInfo>()),
      _convertedClips(std::make_unique<std::vector<std::uint32_t>>())
{
}

// Destroying a std::thread that is still joinable ends the process, so an instance that does get
// destroyed waits for its conversion here.
QVDragManager::~QVDragManager()
{
    if (_convertThread.joinable())
        _convertThread.join();
}

// All six arrays are emptied together, as an index must mean the same item in each. The pending
// board, record and redirect are left alone.
void QVDragManager::clearDropMenu()
{
    _selectorArray.clear();
    _targetArray.clear();
    _mainTextArray.clear();
    _subTextArray.clear();
    _iconArray.clear();
    _indentArray.clear();
}

void QVDragManager::addDropMenuItem(const KWString& mainText, const KWString& subText, const KWString& icon,
                                    std::int32_t indentLevel, QVDropMenuSelector selector, std::any target)
{
    _mainTextArray.push_back(mainText);
    _subTextArray.push_back(subText);
    // Every item has an icon slot (empty without one): the arrays keep
    // matching indices.
    _iconArray.push_back(icon);
    _indentArray.push_back(indentLevel);
    _selectorArray.push_back(std::move(selector));
    _targetArray.push_back(std::move(target));
}

void QVDragManager::addDropMenuItem(const KWString& mainText, const KWString& subText, const KWString& icon,
                                    std::int32_t indentLevel, QVDropMenuTarget::Action selector, std::any target,
                                    std::any param)
{
    // std::any needs a copyable value, so the carrier is held by shared_ptr and copies share it.
    // The wrapped action captures nothing and finds the carrier in the target slot; targets()
    // therefore shows the carrier for such items, not the caller's target.
    auto carrier = std::make_shared<const QVDropMenuTarget>(std::move(target), std::move(selector), std::move(param));
    addDropMenuItem(
        mainText, subText, icon, indentLevel,
        [](const std::any& held) {
            // The pointer form of any_cast gives null for another type instead of throwing.
            if (const auto* item = std::any_cast<std::shared_ptr<const QVDropMenuTarget>>(&held); item && *item)
                (*item)->performDrop();
        },
        std::any(carrier));
}

void QVDragManager::chooseDropMenuItem(std::size_t index) const
{
    // An index past the end and an item without an action are both ignored.
    if (index < _selectorArray.size() && _selectorArray[index])
        _selectorArray[index](_targetArray[index]);
}

bool QVDragManager::prepareForDragOperation(rt::Pasteboard& board, QVDropTargetInfo* info)
{
    waitForConversionToComplete(board, true);
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(board);
    // Leaves before the document's undo flag and _undoSet are touched, so a failed call keeps
    // their earlier values.
    if (!list || !info)
        return false;
    QVDocument* document = theApp ? theApp->getCurrentDoc() : nullptr;
    // Cleared first so that the reading after the target's preparation reflects that preparation
    // alone. Without a target, the call still answers true, with _undoSet false.
    if (document)
        document->setUndoRegistered(false);
    _undoSet = false;
    if (info->target) {
        QVObjectManipulator* owner = info->reference ? info->reference : info->target;
        QVChannelBase* channel = owner->getRootChannel();
        info->target->prepareForDragOperation(list.get(), channel, info->dragOperation, 1);
        _undoSet = document && document->isUndoRegistered();
    }
    return true;
}

bool QVDragManager::performDropWithInfo(QVDropTargetInfo* info)
{
    return _dropMenuPasteboard && performDrop(*_dropMenuPasteboard, info);
}

std::uint32_t QVDragManager::draggingEntered(rt::Pasteboard& board, QVDropTargetInfo*, std::uint32_t operation)
{
    convertPasteboard(board, false);
    if (_presenter.dragEntered)
        _presenter.dragEntered(operation);
    return operation;
}

std::uint32_t QVDragManager::draggingUpdated(rt::Pasteboard& board, QVDropTargetInfo* info, double x, double y,
                                             std::uint32_t operation)
{
    // The presenter is asked last, only when there are items to show.
    if (info && dropMenuItemCount() > 0 && _presenter.menuIsDue && _presenter.menuIsDue()) {
        *_dropMenuDropInfo = *info;
        // Only the pointer is kept, so the board must outlive the pending menu; the record is
        // copied and may go away.
        _dropMenuPasteboard = &board;
        if (_presenter.show)
            _presenter.show(x, y, _dropMenuRedirect, dropMenuItemCount());
        // A redirect serves one showing; leaving the drag drops it too.
        _dropMenuRedirect.reset();
    }
    return operation;
}

void QVDragManager::draggingExited()
{
    if (_presenter.dragExited)
        _presenter.dragExited();
    _dropMenuRedirect.reset();
}

QVDropTargetInfo QVDragManager::pasteDropInfo()
{
    QVDropTargetInfo info;
    QVDocument* document = theApp ? theApp->getCurrentDoc() : nullptr;
    info.scene = document ? document->getScene() : nullptr;
    info.placeAtViewCenter = false;
    info.setNoDropPoint();
    info.dragOperation = kQVDragOpCopy;
    return info;
}
