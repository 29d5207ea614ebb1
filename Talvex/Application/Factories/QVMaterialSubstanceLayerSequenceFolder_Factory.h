#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVMaterialSubstanceLayerSequenceFolder;

/// The factory of QVMaterialSubstanceLayerSequenceFolder channels: creates them and copies them (without parent
/// folder); keeps no prototype. A hidden channel factory with the common channel-factory answers.
/// Channels are made with no channel flags.
class QV_EXPORT QVMaterialSubstanceLayerSequenceFolder_Factory
    : public QVCoreChannelFactory<QVMaterialSubstanceLayerSequenceFolder_Factory,
                                  QVMaterialSubstanceLayerSequenceFolder> {
public:
    /// F4C2C6EF-713F-4A18-AE98-7242C8B7F619
    static constexpr KWUUID kClassID{0xF4C2C6EFu, 0x713F4A18u, 0xAE987242u, 0xC8B7F619u};
    /// 4A3B94F3-C0D3-4C7E-ADCE-5671404AD0E9 (QVMaterialLayerSequenceFolder_Factory)
    static constexpr KWUUID kParentID{0x4A3B94F3u, 0xC0D34C7Eu, 0xADCE5671u, 0x404AD0E9u};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVMaterialSubstanceLayerSequenceFolder_Factory* _instance;

    QVMaterialSubstanceLayerSequenceFolder_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVMaterialSubstanceLayerSequenceFolder_Factory() override;
};
