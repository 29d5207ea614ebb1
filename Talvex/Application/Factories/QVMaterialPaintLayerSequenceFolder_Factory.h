#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVMaterialPaintLayerSequenceFolder;

/// The factory of QVMaterialPaintLayerSequenceFolder channels: creates them and copies them (without parent folder);
/// keeps no prototype. A hidden channel factory with the common channel-factory answers.
/// Channels are made with no channel flags.
class QV_EXPORT QVMaterialPaintLayerSequenceFolder_Factory
    : public QVCoreChannelFactory<QVMaterialPaintLayerSequenceFolder_Factory, QVMaterialPaintLayerSequenceFolder> {
public:
    /// 7F795E40-DE94-4C7F-9E36-42C6CBD732BA
    static constexpr KWUUID kClassID{0x7F795E40u, 0xDE944C7Fu, 0x9E3642C6u, 0xCBD732BAu};
    /// 4A3B94F3-C0D3-4C7E-ADCE-5671404AD0E9 (QVMaterialLayerSequenceFolder_Factory)
    static constexpr KWUUID kParentID{0x4A3B94F3u, 0xC0D34C7Eu, 0xADCE5671u, 0x404AD0E9u};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVMaterialPaintLayerSequenceFolder_Factory* _instance;

    QVMaterialPaintLayerSequenceFolder_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVMaterialPaintLayerSequenceFolder_Factory() override;
};
