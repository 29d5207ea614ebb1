// The undo records of text layers: the text state of a layer, a change of
// its materials, and one kerning change. Also the text layer's addToUndo.

#include <Letterloom/TXKerningUndo.h>
#include <Letterloom/TXTextLayoutUndo.h>

#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXSequenceBehavior.h>
#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/Application/QVMaterialFactory.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVTextSearchLayers.h>
#include <Talvex/RenderEngine/QVRenderManager.h>

#include <cmtime/CMTime.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <runtime/NotificationCenter.h>

#include <algorithm>
#include <mutex>
#include <tuple>

const char* const kNtfyTextUndo = "TXUndo::Undo";

struct TXTextLayoutUndo::State {
    /// A detached copy of the layer: string, paragraphs, selection.
    std::unique_ptr<TXTextLayout> copy;
    std::vector<std::shared_ptr<TXTextStyle>> styles;
    /// What each of those styles held: a style dropped on the layer is
    /// copied into its styles in place, which the pointers alone would not
    /// bring back.
    std::vector<std::unique_ptr<TXTextStyle>> contents;
    std::vector<std::tuple<std::shared_ptr<TXTextStyle>, std::uint32_t, std::uint32_t>> runs;
    std::map<std::int64_t, double> kernings;
};

namespace {

TXTextLayout* txFindLayer(QVScene* scene, std::uint32_t id)
{
    return scene ? dynamic_cast<TXTextLayout*>(scene->getObject(id)) : nullptr;
}

} // namespace

TXTextLayoutUndo::TXTextLayoutUndo(TXTextLayout* layer, int kind, const KWString& name, bool styleContents)
    : QVSceneNodeUndo(layer, kind, name, false)
{
    if (!layer || kind != kQVUndoState)
        return;
    if (!scene)
        _sceneless = layer;
    _state = capture(*layer, styleContents);
}

TXTextLayoutUndo::~TXTextLayoutUndo() = default;

std::unique_ptr<TXTextLayoutUndo::State> TXTextLayoutUndo::capture(TXTextLayout& layer, bool styleContents)
{
    std::lock_guard<QVLockingGroupMutex> lock(layer.getGroupMutex());
    auto state = std::make_unique<State>();
    state->copy = std::make_unique<TXTextLayout>(layer, 0);
    state->styles = layer._styleList;
    for (const auto& style : layer._styleList) {
        if (!styleContents)
            break;
        auto content = style ? std::make_unique<TXTextStyle>(*style) : nullptr;
        if (content)
            content->setCopyFlags(TXTextStyle::kCopyAll);
        state->contents.push_back(std::move(content));
    }
    for (const auto& run : layer._styleRuns)
        state->runs.emplace_back(run->style, run->start, run->length);
    state->kernings = layer._kernings;
    return state;
}

void TXTextLayoutUndo::restore(TXTextLayout& layer, State& state)
{
    std::lock_guard<QVLockingGroupMutex> lock(layer.getGroupMutex());
    layer.copyLayout(*state.copy);
    // Styles the saved state does not use leave the layer; the ones it uses
    // join it again, in the saved order.
    const std::vector<std::shared_ptr<TXTextStyle>> current = layer._styleList;
    for (const auto& style : current)
        if (std::find(state.styles.begin(), state.styles.end(), style) == state.styles.end())
            layer.removeStyle(std::static_pointer_cast<QVStyle>(style));
    for (const auto& style : state.styles)
        if (std::find(current.begin(), current.end(), style) == current.end()) {
            style->setSceneNode(&layer);
            style->setTextLayer(&layer);
            layer.QVSceneNode::addStyle(std::static_pointer_cast<QVStyle>(style));
        }
    layer._styleList = state.styles;
    for (std::size_t i = 0; i < state.styles.size() && i < state.contents.size(); ++i)
        if (state.styles[i] && state.contents[i])
            state.styles[i]->copyStyle(*state.contents[i]);
    // The runs the layer has take the saved ones' values in place, and only
    // the difference in number is made or dropped: the glyphs of the last
    // layout, drawn and picked (the find highlight) until the next layout,
    // point at them. A glyph whose run was dropped takes the run that now
    // holds its character.
    auto& runs = layer._styleRuns;
    const std::size_t kept = std::min(runs.size(), state.runs.size());
    runs.resize(kept);
    for (std::size_t i = 0; i < state.runs.size(); ++i) {
        const auto& [style, start, length] = state.runs[i];
        if (i < kept) {
            runs[i]->setStyle(style);
            runs[i]->setRange(start, length);
        } else {
            runs.push_back(std::make_unique<TXTextStyleRun>(style, start, length));
        }
    }
    auto repoint = [&](TXTextObject* glyph) {
        if (glyph && std::none_of(runs.begin(), runs.end(), [&](const auto& run) { return run.get() == glyph->styleRun; }))
            glyph->setStyleRun(layer.getStyleRunAtCharOffset(glyph->charIndex));
    };
    for (const auto* glyphs : {&layer._textObjects, &layer._newTextObjects})
        for (const auto& glyph : *glyphs)
            repoint(glyph.get());
    for (const auto& [index, glyph] : layer._textObjectForCharIndex)
        repoint(glyph.get());
    layer._kernings = state.kernings;
    layer.updateDisplayStringAndAffectedState(kCMTimeZero);
    layer.resetName();
    layer.clearPendingScrollTarget();
    layer.setRecomputeGlyphPositions();
    layer.dirty();
}

TXTextLayout* TXTextLayoutUndo::recordedLayer() const
{
    return scene ? txFindLayer(scene, getObjectID()) : _sceneless;
}

void TXTextLayoutUndo::swapState()
{
    TXTextLayout* layer = recordedLayer();
    if (!layer || !_state)
        return;
    std::unique_ptr<State> live = capture(*layer, !_state->contents.empty());
    restore(*layer, *_state);
    _state = std::move(live);
}

void TXTextLayoutUndo::Swap()
{
    // The matches found in the text as it is go; the find window searches
    // the text brought back again, in a scene of this application's own.
    bool searchAgain = false;
    if (TXTextLayout* before = recordedLayer()) {
        before->clearSearchResults();
        searchAgain = scene && scene->getHost() == 0;
    }
    if (scene) {
        // Renders are aborted, then the node's record swaps by its kind.
        QVSceneNodeUndo::Swap();
    } else {
        QVUndoAction::Swap();
        if (!_sceneless || !_state)
            return;
        swapState();
    }
    if (getKind() != kQVUndoDeletion)
        rt::NotificationCenter::defaultCenter().post(kNtfyTextUndo);
    TXTextLayout* layer = recordedLayer();
    if (!layer)
        return;
    if (searchAgain)
        QVTextSearchLayers::textRestoredByUndo();
    if (!scene)
        return;
    for (const auto& style : layer->getStyleList()) {
        scene->registerObject(style.get());
        scene->addNodeDependency(style->getInstanceID(), layer->getInstanceID());
    }
    if (getKind() == kQVUndoState)
        if (QVDocument* document = scene->getDocument())
            document->postNotification(12);
}

// --- Materials ---------------------------------------------------------------------------------------

struct TXMaterialChangeUndo::Materials {
    /// Copies of each style's materials, keeping their identifiers.
    std::vector<std::pair<std::shared_ptr<TXTextStyle>, std::vector<std::unique_ptr<QVMaterialBase>>>> styles;
    /// Each style's material assignment mode (one material, one per facet,
    /// or an existing one), which a change of materials goes with.
    std::vector<std::pair<std::shared_ptr<TXTextStyle>, double>> modes;
    /// Copies of the material entries of the layer's sequence channels (null
    /// for an empty entry).
    std::vector<std::unique_ptr<QVChannelBase>> layerFolders;
    /// The same for each sequence behaviour, by its object identifier.
    std::map<std::uint32_t, std::vector<std::unique_ptr<QVChannelBase>>> behaviorFolders;
};

namespace {

std::vector<TXSequenceBehavior*> txSequenceBehaviors(TXTextLayout& layer)
{
    std::vector<TXSequenceBehavior*> sequences;
    for (QVBehavior* behavior : layer.getBehaviors())
        if (auto* sequence = dynamic_cast<TXSequenceBehavior*>(behavior))
            sequences.push_back(sequence);
    return sequences;
}

/// The material entries of a set, each folder copied with its children.
std::vector<std::unique_ptr<QVChannelBase>> txCopyMaterialFolders(const TXSequenceChannels& set)
{
    std::vector<std::unique_ptr<QVChannelBase>> copies;
    const std::vector<QVChannelBase*>& entries = set.getChannels();
    for (std::size_t i = TXSequenceChannels::kFixedFolderCount; i < entries.size(); ++i) {
        const QVChannelBase* entry = entries[i];
        if (!entry) {
            copies.emplace_back();
            continue;
        }
        // The folder alone, then a copy of each child in order, as the set
        // copies its entries.
        std::unique_ptr<QVChannelBase> copy(entry->clone());
        if (auto* bare = dynamic_cast<QVChannelFolder*>(copy.get())) {
            bare->deleteAllDescendants();
            for (QVChannelBase* child : static_cast<const QVChannelFolder*>(entry)->getChildren())
                bare->push_back(child->clone());
        }
        if (copy)
            copy->setID(entry->getID());
        copies.push_back(std::move(copy));
    }
    return copies;
}

/// Replaces a set's material entries by copies of the saved ones.
void txPutMaterialFolders(TXSequenceChannels& set, TXSequenceBehavior* behavior,
                          const std::vector<std::unique_ptr<QVChannelBase>>& saved)
{
    while (set.getNumberOfMaterialFolders() > 0) {
        const std::size_t last = set.getNumberOfMaterialFolders() - 1;
        if (behavior)
            behavior->removeMaterial(last);
        else
            set.removeMaterialChannelsAtIndex(last);
    }
    std::vector<QVChannelBase*> list(TXSequenceChannels::kFixedFolderCount, nullptr);
    for (const auto& folder : saved)
        list.push_back(folder.get());
    set.copyMaterialSequenceFolders(list);
}

} // namespace

TXMaterialChangeUndo::TXMaterialChangeUndo(TXTextLayout* layer, int kind, const KWString& name)
    : TXTextLayoutUndo(layer, kQVUndoState, name)
{
    (void)kind; // a change of materials is always a change of state
    // Found only through the scene: a layer without one is not swapped.
    _sceneless = nullptr;
    if (layer)
        _materials = captureMaterials(*layer);
}

TXMaterialChangeUndo::~TXMaterialChangeUndo() = default;

std::unique_ptr<TXMaterialChangeUndo::Materials> TXMaterialChangeUndo::captureMaterials(TXTextLayout& layer)
{
    auto saved = std::make_unique<Materials>();
    for (const auto& style : layer.getStyleList()) {
        if (!style)
            continue;
        std::vector<std::unique_ptr<QVMaterialBase>> copies;
        for (QVMaterialBase* material : style->getMaterials()) {
            auto* factory = material ? dynamic_cast<QVMaterialFactory*>(material->getFactory()) : nullptr;
            if (QVMaterialBase* copy = factory ? factory->createMaterialCopy(material, 0) : nullptr) {
                // A copy starts unnamed; the saved state keeps the user's name.
                copy->setUserNamed(material->isUserNamed());
                copies.emplace_back(copy);
            }
        }
        saved->styles.emplace_back(style, std::move(copies));
        saved->modes.emplace_back(
            style, style->getExtrusionProperties().getAssignmentModeChannel().getValueAsDouble(kCMTimeZero));
    }
    saved->layerFolders = txCopyMaterialFolders(layer.getSequenceChannels());
    for (TXSequenceBehavior* sequence : txSequenceBehaviors(layer))
        saved->behaviorFolders[sequence->getObjectID()] = txCopyMaterialFolders(sequence->getSequenceChannels());
    return saved;
}

void TXMaterialChangeUndo::restoreMaterials(TXTextLayout& layer, QVScene* scene, Materials& saved)
{
    // Render threads read the materials under the layer's lock.
    std::lock_guard<QVLockingGroupMutex> lock(layer.getGroupMutex());
    for (auto& [style, copies] : saved.styles) {
        const auto& styles = layer.getStyleList();
        if (std::find(styles.begin(), styles.end(), style) == styles.end())
            continue;
        const std::vector<QVMaterialBase*>& live = style->getMaterials();
        bool sameMaterials = live.size() == copies.size();
        for (std::size_t i = 0; sameMaterials && i < live.size(); ++i)
            sameMaterials = copies[i] && live[i]->getObjectID() == copies[i]->getObjectID() &&
                            live[i]->getFactory() == copies[i]->getFactory();
        if (sameMaterials) {
            // The same materials: they take back their settings in place, so
            // whatever refers to them (behaviours, dependencies) still does.
            for (std::size_t i = 0; i < live.size(); ++i) {
                live[i]->copyMaterialAndParts(*copies[i]);
                live[i]->setName(copies[i]->getName(), false);
                live[i]->setUserNamed(copies[i]->isUserNamed());
            }
            copies.clear();
            continue;
        }
        // Other materials: the list is replaced. A material that stays (by
        // identifier) keeps the nodes it depends on.
        TXDependencyMap kept;
        if (scene)
            for (QVMaterialBase* material : live) {
                std::set<std::uint32_t> nodes;
                scene->getImmediatelyReferencedNodes(material->getInstanceID(), &nodes);
                for (std::uint32_t id : nodes)
                    if (scene->getNode(id))
                        kept[material->getInstanceID()].insert(id);
            }
        style->unregisterAllMaterials();
        while (style->getNumberOfMaterials() > 0)
            style->removeMaterialAtIndex(style->getNumberOfMaterials() - 1);
        for (auto& copy : copies) {
            if (!copy)
                continue;
            QVMaterialBase* material = copy.release();
            style->addMaterial(material);
            style->registerMaterial(material);
            if (!scene)
                continue;
            // The references the material's channels hold are links again.
            scene->addAllDependencies(material->getRootChannel(), material->getInstanceID());
            if (auto found = kept.find(material->getInstanceID()); found != kept.end())
                for (std::uint32_t id : found->second)
                    if (scene->getDependencyCount(id, material->getInstanceID()) == 0)
                        scene->addNodeDependency(id, material->getInstanceID());
        }
        copies.clear();
    }
    for (const auto& [style, mode] : saved.modes) {
        const auto& styles = layer.getStyleList();
        if (std::find(styles.begin(), styles.end(), style) == styles.end())
            continue;
        QVChannelEnum& channel = style->getExtrusionProperties().getAssignmentModeChannel();
        if (channel.getValueAsDouble(kCMTimeZero) != mode)
            channel.setValue(kCMTimeZero, mode);
    }
    txPutMaterialFolders(layer.getSequenceChannels(), nullptr, saved.layerFolders);
    for (TXSequenceBehavior* sequence : txSequenceBehaviors(layer)) {
        auto found = saved.behaviorFolders.find(sequence->getObjectID());
        if (found != saved.behaviorFolders.end())
            txPutMaterialFolders(sequence->getSequenceChannels(), sequence, found->second);
    }
    layer.setRecomputeGlyphPositions();
    layer.dirty();
}

void TXMaterialChangeUndo::Swap()
{
    QVUndoAction::Swap();
    TXTextLayout* layer = txFindLayer(scene, getObjectID());
    if (!layer || !_state || !_materials)
        return;
    TXDependencyMap collected;
    CollectMaterialDependentNodeIDs(layer, scene, collected);
    if (QVRenderManager* renders = scene->getRenderManager())
        renders->abort(true);
    std::unique_ptr<State> live = capture(*layer, false);
    std::unique_ptr<Materials> liveMaterials = captureMaterials(*layer);
    restore(*layer, *_state);
    restoreMaterials(*layer, scene, *_materials);
    _state = std::move(live);
    _materials = std::move(liveMaterials);
    layer->forceRLTInspectorRebuild();
    for (const auto& style : layer->getStyleList()) {
        scene->registerObject(style.get());
        scene->addNodeDependency(style->getInstanceID(), layer->getInstanceID());
    }
    ReinstateDependencies(scene, _dependencies);
    _dependencies = std::move(collected);
    if (QVDocument* document = scene->getDocument())
        document->postNotification(12);
}

void CollectMaterialDependentNodeIDs(TXTextLayout* layer, QVScene* scene, TXDependencyMap& map)
{
    if (!layer || !scene)
        return;
    for (const auto& style : layer->getStyleList()) {
        if (!style)
            continue;
        std::set<std::uint32_t> referenced;
        scene->getReferencedNodes(style->getInstanceID(), &referenced);
        for (std::uint32_t id : referenced)
            if (scene->getNode(id))
                map[style->getInstanceID()].insert(id);
        for (QVMaterialBase* material : style->getMaterials()) {
            if (!material)
                continue;
            std::set<std::uint32_t> immediate;
            scene->getImmediatelyReferencedNodes(material->getInstanceID(), &immediate);
            for (std::uint32_t id : immediate)
                if (scene->getNode(id))
                    map[material->getInstanceID()].insert(id);
        }
    }
}

void ReinstateDependencies(QVScene* scene, const TXDependencyMap& map)
{
    if (!scene)
        return;
    for (const auto& [object, nodes] : map)
        for (std::uint32_t node : nodes)
            scene->addNodeDependency(node, object);
}

// --- Kerning -----------------------------------------------------------------------------------------

TXKerningUndo::TXKerningUndo(QVScene* scene, std::uint32_t objectID, std::uint32_t offset, double kerning)
    : QVUndoAction(KWString(), kQVUndoState, objectID), _scene(scene), _offset(offset), _kerning(kerning)
{
}

void TXKerningUndo::Swap()
{
    QVUndoAction::Swap();
    TXTextLayout* layer = txFindLayer(_scene, getObjectID());
    if (!layer)
        return;
    // The record names the character before the cursor of the change; its
    // kerning is kept where the cursor rule keeps it (a composed
    // character's first offset, or the character after the cursor when the
    // one before runs right to left).
    const std::uint32_t at = layer->getCharacterOffsetForKerningAtCursorOffset(_offset + 1);
    const double before = layer->getKerningAtCharOffset(at);
    layer->setKerningAtCharOffset(_kerning, at);
    _kerning = before;
    if (QVRenderManager* renders = _scene->getRenderManager())
        renders->abort(true);
    if (QVDocument* document = _scene->getDocument())
        document->postNotification(12);
}

// --- The text layer's undo step ----------------------------------------------------------------------

void TXTextLayout::addToUndo(const KWString& name, int kind)
{
    // Additions, deletions and moves go in the scene node's bracket: their
    // records keep or move the layer itself, text and all.
    if (kind != kQVUndoState) {
        QVSceneNodeUndo::record(getScene(), name, getName(),
                                [&]() -> QVUndoAction* { return new TXTextLayoutUndo(this, kind, name); });
        return;
    }
    QVScene* scene = getScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    if (!document)
        return;
    const KWString description = name.empty() ? getName() : name;
    document->addToUndo(new TXTextLayoutUndo(this, kind, description, _styleDropping), description);
}
