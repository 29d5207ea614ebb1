#include <Talvex/UI/QVTimelineViewForAudioEditor.h>

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVTVRootDrag.h>
#include <Talvex/UI/QVTimelineRowForAudioEditor.h>
#include <Talvex/UI/QVTimingCoordinator.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannelFlags.h>
#include <ui/Painter.h>

#include <cmath>

QVTimelineViewForAudioEditor::QVTimelineViewForAudioEditor(const ui::Rect& frame) : QVTimelineView(frame)
{
    _allowBoxSelect = false;
    _allowRangeSelect = false;
}

QVTimelineViewForAudioEditor::~QVTimelineViewForAudioEditor() = default;

QVSceneNode* QVTimelineViewForAudioEditor::audioLayer() const
{
    QVScene* scene = currentScene();
    if (!scene)
        return nullptr;
    for (QVSceneNode* node : scene->getRootNodes())
        if (dynamic_cast<QVAudioLayer*>(node))
            return node;
    return nullptr;
}

namespace {

/// The selected descendants of a node, and the master track among them.
struct EditorTrackChoice {
    int selectedCount = 0;
    QVSceneNode* selected = nullptr;
    QVSceneNode* master = nullptr;
};

void collectEditorTracks(QVSceneNode* node, EditorTrackChoice& choice)
{
    if (!node || !node->hasDescendants())
        return;
    for (auto it = node->begin_descendants(); it != node->end_descendants(); ++it) {
        QVSceneNode* child = *it;
        if (!child)
            continue;
        if (child->isSelected()) {
            ++choice.selectedCount;
            choice.selected = child;
        }
        if (!choice.master && dynamic_cast<QVAudioMasterTrack*>(child))
            choice.master = child;
        collectEditorTracks(child, choice);
    }
}

} // namespace

int QVTimelineViewForAudioEditor::numberOfRows() const
{
    EditorTrackChoice choice;
    collectEditorTracks(audioLayer(), choice);
    return choice.selectedCount == 1 ? 1 : 0;
}

QVTimelineRowRange QVTimelineViewForAudioEditor::rowsInRect(const ui::Rect&) const { return {0, numberOfRows()}; }

QVChannelObjectRoot* QVTimelineViewForAudioEditor::rootAtRow(int) const
{
    QVSceneNode* layer = audioLayer();
    if (!layer)
        return nullptr;
    EditorTrackChoice choice;
    collectEditorTracks(layer, choice);
    if (choice.selectedCount == 1)
        return choice.selected->getRootChannel();
    if (choice.selectedCount == 0 && choice.master)
        return choice.master->getRootChannel();
    return nullptr;
}

CMTime QVTimelineViewForAudioEditor::rootOffset() const
{
    QVChannelObjectRoot* root = rootAtRow(0);
    return root ? root->getTimeOffset() : kCMTimeZero;
}

const KWTimeRange* QVTimelineViewForAudioEditor::getSceneRange() const
{
    if (!_timingCoordinator)
        return nullptr;
    std::optional<KWTimeRange> total = _timingCoordinator->getTotalRange();
    if (!total)
        return nullptr;
    _totalRange = *total;
    return &_totalRange;
}

KWTimeRange QVTimelineViewForAudioEditor::getDisplayRange() const
{
    _displayRange = _timingCoordinator ? _timingCoordinator->getDisplayRange() : KWTimeRange();
    if (rootAtRow(0))
        _displayRange.start = KW_CMTimeSaferAdd(_displayRange.start, rootOffset());
    return _displayRange;
}

CMTime QVTimelineViewForAudioEditor::getCurrentTime() const
{
    _currentTime = _timingCoordinator ? _timingCoordinator->getCurrentTime() : kCMTimeZero;
    if (rootAtRow(0))
        _currentTime = KW_CMTimeSaferAdd(_currentTime, rootOffset());
    return _currentTime;
}

CMTime QVTimelineViewForAudioEditor::getSecondsPerPixel() const
{
    return _timingCoordinator ? _timingCoordinator->getSecondsPerPixel() : kCMTimeZero;
}

double QVTimelineViewForAudioEditor::getPixelsPerSecond() const
{
    return _timingCoordinator ? _timingCoordinator->getPixelsPerSecond() : 0;
}

void QVTimelineViewForAudioEditor::setCurrentTime(const CMTime& time)
{
    if (_timingCoordinator)
        _timingCoordinator->setCurrentTime(time);
}

std::uint32_t QVTimelineViewForAudioEditor::getFrameChangedDone() const
{
    return _timingCoordinator ? _timingCoordinator->getFrameChangedDone() : 0;
}

QVChannelObjectRoot* QVTimelineViewForAudioEditor::rootFilter(QVChannelBase* channel) const
{
    auto* root = dynamic_cast<QVChannelObjectRoot*>(channel);
    return root && dynamic_cast<QVAudioTrack*>(root->getManipulator()) ? root : nullptr;
}

QVChannelFolder* QVTimelineViewForAudioEditor::folderFilter(QVChannelBase* channel) const
{
    auto* root = dynamic_cast<QVChannelObjectRoot*>(channel);
    if (!root || root->testFlag(kQVChannelFlagHidden))
        return nullptr;
    QVObjectManipulator* object = root->getManipulator();
    return dynamic_cast<QVAudioTrack*>(object) || dynamic_cast<QVAudioLayer*>(object) ? root : nullptr;
}

std::shared_ptr<QVTimelineRow> QVTimelineViewForAudioEditor::allocRow(unsigned)
{
    return std::make_shared<QVTimelineRowForAudioEditor>(this);
}

void QVTimelineViewForAudioEditor::dragRoots(ui::Point location, std::uint32_t flags)
{
    // Nothing is dragged without roots to drag.
    if (_draggingRoots.empty())
        return;
    // The row's object keeps its drag record, made on the first move, which holds its time offset.
    const KWTimeRange D = _timingCoordinator ? _timingCoordinator->getDisplayRange() : KWTimeRange();
    const double pps = getPixelsPerSecond();
    QVChannelObjectRoot* root = rootAtRow(0);
    CMTime offset = kCMTimeZero;
    if (root) {
        auto it = _draggingRoots.find(root->getID());
        if (it == _draggingRoots.end())
            it = _draggingRoots
                     .emplace(root->getID(), std::make_shared<QVTVRootDrag>(kCMTimeZero, kCMTimeZero, KWTimeRange(),
                                                                            1.0, kCMTimeZero, CMTimeMake(1, 30)))
                     .first;
        offset = it->second->timeOffset;
    }
    // The pointer's shift: the display start and the object's offset, in whole points.
    const double px =
        std::floor(CMTimeGetSeconds(CMTimeMultiplyByFloat64(KW_CMTimeSaferAdd(D.start, offset), pps)) + 0.5 + 1e-7);
    // The common drag, with the pointer moved by that shift.
    QVTimelineView::dragRoots(ui::Point{location.x + px - bounds().minX(), location.y}, flags);
}

void QVTimelineViewForAudioEditor::drawBackground(ui::Painter& painter, const ui::Rect& rect)
{
    static const ui::Image background = KWImageForResource("M_Timeline_Track-Background");
    painter.drawImage(background, bounds());
    const QVTimelineRowRange rows = rowsInRect(rect);
    if (rows.length <= 1) {
        drawRow(painter, rows.location, rect);
        drawMarkersAndSnaps(painter, rect);
    }
}
