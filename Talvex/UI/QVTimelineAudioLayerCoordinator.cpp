/*
 * Supplies the rows of the audio timeline's outline view and keeps their selection in step with
 * the objects. Counting and fetching children both run a QVLayerAudioIterator built from the same
 * switch and search string; if the two were set up differently, a counted index could fetch the
 * wrong row or none. The filters decide which channels qualify, and drop records come from the
 * base class with their media kinds narrowed.
 */
#include <Talvex/UI/QVTimelineAudioLayerCoordinator.h>

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVLayerAudioIterator.h>
#include <Talvex/UI/QVLayerListOutlineView.h>
#include <Talvex/UI/QVTimelineAudioNodeWrapper.h>

#include <paramlink/QVChannelFlags.h>
#include <runtime/Log.h>

QVTimelineAudioLayerCoordinator::~QVTimelineAudioLayerCoordinator() = default;

namespace {

/// Whether the scene has its master track: at the top level, or (where
/// this project model keeps it) among the audio layer's children.
bool sceneHasTopMasterTrack(QVScene* scene)
{
    for (QVSceneNode* node : scene->getRootNodes()) {
        if (dynamic_cast<QVAudioMasterTrack*>(node))
            return true;
        if (dynamic_cast<QVAudioLayer*>(node) && node->hasDescendants())
            for (auto it = node->begin_descendants(); it != node->end_descendants(); ++it)
                if (dynamic_cast<QVAudioMasterTrack*>(*it))
                    return true;
    }
    return false;
}

} // namespace

long QVTimelineAudioLayerCoordinator::numberOfChildrenOfItem(WGOutlineView&, WGOutlineItem* item)
{
    if (item) {
        auto* row = dynamic_cast<QVTimelineAudioNodeWrapper*>(item);
        return row ? row->numberOfAudioChildren() : 0;
    }
    QVDocument* document = qv_currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    // Without a master track the top level counts zero rows, even if the iterator would find some.
    if (!scene || !sceneHasTopMasterTrack(scene))
        return 0;
    return QVLayerAudioIterator::count(QVLayerAudioIterator(scene, showBehaviors(), searchString()));
}

WGOutlineItem* QVTimelineAudioLayerCoordinator::child(WGOutlineView&, long index, WGOutlineItem* item)
{
    QVDocument* document = qv_currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene) {
        rt::Log::error("Talvex/UI/QVTimelineLayerCoordinator: current QVDocument is null");
        return nullptr;
    }
    auto* row = dynamic_cast<QVLayerNodeWrapper*>(item);
    QVLayerAudioIterator it = row ? QVLayerAudioIterator(row->sceneNode(), showBehaviors(), searchString())
                                  : QVLayerAudioIterator(scene, showBehaviors(), searchString());
    // Each fetch walks from the start, so index 3 takes three steps; an index at or past the end
    // gives null.
    for (long i = 0; i < index && !it.atEnd(); ++i)
        ++it;
    return it.atEnd() ? nullptr : wrapObject(*it);
}

bool QVTimelineAudioLayerCoordinator::isItemExpandable(WGOutlineView&, WGOutlineItem* item)
{
    // The null item stands for the outline's root, which stays expandable even while it has no
    // rows.
    if (!item)
        return true;
    auto* row = dynamic_cast<QVTimelineAudioNodeWrapper*>(item);
    return row && row->hasAudioChildren();
}

void QVTimelineAudioLayerCoordinator::updateSelection()
{
    if (!_outlineView)
        return;
    // The flag is down while this method rewrites the selection. The null check comes before it,
    // so the early return cannot leave it down.
    _listenToNotification = false;
    _outlineView->deselectAll();
    for (long r = 0; r < _outlineView->numberOfRows(); ++r)
        if (auto* row = dynamic_cast<QVLayerNodeWrapper*>(_outlineView->itemAtRow(r)); row && row->isSelected())
            _outlineView->selectRowIndexes({r}, true);
    _listenToNotification = true;
    updateMinusButton();
}

QVChannelObjectRoot* QVTimelineAudioLayerCoordinator::rootFilter(QVChannelBase* channel) const
{
    // A null channel or one of another type fails this cast, and a root without a manipulator
    // fails the track cast below; both end in null.
    auto* root = dynamic_cast<QVChannelObjectRoot*>(channel);
    if (!root || root->testFlag(kQVChannelFlagHidden) || !dynamic_cast<QVAudioTrack*>(root->getManipulator()))
        return nullptr;
    return root;
}

QVChannelFolder* QVTimelineAudioLayerCoordinator::folderFilter(QVChannelBase* channel) const
{
    auto* root = dynamic_cast<QVChannelObjectRoot*>(channel);
    if (!root || root->testFlag(kQVChannelFlagHidden))
        return nullptr;
    QVObjectManipulator* object = root->getManipulator();
    if (!dynamic_cast<QVAudioTrack*>(object) && !dynamic_cast<QVAudioLayer*>(object))
        return nullptr;
    return root;
}

std::unique_ptr<QVLayerNodeWrapper> QVTimelineAudioLayerCoordinator::newNodeWrapper(QVChannelObjectRootBase* root)
{
    // The child counts, the expansion test and resizesAsGroup cast rows to this type; another
    // wrapper would pass there for a row without children.
    return std::make_unique<QVTimelineAudioNodeWrapper>(root, this);
}

void QVTimelineAudioLayerCoordinator::createDropInfo(QVDropTargetInfo& info, std::uint32_t dragOperation,
                                                     QVObjectManipulator* target, QVSceneNode* afterNode,
                                                     std::uint32_t kind, WGTableColumn* column)
{
    QVTimelineLayerCoordinator::createDropInfo(info, dragOperation, target, afterNode, kind, column);
    // Replaces the low four bits and keeps the higher ones as the base call left them: 0x35
    // becomes 0x30 combined with kQVDropAudioOnly. The base call has to come first, since this
    // reworks the record it made.
    info.targetKinds = (info.targetKinds & ~0xFu) | kQVDropAudioOnly;
}

bool QVTimelineAudioLayerCoordinator::resizesAsGroup(WGOutlineItem* item) const
{
    auto* row = dynamic_cast<QVTimelineAudioNodeWrapper*>(item);
    // A row with one child resizes alone, one with two as a group.
    return row && row->numberOfAudioChildren() > 1;
}
