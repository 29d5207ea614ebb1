#pragma once

#include <Letterloom/LetterloomExport.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QVChannelBase;

// What text layers exchange through attributed strings beyond the common
// vocabulary of platform/typeset (TSTextAttributes.h): the exported names of
// the attributes and dictionary keys through which a host hands material
// and extrusion channels to text styles, the document attributes of a rich
// text, and the conversions between the alignment and tab kinds of the
// layout, the interface and the text model.

// --- Exchange keys ----------------------------------------------------------------------------

inline constexpr const char Plexa3DTextExtrusionChannelAttributeName[] = "Plexa3DTextExtrusionChannelAttribute";
inline constexpr const char Plexa3DTextMaterialChannelAttributeName[] = "Plexa3DTextMaterialChannelAttribute";
inline constexpr const char Plexa3DTextExtrusionChannelSetterAttributeName[] =
    "Plexa3DTextExtrusionSetterBlockAttribute";
inline constexpr const char Plexa3DTextMaterialChannelSetterAttributeName[] =
    "Plexa3DTextMaterialChannelSetterAttribute";
inline constexpr const char PlexaTextStyleAllCapsAttributeName[] = "PlexaTextStyleAllCapsAttributeName";
inline constexpr const char Plexa3DTextMaterialDictionary_MaterialNameKey[] = "materialName";
inline constexpr const char Plexa3DTextMaterialDictionary_MaterialFlagsKey[] = "materialFlags";
inline constexpr const char Plexa3DTextMaterialDictionary_LayersKey[] = "layers";
inline constexpr const char Plexa3DTextMaterialDictionary_MaterialChannelsKey[] = "materialChannels";
inline constexpr const char Plexa3DTextMaterialDictionary_MaterialChannelSetterKey[] = "materialChannelSetter";
inline constexpr const char Plexa3DTextLayerDictionary_LayerClassKey[] = "layerClass";
inline constexpr const char Plexa3DTextLayerDictionary_LayerTypeKey[] = "layerType";
inline constexpr const char Plexa3DTextLayerDictionary_LayerFlagsKey[] = "layerFlags";
inline constexpr const char Plexa3DTextLayerDictionary_LayerChannelsKey[] = "layerChannels";
inline constexpr const char Plexa3DTextLayerDictionary_LayerChannelSetterKey[] = "layerChannelSetter";

/// A channel handed across the exchange. On this platform a host gets the
/// channel itself; it may read it, set it, or pass it back.
using TXChannelWrapper = QVChannelBase*;
/// What a host runs on a channel it is handed (a setter of the exchange).
using TXChannelSetter = std::function<void(TXChannelWrapper)>;

/// One layer of a material a host describes (the setter attribute's
/// dictionaries): its class ("Substance", "Paint", "Finish", "Distress",
/// "Emit"), its type (-1: none) and the setter run on the new layer.
struct TX_EXPORT TXMaterialLayerDescription {
    std::string layerClass;
    int layerType = -1;
    TXChannelSetter layerChannelSetter;
};

/// A material a host describes: its name, the setter run on its root
/// channel and its layers. The value of
/// Plexa3DTextMaterialChannelSetterAttributeName is a vector of these.
struct TX_EXPORT TXMaterialDescription {
    std::string materialName;
    TXChannelSetter materialChannelSetter;
    std::vector<TXMaterialLayerDescription> layers;
};

/// One layer of a material a style reports (what
/// Plexa3DTextMaterialChannelAttributeName holds, a vector of
/// TXMaterialReport): the keys' values of the exchange dictionaries.
struct TX_EXPORT TXMaterialLayerReport {
    std::uint64_t layerFlags = 0;
    std::string layerClass;
    /// "%d (%s)": the type and its item text; empty when the layer has none.
    std::string layerType;
    std::vector<TXChannelWrapper> layerChannels;
};

struct TX_EXPORT TXMaterialReport {
    std::string materialName;
    std::uint64_t materialFlags = 0;
    std::vector<TXMaterialLayerReport> layers;
    std::vector<TXChannelWrapper> materialChannels;
};

// --- Document attributes ----------------------------------------------------------------------

/// The document attributes of a rich text that a text layer reads: its view
/// size in points, when the document gives one.
struct TX_EXPORT TXDocumentAttributes {
    bool hasViewSize = false;
    double viewWidth = 0.0;
    double viewHeight = 0.0;
};

// --- Alignment and tab kinds ------------------------------------------------------------------
//
// Paragraph alignment of the text model: 0 left, 1 centre, 2 right, 3 and
// above justified. Tab kinds of the text model (TXTabType): 0 left, 1 centre,
// 2 right, 3 decimal. The interface's alignment: 0 left, 1 right, 2 centre,
// 3 justified; its tab kinds 0 left, 1 right, 2 centre, 3 decimal. The
// layout's alignment: 0 left, 1 right, 2 centre, 3 justified, 4 natural.
// Values outside a table map to 0.

TX_EXPORT unsigned CTToTXAlignment(unsigned alignment);
TX_EXPORT unsigned TXToNSAlignment(unsigned alignment);
TX_EXPORT unsigned NSToTXTabAlignment(unsigned type);
TX_EXPORT unsigned CTToTXTabAlignment(unsigned alignment);
TX_EXPORT unsigned TXToNSTabAlignment(std::uint16_t type);
