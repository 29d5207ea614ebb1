#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVMaterialEmitLayerSequenceFolder;

/// The factory of QVMaterialEmitLayerSequenceFolder channels: creates them and copies them (without parent folder);
/// keeps no prototype. A hidden channel factory with the common channel-factory answers.
/// Channels are made with no channel flags.
class QV_EXPORT QVMaterialEmitLayerSequenceFolder_Factory
    : public QVCoreChannelFactory<QVMaterialEmitLayerSequenceFolder_Factory, QVMaterialEmitLayerSequenceFolder> {
public:
    /// F538FAE7-07F3-4245-BC04-8D19646B0000
    static constexpr KWUUID kClassID{0xF538FAE7u, 0x07F34245u, 0xBC048D19u, 0x646B0000u};
    /// 4A3B94F3-C0D3-4C7E-ADCE-5671404AD0E9 (QVMaterialLayerSequenceFolder_Factory)
    static constexpr KWUUID kParentID{0x4A3B94F3u, 0xC0D34C7Eu, 0xADCE5671u, 0x404AD0E9u};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVMaterialEmitLayerSequenceFolder_Factory* _instance;

    QVMaterialEmitLayerSequenceFolder_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVMaterialEmitLayerSequenceFolder_Factory() override;
};
