/*
 * Brings a sequence behaviour's material folders into line with its text layer's, and strips,
 * swaps or adds materials across a layer's behaviours and styles. The alignment is one chain: two
 * matching passes fill an exact map, a partial map and a set of claimed text folders, and the
 * later steps read these to relabel, rebuild, delete or copy folders. A behaviour folder with a
 * null entry in both maps is deleted, and a text folder missing from the set is copied in, so the
 * steps depend on their order. Layers are paired by the class of their factories, not by ID or
 * name.
 */
#include <Letterloom/TXSequenceBehaviorMaterials.h>

#include <Letterloom/TXSequenceBehavior.h>
#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVMaterialFactory.h>
#include <Talvex/CompositorObject/QVLayeredMaterialSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>

#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVFactory.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace {

constexpr std::uint64_t kHidden = 0x2;
constexpr std::uint64_t kAlwaysSaved = 0x100000000ull;

// A null pointer reads as not hidden, so one null layer is enough to stop
// AuditMaterialSequenceFolderHiddenState from hiding its folder.
bool hidden(const QVChannelBase* c) { return c && c->testFlag(kHidden); }

// y is of x's kind: y's factory is of the class of x's factory.
bool ofKind(const QVChannelBase* y, const QVChannelBase* x)
{
    const QVFactory* fy = y ? y->getFactory() : nullptr;
    const QVFactory* fx = x ? x->getFactory() : nullptr;
    if (!fy || !fx)
        return false;
    // The test has a direction, so swapping the arguments can change the answer. DoMaterialsMatch
    // asks it of the first folder's layer, while NumMaterialLayersMatching asks it of the second
    // folder's.
    return fy->isKindOfClass(fx->getClassID());
}

// Leaves out the fixed folders at the head of the list. An entry that is not a folder stays in the
// result as null, so callers must test each pointer.
std::vector<QVChannelFolder*> materialFolders(const TXSequenceChannels& set)
{
    std::vector<QVChannelFolder*> out;
    const auto& list = set.getChannels();
    for (std::size_t i = TXSequenceChannels::kFixedFolderCount; i < list.size(); ++i)
        out.push_back(dynamic_cast<QVChannelFolder*>(list[i]));
    return out;
}

// A missing key is inserted with a null value, so "never looked up" and "looked up but unmatched"
// read the same. This is why even callers that just read need a map they can modify.
QVChannelFolder*& lookUp(TXMaterialFolderMap& map, QVChannelFolder* key) { return map[key]; }

// Asks the source's own factory first and falls back to clone() when there is no factory or its
// result is not a channel. A null source gives null, so callers test the result before using it.
QVChannelBase* factoryCopy(const QVChannelBase* source)
{
    QVFactory* factory = source ? source->getFactory() : nullptr;
    QVFactoryBase* made =
        factory ? factory->createCopy(const_cast<QVFactoryBase*>(static_cast<const QVFactoryBase*>(source)), 0)
                : nullptr;
    auto* copy = dynamic_cast<QVChannelBase*>(made);
    if (!copy && source)
        copy = source->clone();
    return copy;
}

} // namespace

// Order matters: a fill above a stroke does not match a stroke above a fill, and such a pair is
// left to the partial pass. Two folders without layers do match.
bool DoMaterialsMatch(const QVChannelFolder* a, const QVChannelFolder* b)
{
    if (!a || !b)
        return false;
    if (a->getNumberOfChildren() != b->getNumberOfChildren())
        return false;
    for (std::size_t i = 0; i < a->getNumberOfChildren(); ++i)
        if (!ofKind(a->getChild(i), b->getChild(i)))
            return false;
    return true;
}

std::uint32_t NumMaterialLayersMatching(const QVChannelFolder* a, const QVChannelFolder* b)
{
    if (!a || !b)
        return 0;
    std::set<const QVChannelBase*> used;
    std::uint32_t count = 0;
    for (const QVChannelBase* x : a->getChildren())
        for (const QVChannelBase* y : b->getChildren())
            if (!used.count(y) && !hidden(x) && ofKind(y, x)) {
                used.insert(y);
                ++count;
            }
    return count;
}

QVChannelFolder* FindBestMaterialMatch(const QVChannelFolder* behaviorFolder, const TXSequenceChannels& textChannels,
                                       const TXMaterialFolderSet& taken)
{
    QVChannelFolder* best = nullptr;
    std::uint32_t bestCount = 0;
    for (QVChannelFolder* t : materialFolders(textChannels)) {
        if (!t || taken.count(t))
            continue;
        const std::uint32_t count = NumMaterialLayersMatching(behaviorFolder, t);
        // The strict comparison lets the earliest folder win a tie, and a folder sharing no layer
        // kind is never chosen because the count starts at 0.
        if (count > bestCount) {
            best = t;
            bestCount = count;
        }
    }
    return bestCount == 0 ? nullptr : best;
}

// Runs once per pass over the same maps and set. The exact pass must finish for all folders first;
// otherwise a partial match could claim a text folder that a later behaviour folder matches
// exactly.
void MatchBehaviorMaterialSequenceChannelsToText(TXSequenceChannels& behaviorChannels,
                                                 const TXSequenceChannels& textChannels, TXMaterialFolderMap& exact,
                                                 TXMaterialFolderMap& partial, TXMaterialFolderSet& taken,
                                                 bool exactPass)
{
    for (QVChannelFolder* b : materialFolders(behaviorChannels)) {
        if (!b)
            continue;
        // These references point into the maps, so assigning to e or p below records the match. An
        // entry left by the first pass makes the second skip that folder.
        QVChannelFolder*& e = lookUp(exact, b);
        QVChannelFolder*& p = lookUp(partial, b);
        if (e || p)
            continue;
        if (exactPass) {
            for (QVChannelFolder* t : materialFolders(textChannels))
                if (t && !taken.count(t) && DoMaterialsMatch(b, t)) {
                    // Claiming the folder at once keeps the pairing one to one, even when two
                    // behaviour folders would match it.
                    taken.insert(t);
                    e = t;
                    break;
                }
        } else if (QVChannelFolder* t = FindBestMaterialMatch(b, textChannels, taken)) {
            taken.insert(t);
            p = t;
        }
    }
}

// Gives each matched folder the ID and name of its text folder. After an exact match the layers
// are relabelled by position; after a partial one they are paired by kind, then removed or added
// to follow the text folder.
void RemapMatchedMaterials(TXSequenceChannels& behaviorChannels, const TXSequenceChannels*, TXMaterialFolderMap& map,
                           bool exact)
{
    for (QVChannelFolder* b : materialFolders(behaviorChannels)) {
        if (!b)
            continue;
        QVChannelFolder* t = lookUp(map, b);
        if (!t)
            continue;
        b->setID(t->getID());
        b->setName(t->getName(), false);
        if (exact) {
            for (std::size_t i = 0; i < b->getNumberOfChildren(); ++i) {
                // Maps filled by the exact pass have equal layer counts, so this guards against
                // maps built another way. When it throws, the folder and the layers before this
                // one have already been relabelled.
                if (i >= t->getNumberOfChildren())
                    throw std::out_of_range("the text material has fewer layers than the behaviour's");
                b->getChild(i)->setID(t->getChild(i)->getID());
                b->getChild(i)->setName(t->getChild(i)->getName(), false);
            }
            continue;
        }
        std::set<const QVChannelBase*> used;
        std::vector<QVChannelBase*> leftovers;
        for (QVChannelBase* x : std::vector<QVChannelBase*>(b->getChildren())) {
            if (hidden(x)) {
                leftovers.push_back(x);
                continue;
            }
            QVChannelBase* hit = nullptr;
            // Unlike the count used for choosing the folder, this pairs one layer with one: a
            // behaviour layer takes the first free text layer of its kind.
            for (QVChannelBase* y : t->getChildren())
                if (!used.count(y) && ofKind(y, x)) {
                    hit = y;
                    break;
                }
            if (!hit) {
                leftovers.push_back(x);
                continue;
            }
            used.insert(hit);
            x->setID(hit->getID());
            x->setName(hit->getName(), false);
        }
        // Hidden and unpaired layers go before anything is inserted, because the positions used
        // below count the kept layers only.
        for (QVChannelBase* x : leftovers)
            b->deleteDescendant(x);
        // Going upwards lets each copy land behind the layers already in place. With text layers
        // A, B, C and kept layers for A and C, position 1 puts the copy of B after child 0, giving
        // A, B, C. If the folder is still too short for the position, the copy goes to the end.
        for (std::size_t p = 0; p < t->getNumberOfChildren(); ++p) {
            QVChannelBase* y = t->getChild(p);
            if (used.count(y))
                continue;
            QVChannelBase* copy = factoryCopy(y);
            if (!copy)
                continue;
            copy->setID(y->getID());
            copy->setName(y->getName(), false);
            if (p == 0 && b->getNumberOfChildren() > 0)
                b->insertDescendantBefore(copy, b->getChild(0));
            else if (p > 0 && b->getNumberOfChildren() >= p)
                b->insertDescendantAfter(copy, b->getChild(p - 1));
            else
                b->push_back(copy);
        }
    }
}

// Must run before AddUnmappedTextMaterials: the folders copied in there have no map entries and
// would be deleted here.
void DeleteUnmappedBehaviorMaterials(TXSequenceChannels& behaviorChannels, TXMaterialFolderMap& exact,
                                     TXMaterialFolderMap& partial, TXSequenceBehavior& behavior)
{
    std::vector<QVChannelFolder*> doomed;
    for (QVChannelFolder* b : materialFolders(behaviorChannels))
        if (b && !lookUp(exact, b) && !lookUp(partial, b))
            doomed.push_back(b);
    for (QVChannelFolder* b : doomed) {
        const auto& list = behaviorChannels.getChannels();
        // The index is searched afresh for each folder, since every removal can shift the ones
        // behind it. removeMaterialChannelsAtIndex counts from the first material folder, hence
        // the subtraction.
        for (std::size_t i = TXSequenceChannels::kFixedFolderCount; i < list.size(); ++i)
            if (list[i] == b) {
                behaviorChannels.removeMaterialChannelsAtIndex(i - TXSequenceChannels::kFixedFolderCount);
                break;
            }
        (void)behavior;
    }
}

void AddUnmappedTextMaterials(TXSequenceChannels& behaviorChannels, const TXSequenceChannels& textChannels,
                              const TXMaterialFolderSet& taken, TXSequenceBehavior& behavior)
{
    std::vector<std::pair<QVChannelFolder*, std::size_t>> missing;
    const auto& list = textChannels.getChannels();
    for (std::size_t i = TXSequenceChannels::kFixedFolderCount; i < list.size(); ++i)
        if (auto* f = dynamic_cast<QVChannelFolder*>(list[i]); f && !taken.count(f))
            missing.emplace_back(f, i);
    for (const auto& [f, position] : missing) {
        auto* copy = dynamic_cast<QVChannelFolder*>(factoryCopy(f));
        if (!copy)
            continue;
        // The folder alone, then a copy of each layer in order.
        copy->deleteAllDescendants();
        copy->setID(f->getID());
        copy->enable(f->isEnabled(true, true), false);
        copy->setFlag(kAlwaysSaved, true);
        for (const QVChannelBase* layer : f->getChildren())
            if (QVChannelBase* c = factoryCopy(layer))
                copy->push_back(c);
        // The position is the text folder's index in the full list, fixed folders included, unlike
        // the index used for removal. Working in ascending order puts earlier folders in place
        // first.
        behaviorChannels.pushChannelIntoChannelListAtPosition(copy, position);
        // The copy must be reachable both from the channel list and from the root channel.
        behavior.getRootChannel()->push_back(copy);
    }
}

// Works one way only: a folder that is already hidden stays hidden even if it has visible layers.
void AuditMaterialSequenceFolderHiddenState(QVChannelFolder* folder)
{
    if (!folder || hidden(folder))
        return;
    bool allHidden = true;
    for (const QVChannelBase* layer : folder->getChildren())
        allHidden = allHidden && hidden(layer);
    if (allHidden)
        folder->setFlag(kHidden, true);
}

void RemapBehaviorChannelsToTextChannels(TXSequenceBehavior& behavior, TXTextLayout& layer)
{
    TXSequenceChannels& mine = behavior.getSequenceChannels();
    const TXSequenceChannels& theirs = layer.getSequenceChannels();
    TXMaterialFolderMap exact, partial;
    TXMaterialFolderSet taken;
    MatchBehaviorMaterialSequenceChannelsToText(mine, theirs, exact, partial, taken, true);
    MatchBehaviorMaterialSequenceChannelsToText(mine, theirs, exact, partial, taken, false);
    RemapMatchedMaterials(mine, nullptr, exact, true);
    RemapMatchedMaterials(mine, nullptr, partial, false);
    DeleteUnmappedBehaviorMaterials(mine, exact, partial, behavior);
    AddUnmappedTextMaterials(mine, theirs, taken, behavior);
    // Comes last because deleting and copying layers can change whether a folder has anything left
    // to show.
    for (QVChannelFolder* folder : materialFolders(mine))
        AuditMaterialSequenceFolderHiddenState(folder);
}

// Compares by position, not by ID or kind, and extra folders or layers on the text side pass.
void AuditBehaviorMaterials(const TXSequenceBehavior& behavior, const TXTextLayout& layer)
{
    const auto& mine = behavior.getSequenceChannels().getChannels();
    const auto& theirs = layer.getSequenceChannels().getChannels();
    for (std::size_t i = TXSequenceChannels::kFixedFolderCount; i < mine.size(); ++i) {
        if (i >= theirs.size())
            throw std::out_of_range("the text has no material folder at this position");
        const auto* a = dynamic_cast<const QVChannelFolder*>(mine[i]);
        const auto* b = dynamic_cast<const QVChannelFolder*>(theirs[i]);
        if (a && (!b || b->getNumberOfChildren() < a->getNumberOfChildren()))
            throw std::out_of_range("the text material has fewer layers than the behaviour's");
    }
}

namespace {

std::vector<TXSequenceBehavior*> sequenceBehaviorsOfLayer(TXTextLayout& layer)
{
    std::vector<TXSequenceBehavior*> found;
    for (QVBehavior* behavior : layer.getBehaviors())
        if (auto* sequence = dynamic_cast<TXSequenceBehavior*>(behavior))
            found.push_back(sequence);
    return found;
}

} // namespace

void RemoveAllMaterialsFromSequenceBehaviors(TXTextLayout& layer)
{
    // The count is read once and serves only to repeat the call; the index stays 0 throughout.
    for (TXSequenceBehavior* sequence : sequenceBehaviorsOfLayer(layer))
        for (std::size_t n = sequence->getSequenceChannels().getNumberOfMaterialFolders(); n > 0; --n)
            sequence->removeMaterial(0);
}

void RemoveAllMaterialSequenceFoldersFromRootChannel(QVChannelFolder* folder)
{
    if (!folder)
        return;
    // Collected first, because removing children while walking the folder's child list would
    // disturb the loop.
    std::vector<QVLayeredMaterialSequenceFolder*> going;
    for (QVChannelBase* child : folder->getChildren())
        if (auto* sequence = dynamic_cast<QVLayeredMaterialSequenceFolder*>(child))
            going.push_back(sequence);
    for (QVLayeredMaterialSequenceFolder* sequence : going) {
        // Detached before deletion, so the parent does not keep a pointer to a deleted child.
        folder->removeDescendant(sequence);
        sequence->deleteLayerSequenceFolders();
        delete sequence;
    }
}

void RemoveAllMaterialsFromSequenceBehaviorRootChannels(TXTextLayout& layer)
{
    // Must come first: it goes through the behaviours, so their channel sets let go of the
    // folders. The sweep below works on the root channel alone.
    RemoveAllMaterialsFromSequenceBehaviors(layer);
    for (TXSequenceBehavior* sequence : sequenceBehaviorsOfLayer(layer))
        RemoveAllMaterialSequenceFoldersFromRootChannel(sequence->getRootChannel());
}

void ReplaceAllMaterialsInStyles(TXTextLayout& layer, const std::vector<QVMaterialBase*>& materials)
{
    const std::vector<std::shared_ptr<TXTextStyle>> styles = layer.getStyleList();
    std::vector<std::vector<QVMaterialBase*>> copies(styles.size());
    for (std::size_t i = 0; i < styles.size(); ++i) {
        if (!styles[i])
            continue;
        for (QVMaterialBase* material : materials) {
            // A null material, or one whose factory is not a QVMaterialFactory, is skipped, so a
            // style can end up with fewer materials than were given, or none.
            auto* factory = material ? dynamic_cast<QVMaterialFactory*>(material->getFactory()) : nullptr;
            if (QVMaterialBase* copy = factory ? factory->createMaterialCopy(material, 2) : nullptr)
                copies[i].push_back(copy);
        }
    }
    for (std::size_t i = 0; i < styles.size(); ++i) {
        TXTextStyle* style = styles[i].get();
        if (!style)
            continue;
        while (style->getNumberOfMaterials() > 0) {
            // The material is looked up at the front of the list, so it must be unregistered
            // before index 0 is removed.
            style->unregisterMaterial(style->getMaterials().front());
            style->removeMaterialAtIndex(0);
        }
        for (QVMaterialBase* copy : copies[i]) {
            style->addMaterial(copy);
            style->registerMaterial(copy);
        }
    }
}

void AddAllMaterialsToSequenceBehaviors(TXTextLayout& layer, const std::shared_ptr<TXTextStyle>& style)
{
    if (!style)
        return;
    for (TXSequenceBehavior* sequence : sequenceBehaviorsOfLayer(layer))
        for (QVMaterialBase* material : style->getMaterials())
            sequence->addMaterial(material, sequence->getSequenceChannels().getNumberOfMaterialFolders());
}
