#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/Undo/QVSceneNodeUndo.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

class QVChannelBase;
class QVMaterialBase;
class QVScene;
class TXTextLayout;
class TXTextStyle;

/// Object identifier to the identifiers of the scene nodes it refers to.
using TXDependencyMap = std::map<std::uint32_t, std::set<std::uint32_t>>;

/// Posted on the default notification centre when a text undo record other
/// than a deletion's is swapped.
TX_EXPORT extern const char* const kNtfyTextUndo;

/// The undo record of a text layer. Of kind 0 (a change of its state) it
/// keeps the layer's text: the string, the style list and runs, the
/// paragraphs, the kerning and the selection, as they were when it was
/// made. Swap exchanges them with the layer's in place, so the same call
/// undoes and redoes and one record made at the start of a run of typing
/// undoes the whole run; the layer's behaviours and effects stay the same
/// objects (the canvas controls and the text HUD hold its sequence
/// behaviours). The other kinds (added, deleted, moved) are the scene
/// node's records, the layer itself kept or moved, text and all.
///
/// Swapped, a record other than a deletion's posts kNtfyTextUndo; the
/// layer's styles are registered with the scene again and the layer
/// depends on each. The record finds its layer by identifier in its scene
/// and does nothing once the layer is gone or is no text layer.
class TX_EXPORT TXTextLayoutUndo : public QVSceneNodeUndo {
public:
    /// With styleContents, a state record also keeps what each style holds
    /// and puts it back: a style dropped on the layer is copied into its
    /// styles in place, which the styles kept by pointer would not undo.
    TXTextLayoutUndo(TXTextLayout* layer, int kind, const KWString& name = KWString(), bool styleContents = false);
    ~TXTextLayoutUndo() override;

    void Swap() override;

protected:
    struct State;
    static std::unique_ptr<State> capture(TXTextLayout& layer, bool styleContents);
    static void restore(TXTextLayout& layer, State& state);
    /// Kind 0: the text state exchanged, behaviours and effects left alone.
    void swapState() override;
    /// The record's layer: by identifier in its scene, or the one it was
    /// made for when that had no scene.
    TXTextLayout* recordedLayer() const;

    TXTextLayout* _sceneless = nullptr;
    std::unique_ptr<State> _state;
};

/// The undo record of a change to a text layer's materials: besides the
/// text state it keeps every style's materials and the material folders of
/// the layer's and its sequence behaviours' sequence channels. Swap puts
/// them back and keeps what they replaced for the next Swap.
///
/// Swapping materials drops the scene's dependencies on them; the record
/// keeps the dependencies in force before each call and reinstates them at
/// the next, so an undo followed by a redo leaves the scene's dependencies
/// as they were before the undo.
///
/// It finds its layer only by identifier in its scene: without one, or once
/// the layer is gone, Swap does nothing.
class TX_EXPORT TXMaterialChangeUndo : public TXTextLayoutUndo {
public:
    TXMaterialChangeUndo(TXTextLayout* layer, int kind, const KWString& name = KWString());
    ~TXMaterialChangeUndo() override;

    void Swap() override;

    /// The dependencies the next Swap reinstates (empty until the first).
    const TXDependencyMap& getDependencies() const { return _dependencies; }

private:
    struct Materials;
    static std::unique_ptr<Materials> captureMaterials(TXTextLayout& layer);
    static void restoreMaterials(TXTextLayout& layer, QVScene* scene, Materials& materials);

    std::unique_ptr<Materials> _materials;
    TXDependencyMap _dependencies;
};

/// Adds to map, for every style of the layer in order, the existing scene
/// nodes the style refers to (through every link) under the style's
/// identifier, then for each of its materials the existing nodes the
/// material refers to directly, under the material's identifier.
TX_EXPORT void CollectMaterialDependentNodeIDs(TXTextLayout* layer, QVScene* scene, TXDependencyMap& map);
/// Makes every object of the map depend again on each of its nodes, objects
/// and nodes in ascending order.
TX_EXPORT void ReinstateDependencies(QVScene* scene, const TXDependencyMap& map);
