/*
 * Chooses which channel roots a retiming edit touches and records their timing before the edit.
 * Each GetRootSetFor function picks two predicates and hands them through collectFor to
 * CollectRoots, which gathers a root and its linked partners, takes a snapshot of each and then
 * walks the folders below it for dependents. One predicate decides which partners join, the other
 * which dependents follow. The snapshots date from the moment of collection, so a set has to be
 * gathered before the edit it describes.
 */
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/Retiming/QVRetimingUtilPrivate.h>

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryBase.h>

namespace {

// The factory class of text styles, whose roots are dependents whatever
// their flags.
const KWUUID kTextStyleClass{0x044BEBA5u, 0xAD3211D7u, 0xAC9B0003u, 0x93833F6Au};

bool isTextStyle(QVChannelObjectRoot* root)
{
    QVObjectManipulator* object = root->getManipulator();
    QVFactoryBase* base = object ? object->getFactoryBase() : nullptr;
    QVFactory* factory = base ? base->getFactory() : nullptr;
    // A missing manipulator, factory base or factory gives false, so EditableRoot then judges such
    // a root by its flags.
    return factory && factory->isKindOfClass(kTextStyleClass);
}

void collectFor(const std::vector<QVChannelObjectRoot*>& roots, QVRetimingUtil::TimeExtentPred linkPred,
                QVRetimingUtil::TimeExtentPred dependentPred, QVRetimingUtil::RootSet& set)
{
    set.clear();
    for (QVChannelObjectRoot* root : roots)
        if (root)
            QVRetimingUtil::CollectRoots(root, linkPred, dependentPred, set);
}

} // namespace

bool QVRetimingUtil::TruePred(const KWTimeRange&, const KWTimeRange&)
{
    return true;
}

bool QVRetimingUtil::SameStartPred(const KWTimeRange& source, const KWTimeRange& candidate)
{
    return CMTimeCompare(source.start, candidate.start) == 0;
}

bool QVRetimingUtil::SameEndPred(const KWTimeRange& source, const KWTimeRange& candidate)
{
    return CMTimeCompare(qvretiming::extentEnd(source), qvretiming::extentEnd(candidate)) == 0;
}

bool QVRetimingUtil::SameTimeExtentPred(const KWTimeRange& source, const KWTimeRange& candidate)
{
    return CMTimeCompare(source.start, candidate.start) == 0 &&
           CMTimeCompare(source.duration, candidate.duration) == 0;
}

bool QVRetimingUtil::EditableRoot(QVChannelObjectRoot* root)
{
    // The lock test comes before the text style test, so a locked text style is not editable
    // either.
    if (!root || root->isLocked(true))
        return false;
    if (isTextStyle(root))
        return true;
    // Hidden roots, sub-channels and roots marked never to be dragged (0x20,
    // which only the classes that want it set) do not follow their parent.
    return !root->testFlag(kQVChannelFlagHidden) && !root->testFlag(kQVChannelFlagSubChannel) &&
           !root->testFlag(kQVChannelFlagObjectRootMarker);
}

void QVRetimingUtil::CollectLinkedRoots(QVChannelFolder* folder, TimeExtentPred pred,
                                        std::vector<QVChannelObjectRoot*>& roots)
{
    auto* root = dynamic_cast<QVChannelObjectRoot*>(folder);
    if (!root)
        return;
    roots.push_back(root);
    // The root itself is already in the list here, so an unlinked root still gets an entry, alone.
    if (!root->testFoldFlag(kQVFoldFlagLinkOn))
        return;
    auto* node = dynamic_cast<QVSceneNode*>(root->getManipulator());
    QVScene* scene = node ? node->getScene() : nullptr;
    if (!scene)
        return;
    const KWTimeRange source = root->getTimeExtent();
    // Only direct partners are visited; the partners' own links are not followed. Both sides need
    // their link flag on, and a locked partner is left out.
    for (std::uint32_t id : node->getLinkedIDs()) {
        QVSceneNode* partner = scene->getNode(id);
        auto* partnerRoot = partner ? dynamic_cast<QVChannelObjectRoot*>(partner->getRootChannel()) : nullptr;
        if (!partnerRoot || !partnerRoot->testFoldFlag(kQVFoldFlagLinkOn) || partner->isLocked(true))
            continue;
        if (pred(source, partnerRoot->getTimeExtent()))
            roots.push_back(partnerRoot);
    }
}

void QVRetimingUtil::CollectDependentRootsOf(QVChannelObjectRoot* source, QVChannelFolder* folder,
                                             TimeExtentPred pred, std::vector<QVChannelObjectRoot*>& dependents)
{
    if (!source || !folder)
        return;
    const KWTimeRange extent = source->getTimeExtent();
    for (QVChannelBase* child : folder->getChildren()) {
        auto* childFolder = dynamic_cast<QVChannelFolder*>(child);
        if (!childFolder)
            continue;
        auto* childRoot = dynamic_cast<QVChannelObjectRoot*>(childFolder);
        if (childRoot && EditableRoot(childRoot) && pred(extent, childRoot->getTimeExtent()))
            dependents.push_back(childRoot);
        // The walk goes on below a child that was rejected, so a matching root deeper down is
        // still found. Extents are compared with the source's at each depth, not with the
        // parent's.
        CollectDependentRootsOf(source, childFolder, pred, dependents);
    }
}

void QVRetimingUtil::CollectRoots(QVChannelFolder* folder, TimeExtentPred linkPred, TimeExtentPred dependentPred,
                                  RootSet& set)
{
    std::vector<QVChannelObjectRoot*> linked;
    CollectLinkedRoots(folder, linkPred, linked);
    for (QVChannelObjectRoot* root : linked) {
        // A root reached from two selected objects has a single entry: its timing is written again
        // and its dependents are appended again. The setters' done set lets such repeats through
        // only once.
        RootInfo& info = set[root];
        info.timeOffset = root->getTimeOffset();
        info.timeExtent = root->getTimeExtent();
        info.timeScale = qvretiming::retimesBySpeed(root) ? GetTimeScale(root) : 1.0;
        info.loopOffset = SafeGetLoopOffset(root);
        CollectDependentRootsOf(root, root, dependentPred, info.dependentRoots);
    }
}

void QVRetimingUtil::GetRootSetForSetOffset(const std::vector<QVChannelObjectRoot*>& roots, RootSet& set,
                                            bool allLinked)
{
    // With allLinked, partners join whatever their start, but dependents must still begin where
    // their root does.
    collectFor(roots, allLinked ? &TruePred : &SameStartPred, &SameStartPred, set);
}

void QVRetimingUtil::GetRootSetForSetEnd(const std::vector<QVChannelObjectRoot*>& roots, RootSet& set,
                                         bool allLinked)
{
    collectFor(roots, allLinked ? &TruePred : &SameEndPred, &SameEndPred, set);
}

void QVRetimingUtil::GetRootSetForSetDuration(const std::vector<QVChannelObjectRoot*>& roots, RootSet& set,
                                              bool allLinked)
{
    // The start stays fixed, so a new duration is a new end and the same roots follow.
    GetRootSetForSetEnd(roots, set, allLinked);
}

void QVRetimingUtil::GetRootSetForSetTimeScale(const std::vector<QVChannelObjectRoot*>& roots, RootSet& set)
{
    // A speed change takes in linked partners whatever their extents, while a dependent follows
    // only when both its start and its duration match its root's.
    collectFor(roots, &TruePred, &SameTimeExtentPred, set);
}

void QVRetimingUtil::GetRootSetForSetLoopDuration(const std::vector<QVChannelObjectRoot*>& roots, RootSet& set)
{
    collectFor(roots, &SameEndPred, &SameEndPred, set);
}
