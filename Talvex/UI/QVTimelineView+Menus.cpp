// The timeline's context menus and the actions behind their items: a
// keyframe's value, showing keyframes in the keyframe editor, deleting the
// keyframes under the pointer or every keyframe of the objects, choosing one
// of the objects that overlap, the object markers' items; and the keyframe
// clipboard (delete, copy and paste of selected keyframes).

#include <Talvex/UI/QVTimelineView.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVCurveEditorModule.h>
#include <Talvex/UI/QVCurveEditorValueController.h>
#include <Talvex/UI/QVKeyframeClipboard.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVTimelineMenuBoxes.h>
#include <Talvex/UI/QVTimelineRow.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelCurve.h>
#include <paramlink/QVChannelRef.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVKeyframe.h>

#include <runtime/Pasteboard.h>

#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/Menu.h>
#include <ui/Window.h>

#include <cmath>
#include <algorithm>
#include <map>
#include <set>
#include <typeinfo>
#include <vector>

QVTimelineMenuBox::~QVTimelineMenuBox() = default;

namespace {

/// The factor a channel's values are shown with (1 where it has none).
double timelineDisplayScale(const QVChannel& channel)
{
    const double scale = channel.getDisplayScale();
    return (std::isfinite(scale) && scale != 0) ? scale : 1.0;
}

template <class Box>
Box* boxOf(void* sender)
{
    auto* item = static_cast<ui::MenuItem*>(sender);
    return item ? static_cast<Box*>(static_cast<QVTimelineMenuBox*>(item->representedObject())) : nullptr;
}

} // namespace

// --- Choosing the menu ---------------------------------------------------------------------------

std::shared_ptr<ui::Menu> QVTimelineView::menuForEvent(const ui::Event& e)
{
    _menuBoxes.clear();
    _startingLocation = _currentLocation = convertFromWindow(e.locationInWindow);
    _startingRow = _currentRow = rowAtPoint(_startingLocation);
    if (_startingRow >= 0)
        if (QVTimelineRow* row = getRow(static_cast<unsigned>(_startingRow)))
            if (std::shared_ptr<ui::Menu> menu = row->menuForEvent(e, _startingLocation))
                return menu;
    clearSelection();
    notifyOthersOfSelectionChange();
    return _gutterMenu;
}

void QVTimelineView::keepMenuBox(std::shared_ptr<QVTimelineMenuBox> box)
{
    if (box)
        _menuBoxes.push_back(std::move(box));
}

void QVTimelineView::presentMenu(const std::shared_ptr<ui::Menu>& menu, const ui::Event& e)
{
    if (!menu)
        return;
    // The module's gutter and object menus are made once and enabled from
    // the responder chain each time they open; the keyframe, marker and
    // overlap menus are made for the click with their items' states.
    if (menu.get() == _gutterMenu.get() || menu.get() == _objectMenu.get())
        if (ui::Application* app = ui::Application::shared())
            app->validateMenu(*menu);
    _lastContextMenu = menu;
    if (ui::Window* w = window())
        w->application().backend().popUpContextMenu(menu, *w, e.locationInWindow);
}

void QVTimelineView::rightMouseDown(const ui::Event& e)
{
    if (_moving != 0)
        mouseUp(e);
    presentMenu(menuForEvent(e), e);
}

void QVTimelineView::installMenuCommands()
{
    addCommand("menuKeyframeSelected:", [this](void* sender) { menuKeyframeSelected(static_cast<ui::MenuItem*>(sender)); });
    addCommand("menuKeyframeShow:", [this](void* sender) { menuKeyframeShow(static_cast<ui::MenuItem*>(sender)); });
    addCommand("menuKeyframeDelete:", [this](void* sender) { menuKeyframeDelete(static_cast<ui::MenuItem*>(sender)); });
    addCommand("menuKeyframeDeleteAll:",
               [this](void* sender) { menuKeyframeDeleteAll(static_cast<ui::MenuItem*>(sender)); });
    addCommand("menuObjectSelected:", [this](void* sender) { menuObjectSelected(static_cast<ui::MenuItem*>(sender)); });
    addCommand("menuAddInfoDelete:", [this](void* sender) { menuAddInfoDelete(static_cast<ui::MenuItem*>(sender)); });
    addCommand("menuNextPrevious:", [this](void* sender) { menuNextPrevious(static_cast<ui::MenuItem*>(sender)); });
}

// --- Item actions ------------------------------------------------------------------------------

void QVTimelineView::postKeyframesChanged()
{
    if (_windowDocument)
        _windowDocument->postQVNotification(0x8);
    else if (QVDocument* document = currentQVDocument())
        document->postNotification(0x8);
}

void QVTimelineView::modifyKeyframe(const QVTimelineKeyframesDragWrapper* box)
{
    QVScene* scene = currentScene();
    if (!box || !scene)
        return;
    scene->startCaptureModifiedChannels(QVLocalizedString("Timeline Undo Delete Keyframes"));
    QVChannel* channel = box->getKeyframe().channel;
    if (channel && !dynamic_cast<QVChannelBool*>(channel)) {
        CMTime time = kCMTimeZero;
        double value = 0;
        if (channel->getKeyframe(box->getKeyframe().keyframe, time, value)) {
            const double scale = timelineDisplayScale(*channel);
            double shown = value * scale;
            if (QVCurveEditorValueController::openWithLocation(box->getPosition(), shown) && std::isfinite(shown))
                if (QVCurve* curve = channel->getCurve()) {
                    channel->willBeModified(1);
                    curve->setKeyframeValue(box->getKeyframe().keyframe, shown / scale);
                }
        }
    }
    scene->endCaptureModifiedChannels();
    postKeyframesChanged();
}

void QVTimelineView::menuKeyframeSelected(ui::MenuItem* item)
{
    if (auto* box = boxOf<QVTimelineKeyframesDragWrapper>(item))
        modifyKeyframe(box);
}

void QVTimelineView::menuKeyframeShow(ui::MenuItem* item)
{
    auto* box = boxOf<QVTimelineKeyframesDragMapWrapper>(item);
    QVProjectWindowController* controller = QVProjectWindowController::controllerOfWindow(window());
    QVCurveEditorModule* editor = controller ? controller->mainCurveEditorModule() : nullptr;
    if (!box || !box->getMap() || !editor)
        return;
    for (const auto& [key, time] : *box->getMap())
        editor->showChannelInCurveEditor(key.channel);
    if (!editor->isVisible())
        if (ui::Application* app = ui::Application::shared())
            app->sendAction("toggleCurveEditor:", nullptr, this);
}

void QVTimelineView::menuKeyframeDelete(ui::MenuItem* item)
{
    auto* box = boxOf<QVTimelineKeyframesDragMapWrapper>(item);
    QVScene* scene = currentScene();
    if (!box || !scene)
        return;
    scene->startCaptureModifiedChannels(QVLocalizedString("Timeline Undo Delete Keyframes"));
    deleteKeyframes(box->getMap());
    scene->endCaptureModifiedChannels();
    clearDraggingKeyframes();
    postKeyframesChanged();
}

void QVTimelineView::menuKeyframeDeleteAll(ui::MenuItem* item)
{
    auto* box = boxOf<QVTimelineRootSetWrapper>(item);
    QVScene* scene = currentScene();
    if (!box || !box->getRootSet() || !scene)
        return;
    scene->startCaptureModifiedChannels(QVLocalizedString("Timeline Undo Delete All Keyframes"));
    for (QVChannelObjectRoot* root : *box->getRootSet()) {
        // The animated channels of the object, taken from the last.
        std::vector<QVChannel*> channels;
        getAllChannelsWithKeyframes(&channels, root);
        for (auto it = channels.rbegin(); it != channels.rend(); ++it) {
            (*it)->willBeModified(1);
            // The value kept is the one shown at the playhead, in the
            // channel's own time.
            (*it)->removeAllValues((*it)->globalToLocalTime(getCurrentTime()), true);
        }
    }
    scene->endCaptureModifiedChannels();
    clearDraggingKeyframes();
    postKeyframesChanged();
}

void QVTimelineView::menuObjectSelected(ui::MenuItem* item)
{
    if (auto* box = boxOf<QVTimelineRootWrapper>(item)) {
        selectRoot(box->getRoot(), false);
        notifyOthersOfSelectionChange();
    }
}

void QVTimelineView::menuAddInfoDelete(ui::MenuItem* item)
{
    if (_startingRow < 0 || !_draggingMarkerRoot)
        return;
    KWTimeRange extent = _draggingMarkerRoot->getTimeExtent();
    if (!_draggingMarkerRoot->getTimeMarkers())
        _draggingMarkerRoot->setTimeMarkers(new QVTimeMarkerSet());
    markerMenuAddInfoDelete(item, _draggingMarkerRoot, &extent, _draggingMarkerRoot->getTimeOffset(), _startingLocation);
    reloadData();
}

void QVTimelineView::menuNextPrevious(ui::MenuItem* item)
{
    if (_startingRow < 0 || !_draggingMarkerRoot)
        return;
    markerMenuNextPrevious(item, _draggingMarkerRoot->getTimeMarkers(), _draggingMarkerRoot->getTimeOffset());
}

// --- The keyframe clipboard --------------------------------------------------------------------

void QVTimelineView::deleteKeyframes(const QVTimelineKeyframeTimes* keyframes)
{
    if (!keyframes)
        return;
    for (const auto& [key, time] : *keyframes) {
        CMTime local = kCMTimeZero;
        double value = 0;
        if (!key.channel || !key.channel->getKeyframe(key.keyframe, local, value))
            continue;
        if (QVCurve* curve = key.channel->getCurve()) {
            key.channel->willBeModified(1);
            curve->removeValue(local);
        }
    }
}

namespace {

/// The outline a channel belongs to (one of its points' coordinates,
/// tangents or switches), or null.
QVChannelCurve* outlineOfKeyframeChannel(const QVChannel* channel)
{
    for (QVChannelFolder* up = channel ? channel->getParent() : nullptr; up; up = up->getParent())
        if (auto* curve = dynamic_cast<QVChannelCurve*>(up))
            return curve;
    return nullptr;
}

/// Pairs the channels of two trees of one shape child by child, as a paste
/// onto a folder pairs them.
void pairOutlineChannels(QVChannelFolder* from, QVChannelFolder* to, std::vector<std::pair<QVChannel*, QVChannel*>>* out)
{
    const std::size_t n = std::min(from->getNumberOfChildren(), to->getNumberOfChildren());
    for (std::size_t i = 0; i < n; ++i) {
        QVChannelBase* a = from->getChild(i);
        QVChannelBase* b = to->getChild(i);
        if (!a || !b || typeid(*a) != typeid(*b))
            continue;
        if (auto* ca = dynamic_cast<QVChannel*>(a))
            out->emplace_back(ca, dynamic_cast<QVChannel*>(b));
        else if (auto* fa = dynamic_cast<QVChannelFolder*>(a))
            pairOutlineChannels(fa, dynamic_cast<QVChannelFolder*>(b), out);
    }
}

/// The outline keyed at each of the times: a clone of it in which every
/// channel of every point holds a keyframe at each time, with the
/// keyframe's own value and tangents where the point had one there and the
/// value it takes there otherwise. Pasted, its points pair with the target
/// outline's in order, so a point's keys land on the same point.
QVPasteEntry* makeOutlineKeyframePasteEntry(QVChannelCurve& outline, const std::set<CMTime>& times)
{
    auto* clone = dynamic_cast<QVChannelCurve*>(outline.clone());
    if (!clone)
        return nullptr;
    clone->setName(outline.getFullDisplayName(), false);
    std::vector<std::pair<QVChannel*, QVChannel*>> pairs;
    pairOutlineChannels(&outline, clone, &pairs);
    for (const auto& [source, target] : pairs) {
        if (!target->getCurve() || !source->getCurve())
            continue;
        target->reset();
        for (const CMTime& t : times) {
            if (const std::uint64_t handle = source->getKeyframe(t))
                QVCopyKeyframesToClone(*source, {handle}, *target);
            else
                target->getCurve()->setKeyframe(t, source->getValueAsDouble(t));
        }
    }
    clone->refreshAnimation();
    const QVChannelRef ref(&outline, outline.getChannelRoot());
    auto* entry = new QVPasteEntry(clone, clone, &ref, KWString(), KWString(), kQVPasteEntryOwnsObject);
    entry->setFlags(entry->getFlags() | 0x8);
    return entry;
}

} // namespace

void QVTimelineView::copyKeyframes(const QVTimelineKeyframeTimes* keyframes, QVDocument* /*document*/)
{
    if (!keyframes)
        return;
    // By channel, the handles in the map's order; the keys of an outline's
    // points by outline, as the times they are at (the points' channels
    // share their identifiers, so only the outline names them apart).
    std::map<QVChannel*, std::vector<std::uint64_t>> byChannel;
    std::map<QVChannelCurve*, std::set<CMTime>> byOutline;
    for (const auto& [key, time] : *keyframes) {
        if (!key.channel)
            continue;
        if (QVChannelCurve* outline = outlineOfKeyframeChannel(key.channel)) {
            QVKeyframe frame;
            if (key.channel->getCurve() && key.channel->getCurve()->getKeyframe(key.keyframe, frame) && frame.enabled)
                byOutline[outline].insert(frame.time);
            continue;
        }
        byChannel[key.channel].push_back(key.keyframe);
    }
    QVPasteList list;
    for (auto& [channel, handles] : byChannel)
        list.append(QVMakeKeyframePasteEntry(*channel, handles));
    for (auto& [outline, times] : byOutline)
        if (!times.empty())
            if (QVPasteEntry* entry = makeOutlineKeyframePasteEntry(*outline, times))
                list.append(entry);
    list.writeToPasteboard(rt::Pasteboard::general());
}

void QVTimelineView::pasteKeyframes(void* /*unused*/, QVDocument* document)
{
    QVScene* scene = document ? document->getScene() : nullptr;
    rt::Pasteboard& board = rt::Pasteboard::general();
    if (!scene || !scene->isAnyObjectSelected())
        return;
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(board);
    if (!list)
        return;
    QVDragManager& manager = QVDragManager::dragManager();
    std::vector<QVElement*> elements;
    for (auto it = scene->begin_all_sel(); it != scene->end_all_sel(); ++it)
        if (auto* element = dynamic_cast<QVElement*>(*it))
            elements.push_back(element);
    for (QVElement* element : elements) {
        for (const std::unique_ptr<QVPasteEntry>& entry : list->getEntries()) {
            if (!entry || !entry->hasChannelRef())
                continue;
            QVPasteList one;
            one.append(new QVPasteEntry(*entry));
            one.writeToPasteboard(board);
            QVChannelBase* channel = entry->getChannelRef().getChannel(element->getRootChannel());
            if (!channel)
                continue;
            QVDropTargetInfo info;
            info.scene = scene;
            info.target = channel->getObjectManipulator();
            info.channel = channel;
            // A copy, which the target takes keyframe by keyframe.
            info.dragOperation = kQVDragOpCopy;
            info.dropLocation = kQVDragOpCopy;
            if (manager.validateDrop(board, &info) != 0 && manager.prepareForDragOperation(board, &info))
                manager.performDrop(board, &info);
        }
    }
    list->writeToPasteboard(board);
    document->postNotification(0x8);
}
