/*
 * Turns a choice in the drop menu into an ordinary drop on a rig. The menu setup notes the rig's
 * ID, and each menu item runs pasteHelper with its own widget kind.
 */
#include <Talvex/CompositorObject/QVRigDropMenuTarget.h>

#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>

#include <runtime/Pasteboard.h>

QVRigDropMenuTarget& QVRigDropMenuTarget::rigDropMenuTargetForRig(QVRig* rig)
{
    static QVRigDropMenuTarget shared;
    shared.setRig(rig);
    return shared;
}

// ID 0 stands for no rig; pasteHelper returns early on it.
void QVRigDropMenuTarget::setRig(QVRig* rig) { _rigID = rig ? rig->getObjectID() : 0; }

void QVRigDropMenuTarget::pasteToNewSlider() { pasteHelper(QVRigWidget::kSlider); }

void QVRigDropMenuTarget::pasteToNewSwitch() { pasteHelper(QVRigWidget::kCheckbox); }

void QVRigDropMenuTarget::pasteToNewList() { pasteHelper(QVRigWidget::kPopUp); }

void QVRigDropMenuTarget::pasteHelper(std::uint32_t kind)
{
    QVDragManager& manager = QVDragManager::dragManager();
    rt::Pasteboard* board = manager.dropMenuPasteboard();
    QVDropTargetInfo* info = manager.dropMenuDropInfo();
    // The ID is taken and cleared before the early returns, so a drop that fails leaves no rig
    // noted.
    const std::uint32_t id = _rigID;
    _rigID = 0;
    if (!board || !info || !info->scene || !id)
        return;
    auto* rig = dynamic_cast<QVRig*>(info->scene->getNode(id));
    if (!rig)
        return;
    // The kind must be set before the two drag calls, since the drop makes its widget from it.
    rig->setPendingWidgetKind(kind);
    if (manager.prepareForDragOperation(*board, info))
        manager.performDrop(*board, info);
}
