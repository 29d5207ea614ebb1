#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVMaterialLayerSequenceFolder;

/// The factory of QVMaterialLayerSequenceFolder channels: creates them and copies them (without parent folder);
/// keeps no prototype. A hidden channel factory with the common channel-factory answers.
/// Channels are made with no channel flags.
class QV_EXPORT QVMaterialLayerSequenceFolder_Factory
    : public QVCoreChannelFactory<QVMaterialLayerSequenceFolder_Factory, QVMaterialLayerSequenceFolder> {
public:
    /// 4A3B94F3-C0D3-4C7E-ADCE-5671404AD0E9
    static constexpr KWUUID kClassID{0x4A3B94F3u, 0xC0D34C7Eu, 0xADCE5671u, 0x404AD0E9u};
    /// E7BF3809-2290-11D7-98E5-00039389B702 (QVChannelFolder_Factory)
    static constexpr KWUUID kParentID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVMaterialLayerSequenceFolder_Factory* _instance;

    QVMaterialLayerSequenceFolder_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVMaterialLayerSequenceFolder_Factory() override;
};
