#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVMaterialEmissiveLayerSequenceFolder;

/// The factory of QVMaterialEmissiveLayerSequenceFolder channels: creates them and copies them (without parent folder);
/// keeps no prototype. A hidden channel factory with the common channel-factory answers.
/// Channels are made with no channel flags.
class QV_EXPORT QVMaterialEmissiveLayerSequenceFolder_Factory
    : public QVCoreChannelFactory<QVMaterialEmissiveLayerSequenceFolder_Factory,
                                  QVMaterialEmissiveLayerSequenceFolder> {
public:
    /// 3A57634C-A036-4634-AC5B-FF9688A3F818
    static constexpr KWUUID kClassID{0x3A57634Cu, 0xA0364634u, 0xAC5BFF96u, 0x88A3F818u};
    /// 4A3B94F3-C0D3-4C7E-ADCE-5671404AD0E9 (QVMaterialLayerSequenceFolder_Factory)
    static constexpr KWUUID kParentID{0x4A3B94F3u, 0xC0D34C7Eu, 0xADCE5671u, 0x404AD0E9u};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVMaterialEmissiveLayerSequenceFolder_Factory* _instance;

    QVMaterialEmissiveLayerSequenceFolder_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVMaterialEmissiveLayerSequenceFolder_Factory() override;
};
