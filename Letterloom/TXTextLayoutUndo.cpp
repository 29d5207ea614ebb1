// The undo records of text layers: the text state of a layer, and one
// kerning change. Also the text layer's addToUndo.

#include <Letterloom/TXKerningUndo.h>
#include <Letterloom/TXTextLayoutUndo.h>

#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>

#include <cmtime/CMTime.h>
#include <runtime/NotificationCenter.h>

#include <algorithm>
#include <mutex>
#include <tuple>

const char* const kNtfyTextUndo = "TXUndo::Undo";

struct TXTextLayoutUndo::State {
    /// A detached copy of the layer: string, paragraphs, selection.
    std::unique_ptr<TXTextLayout> copy;
    std::vector<std::shared_ptr<TXTextStyle>> styles;
    std::vector<std::tuple<std::shared_ptr<TXTextStyle>, std::uint32_t, std::uint32_t>> runs;
    std::map<std::int64_t, double> kernings;
};

namespace {

TXTextLayout* txFindLayer(QVScene* scene, std::uint32_t id)
{
    return scene ? dynamic_cast<TXTextLayout*>(scene->getObject(id)) : nullptr;
}

} // namespace

TXTextLayoutUndo::TXTextLayoutUndo(TXTextLayout* layer, int kind, const KWString& name)
    : QVUndoAction(name, kind, layer ? layer->getInstanceID() : 0)
{
    if (!layer)
        return;
    _scene = layer->getScene();
    if (!_scene)
        _sceneless = layer;
    _state = capture(*layer);
}

TXTextLayoutUndo::~TXTextLayoutUndo() = default;

std::unique_ptr<TXTextLayoutUndo::State> TXTextLayoutUndo::capture(TXTextLayout& layer)
{
    std::lock_guard<QVLockingGroupMutex> lock(layer.getGroupMutex());
    auto state = std::make_unique<State>();
    state->copy = std::make_unique<TXTextLayout>(layer, 0);
    state->styles = layer._styleList;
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
    layer._styleRuns.clear();
    for (const auto& [style, start, length] : state.runs)
        layer._styleRuns.push_back(std::make_unique<TXTextStyleRun>(style, start, length));
    layer._kernings = state.kernings;
    layer.updateDisplayStringAndAffectedState(kCMTimeZero);
    layer.resetName();
    layer.clearPendingScrollTarget();
    layer.setRecomputeGlyphPositions();
    layer.dirty();
}

void TXTextLayoutUndo::Swap()
{
    QVUndoAction::Swap();
    TXTextLayout* layer = _scene ? txFindLayer(_scene, getObjectID()) : _sceneless;
    if (!layer || !_state)
        return;
    if (QVRenderManager* renders = _scene ? _scene->getRenderManager() : nullptr)
        renders->abort(true);
    std::unique_ptr<State> live = capture(*layer);
    restore(*layer, *_state);
    _state = std::move(live);
    if (getKind() != kQVUndoDeletion)
        rt::NotificationCenter::defaultCenter().post(kNtfyTextUndo);
    if (_scene) {
        for (const auto& style : layer->getStyleList()) {
            _scene->registerObject(style.get());
            _scene->addNodeDependency(style->getInstanceID(), layer->getInstanceID());
        }
        if (QVDocument* document = _scene->getDocument())
            document->postNotification(12);
    }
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
    const double before = layer->getKerningAtCharOffset(_offset);
    layer->setKerningAtCharOffset(_kerning, _offset);
    _kerning = before;
    if (QVRenderManager* renders = _scene->getRenderManager())
        renders->abort(true);
    if (QVDocument* document = _scene->getDocument())
        document->postNotification(12);
}

// --- The text layer's undo step ----------------------------------------------------------------------

void TXTextLayout::addToUndo(const KWString& name, int kind)
{
    QVScene* scene = getScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    if (!document)
        return;
    const KWString description = name.empty() ? getName() : name;
    document->addToUndo(new TXTextLayoutUndo(this, kind, description), description);
}
