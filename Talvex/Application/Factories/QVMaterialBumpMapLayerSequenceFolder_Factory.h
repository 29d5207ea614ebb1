#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVMaterialBumpMapLayerSequenceFolder;

/// The factory of QVMaterialBumpMapLayerSequenceFolder channels: creates them and copies them (without parent folder);
/// keeps no prototype. A hidden channel factory with the common channel-factory answers.
/// Channels are made with no channel flags.
class QV_EXPORT QVMaterialBumpMapLayerSequenceFolder_Factory
    : public QVCoreChannelFactory<QVMaterialBumpMapLayerSequenceFolder_Factory, QVMaterialBumpMapLayerSequenceFolder> {
public:
    /// F6FD9187-7FE7-43BF-A297-573B59F7381B
    static constexpr KWUUID kClassID{0xF6FD9187u, 0x7FE743BFu, 0xA297573Bu, 0x59F7381Bu};
    /// 4A3B94F3-C0D3-4C7E-ADCE-5671404AD0E9 (QVMaterialLayerSequenceFolder_Factory)
    static constexpr KWUUID kParentID{0x4A3B94F3u, 0xC0D34C7Eu, 0xADCE5671u, 0x404AD0E9u};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVMaterialBumpMapLayerSequenceFolder_Factory* _instance;

    QVMaterialBumpMapLayerSequenceFolder_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVMaterialBumpMapLayerSequenceFolder_Factory() override;
};
