#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVMaterialSpecularLayerSequenceFolder;

/// The factory of QVMaterialSpecularLayerSequenceFolder channels: creates them and copies them (without parent folder);
/// keeps no prototype. A hidden channel factory with the common channel-factory answers.
/// Channels are made with no channel flags.
class QV_EXPORT QVMaterialSpecularLayerSequenceFolder_Factory
    : public QVCoreChannelFactory<QVMaterialSpecularLayerSequenceFolder_Factory,
                                  QVMaterialSpecularLayerSequenceFolder> {
public:
    /// 8D1DE1B8-3348-40E8-942B-8BF9448B5F1D
    static constexpr KWUUID kClassID{0x8D1DE1B8u, 0x334840E8u, 0x942B8BF9u, 0x448B5F1Du};
    /// 4A3B94F3-C0D3-4C7E-ADCE-5671404AD0E9 (QVMaterialLayerSequenceFolder_Factory)
    static constexpr KWUUID kParentID{0x4A3B94F3u, 0xC0D34C7Eu, 0xADCE5671u, 0x404AD0E9u};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVMaterialSpecularLayerSequenceFolder_Factory* _instance;

    QVMaterialSpecularLayerSequenceFolder_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVMaterialSpecularLayerSequenceFolder_Factory() override;
};
