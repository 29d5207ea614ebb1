#include <Talvex/UI/QVLibraryPresetViewCtlr.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Undo/QVPasteList.h>

#include <paneline/QVViewCtlrDelegate.h>
#include <paramlink/QVChannelBase.h>
#include <runtime/Pasteboard.h>
#include <runtime/UndoManager.h>
#include <ui/View.h>

namespace {

constexpr double kPresetRowWidth = 300.0;

/// Fills the drop onto one channel, runs it in its own undo step.
bool presetLoadIntoChannel(rt::Pasteboard& board, QVChannelBase* channel, bool nameGroup)
{
    QVObjectManipulator* object = channel ? channel->getObjectManipulator() : nullptr;
    if (!object)
        return false;
    // Onto the parameter itself: no drop point, drop kind 1, flag 1.
    QVDropTargetInfo info;
    info.scene = dynamic_cast<QVScene*>(object->getScene());
    QVSceneNode* node = object->getSceneNode();
    info.target = node;
    if (nameGroup && node)
        info.parent = node->getParent();
    info.channel = channel;
    info.setNoDropPoint();
    info.placeAtViewCenter = false;
    info.dragOperation = 1;
    info.dropLocation = 1;
    // A drop the drag manager will not take changes nothing.
    QVDragManager& manager = QVDragManager::dragManager();
    if (!manager.validateDrop(board, &info))
        return false;
    // A preparation that fails changes nothing; the step is opened only
    // for a drop that takes place, so that no empty step is left.
    if (!manager.prepareForDragOperation(board, &info))
        return false;
    // The drop is one undo step named "Undo Load Preset", closed even when the drop throws.
    QVDocument* document = info.scene ? info.scene->getDocument() : nullptr;
    rt::UndoManager* undo = document ? document->getUndoManager() : nullptr;
    const bool opensStep = undo && undo->groupingLevel() == 0;
    if (document)
        document->beginUndoGroup(QVLocalizedString(KWString("Undo Load Preset")));
    bool done = false;
    try {
        done = manager.performDrop(board, &info);
    } catch (...) {
        if (document)
            document->endUndoGroup();
        throw;
    }
    if (document)
        document->endUndoGroup();
    // Each channel's load is a step of its own, not merged with the next.
    if (opensStep)
        undo->closeEventGroup();
    return done;
}

} // namespace

QVLibraryPresetViewCtlr::QVLibraryPresetViewCtlr(QVChannelBase* channel, YNBuildContext* context)
    : QVViewController(channel, context)
{
    setView(std::make_shared<ui::View>(ui::Rect(0, 0, kPresetRowWidth, 22)));
}

QVLibraryPresetViewCtlr::~QVLibraryPresetViewCtlr() = default;

void QVLibraryPresetViewCtlr::didTwiddle(bool) {}

void QVLibraryPresetViewCtlr::loadPreset(QVPasteList& list)
{
    // The preset goes onto the drag pasteboard, from which every channel loads it.
    rt::Pasteboard& board = rt::Pasteboard::drag();
    if (!list.writeToPasteboard(board))
        return;
    // The controller and its channel are told a change is coming.
    aboutToChangeController();
    aboutToChangeChannel();
    postNotification(8);
    // The own channel loads the preset first, then every associated one.
    QVChannelBase* own = QVViewController::associatedChannel();
    loadPasteboard(board, own);
    for (QVChannelBase* other : associatedChannelList())
        loadPasteboard(board, other);
    // The view shows the changed channel at the current time.
    QVViewCtlrDelegate* d = delegate();
    channelChanged(own, d && own ? d->currentTimeForChannel(own) : kCMTimeZero, 0);
}

void QVLibraryPresetViewCtlr::loadPreset(QVPasteList& list, ui::MenuItem*) { loadPreset(list); }

bool QVLibraryPresetViewCtlr::loadPasteboard(rt::Pasteboard& board, QVChannelBase* channel)
{
    return presetLoadIntoChannel(board, channel, false);
}

bool LoadPasteboardIntoChan(rt::Pasteboard& board, QVChannelBase* channel)
{
    return presetLoadIntoChannel(board, channel, true);
}
