#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVMaterialFresnelLayerSequenceFolder;

/// The factory of QVMaterialFresnelLayerSequenceFolder channels: creates them and copies them (without parent folder);
/// keeps no prototype. A hidden channel factory with the common channel-factory answers.
/// Channels are made with no channel flags.
class QV_EXPORT QVMaterialFresnelLayerSequenceFolder_Factory
    : public QVCoreChannelFactory<QVMaterialFresnelLayerSequenceFolder_Factory, QVMaterialFresnelLayerSequenceFolder> {
public:
    /// 047BF83B-7513-420C-9A72-CD950BFF19BE
    static constexpr KWUUID kClassID{0x047BF83Bu, 0x7513420Cu, 0x9A72CD95u, 0x0BFF19BEu};
    /// 4A3B94F3-C0D3-4C7E-ADCE-5671404AD0E9 (QVMaterialLayerSequenceFolder_Factory)
    static constexpr KWUUID kParentID{0x4A3B94F3u, 0xC0D34C7Eu, 0xADCE5671u, 0x404AD0E9u};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVMaterialFresnelLayerSequenceFolder_Factory* _instance;

    QVMaterialFresnelLayerSequenceFolder_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVMaterialFresnelLayerSequenceFolder_Factory() override;
};
