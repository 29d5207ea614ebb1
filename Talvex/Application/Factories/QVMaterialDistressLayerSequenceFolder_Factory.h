#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVMaterialDistressLayerSequenceFolder;

/// The factory of QVMaterialDistressLayerSequenceFolder channels: creates them and copies them (without parent folder);
/// keeps no prototype. A hidden channel factory with the common channel-factory answers.
/// Channels are made with no channel flags.
class QV_EXPORT QVMaterialDistressLayerSequenceFolder_Factory
    : public QVCoreChannelFactory<QVMaterialDistressLayerSequenceFolder_Factory,
                                  QVMaterialDistressLayerSequenceFolder> {
public:
    /// FC639F7B-D58E-447A-9169-BD63BFECCE96
    static constexpr KWUUID kClassID{0xFC639F7Bu, 0xD58E447Au, 0x9169BD63u, 0xBFECCE96u};
    /// 4A3B94F3-C0D3-4C7E-ADCE-5671404AD0E9 (QVMaterialLayerSequenceFolder_Factory)
    static constexpr KWUUID kParentID{0x4A3B94F3u, 0xC0D34C7Eu, 0xADCE5671u, 0x404AD0E9u};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVMaterialDistressLayerSequenceFolder_Factory* _instance;

    QVMaterialDistressLayerSequenceFolder_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVMaterialDistressLayerSequenceFolder_Factory() override;
};
