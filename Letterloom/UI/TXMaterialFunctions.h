#pragma once

// The helpers of the material controls of 3D text: the text layers behind a
// set of channels, materials found and assigned by index across text layers,
// the menus of materials and material presets, a facet set in words, a
// preset pasteboard loaded into a channel, and the rendered swatch of a
// material. Everything runs on the main thread.
//
// Facet sets: bits 1 front, 2 front edge, 4 side, 8 back edge, 16 back; 31
// all of them.

#include <Letterloom/UI/LetterloomUIExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWString.h>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class KWBitmap;
class QVChannelBase;
class QVLibraryPresetsMap;
class QVMaterialBase;
class QVObjectManipulator;
class QVRenderNode;
class QVRenderParams;
class QVScene;
class RBPlexaEffect;
class TXTextLayout;
class TXTextStyle;
class WGPopUpButton;
class YNBuildContext;
namespace rt {
class Pasteboard;
} // namespace rt
namespace ui {
class Menu;
class Responder;
} // namespace ui

/// The host application's effect that shows the scene, when the engine runs
/// hosted and the host has one; null otherwise (always, outside a host).
TXUI_EXPORT std::shared_ptr<RBPlexaEffect> TXPlexaEffectOfScene(QVScene* scene);

/// A set of distinct text layers; its order means nothing.
using TXTextLayoutSet = std::set<TXTextLayout*>;

/// The facet bits.
enum : std::uint32_t {
    kTXFacetFront = 1,
    kTXFacetFrontEdge = 2,
    kTXFacetSide = 4,
    kTXFacetBackEdge = 8,
    kTXFacetBack = 16,
    kTXAllFacets = 31,
};

/// The text layer of the channel's style, then that of every channel of the
/// list, into layers (each once). Channels of no text style add nothing.
TXUI_EXPORT void GetTextLayoutsFromChannels(TXTextLayoutSet& layers, QVChannelBase* channel,
                                            const std::vector<QVChannelBase*>& channels);

/// The material's position in style's list; when style does not hold it,
/// the first position found among the styles of the layers. −1 when no
/// style holds it.
TXUI_EXPORT int IndexOfMaterialFromMaterialMenu(const QVMaterialBase* material, const TXTextLayoutSet& layers,
                                                const TXTextStyle* style);

/// Every layer adds the facets to its material at index in each style (the
/// other materials give them up) and selects that material. A style whose
/// list is shorter stays as it is.
TXUI_EXPORT void SetExistingMaterialFacetAssignment(std::uint32_t index, const TXTextLayoutSet& layers,
                                                    std::uint32_t facets);

/// The style's material at index takes exactly the facets; the style's other
/// materials give them up. std::out_of_range, before anything changes, for
/// an index past the list.
TXUI_EXPORT void SetActiveMaterial(TXTextStyle& style, std::uint32_t index, std::uint32_t facets);

/// "no facet", "all facets", or the facets' names front to back joined by
/// ", " (localised).
TXUI_EXPORT KWString StringForFacetAssignment(std::uint32_t facets);
/// The text style behind an object of the object model, shared with its
/// text layer; empty when the object is not a text style.
TXUI_EXPORT std::shared_ptr<TXTextStyle> TXTextStylePtrFromObjectManipulator(QVObjectManipulator* object);

/// The command of the existing-material items and of the preset items.
constexpr const char* kTXSetExistingMaterialCommand = "setExistingMaterial:";
constexpr const char* kTXLoadPresetCommand = "loadNotify:";
/// The command of the presets menu's "Save Material..." item.
constexpr const char* kTXSaveMaterialCommand = "saveNotify:";

/// One item per material of the style, in list order: the material's name
/// (with showFacets, followed by " (facets)"), state off, target controller,
/// command setExistingMaterial:, the material as represented object.
TXUI_EXPORT void AddExistingMaterialsToMenu(const TXTextStyle& style, ui::Menu& menu, ui::Responder* controller,
                                            bool showFacets);

/// The presets map into menu: folder items first (each with a sub-menu
/// filled the same way), then the presets (target controller, command
/// loadNotify:, the entry's icon at 64 × 64 points), each group in map
/// order. The represented object is the map's datum. The library's
/// create-icons preference is on meanwhile and restored afterwards.
TXUI_EXPORT void AddMaterialPresetsToMenu(const QVLibraryPresetsMap& presets, ui::Menu& menu,
                                          ui::Responder* controller);

/// The quality every swatch, icon and style preview renders at: text
/// quality 6, high-quality resampling and shape antialiasing on, 3D
/// intersection antialiasing and sharp text off.
TXUI_EXPORT void SetPreviewRenderQuality(QVRenderParams& params);

/// The pasteboard's preset dropped onto the channel, inside one "Undo Load
/// Preset" step: the library's LoadPasteboardIntoChan (the drop record
/// without a location, the drag manager's validate, prepare and perform).
/// False when the drop is refused or fails.
TXUI_EXPORT bool LoadPasteboardIntoChannel(rt::Pasteboard& board, QVChannelBase* channel);

/// The node rendered at time t into at most size × size pixels, never
/// enlarged, colours clamped to alpha. Empty without a node, for a size or
/// a boundary that is not positive, or when the render gives no bitmap.
TXUI_EXPORT std::shared_ptr<KWBitmap> MakeMaterialPreviewImage(QVRenderNode* node, int size, const CMTime& time);

/// The node rendered at time t fitted into box × box pixels (enlarged too
/// when enlarge is set), colours clamped to alpha; empty as above. With cpu
/// it renders on the processor instead of with OpenGL. The pixels are in the
/// node's working colour space unless an output space is given (a picture
/// written to a file wants the display's, sRGB).
TXUI_EXPORT std::shared_ptr<KWBitmap> RenderNodeFittedInto(QVRenderNode* node, double box, bool enlarge,
                                                           const CMTime& time, bool cpu = false,
                                                           const KWColorSpaceHandle& output = KWColorSpaceHandle());

/// The flat styling of a material row's pop-up: no border.
TXUI_EXPORT void SetUIOfBrickHeaderPopUp(WGPopUpButton& popUp, YNBuildContext* context);

class QVScene;
class QVViewController;
class TXMaterialControllerDelegate;

/// The controller or its nearest parent that answers the material
/// controls' delegate protocol; null for null or when none does.
TXUI_EXPORT TXMaterialControllerDelegate* TextInspectorController(QVViewController* controller);

/// Tells the main canvas of the scene's project window that the selection
/// changed (flag 0x20) without changing the canvas's tool: a material
/// command put the text layers' selection back. Nothing without a window.
TXUI_EXPORT void PostMaterialSelectionToMainCanvas(QVScene* scene);

/// For the channel and every channel of the list: the text layer of the
/// style that owns the channel's material, into layers (each once).
TXUI_EXPORT void GetTextLayoutsFromMaterialChannels(TXTextLayoutSet& layers, QVChannelBase* channel,
                                                    const std::vector<QVChannelBase*>& channels);

/// The facets of the style's last selected material while the style uses
/// multiple materials and that material serves some; the front facet
/// otherwise.
TXUI_EXPORT std::uint32_t FacetSelectionForStyle(const TXTextStyle& style);

/// Each style selects its first material that serves a facet of facets;
/// styles without one stay as they are.
TXUI_EXPORT void SetFacetAssignmentInStyles(std::uint32_t facets, const std::vector<TXTextStyle*>& styles);

/// The default material name, made distinct by one pass over the list: each
/// material that bears the current candidate moves it on to the numbered
/// form of the next count.
TXUI_EXPORT KWString NewMaterialName(const std::vector<QVMaterialBase*>& materials);

/// (The overload that resets one controller's channel folder is beside the
/// add/remove controllers.)

/// Every layer back to one default material per style: its materials go,
/// each style gets a new one (selected, with a fresh sequence identifier
/// added to the layer's and every sequence behaviour's channel sets), the
/// mode becomes one material and material 0 serves every facet; bracketed
/// by the delegate as above (a null delegate brackets nothing).
TXUI_EXPORT void ResetChannelWithTextLayoutUndo(TXMaterialControllerDelegate* delegate, const TXTextLayoutSet& layers);

/// The command of the add-layer menu's items.
constexpr const char* kTXAddLayerCommand = "addLayer:";
/// The command of the parameter menu's duplicate item.
constexpr const char* kTXDuplicateMaterialCommand = "duplicateMaterial:";
/// Tag ranges of the add-layer menu: the range start plus the entry's
/// position in its list (separators counted); the emissive item is 2.
enum : long {
    kTXAddPaintLayerTag = 1000,
    kTXAddSubstanceLayerTag = 2000,
    kTXAddFinishLayerTag = 3000,
    kTXAddDistressLayerTag = 4000,
    kTXAddEmitLayerTag = 2,
};

/// The add-layer menu: substance, paint, finish and distress sub-menus of
/// the kinds' types, then the emissive item; every command item sends
/// addLayer: to target. Items are enabled by hand.
TXUI_EXPORT std::shared_ptr<ui::Menu> MakeAddLayerMenu(ui::Responder* target);

namespace ui {
class View;
}
/// Pops the add-layer menu for target up at the button's lower left corner
/// (through the window's back-end); the menu, or null when the button is in
/// no window.
TXUI_EXPORT std::shared_ptr<ui::Menu> AddLayerButtonAction(ui::View& button, ui::Responder* target);
