#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVMaterialFinishLayerSequenceFolder;

/// The factory of QVMaterialFinishLayerSequenceFolder channels: creates them and copies them (without parent folder);
/// keeps no prototype. A hidden channel factory with the common channel-factory answers.
/// Channels are made with no channel flags.
class QV_EXPORT QVMaterialFinishLayerSequenceFolder_Factory
    : public QVCoreChannelFactory<QVMaterialFinishLayerSequenceFolder_Factory, QVMaterialFinishLayerSequenceFolder> {
public:
    /// 754AE148-16FE-487C-BB4B-E00E503F3589
    static constexpr KWUUID kClassID{0x754AE148u, 0x16FE487Cu, 0xBB4BE00Eu, 0x503F3589u};
    /// 4A3B94F3-C0D3-4C7E-ADCE-5671404AD0E9 (QVMaterialLayerSequenceFolder_Factory)
    static constexpr KWUUID kParentID{0x4A3B94F3u, 0xC0D34C7Eu, 0xADCE5671u, 0x404AD0E9u};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVMaterialFinishLayerSequenceFolder_Factory* _instance;

    QVMaterialFinishLayerSequenceFolder_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVMaterialFinishLayerSequenceFolder_Factory() override;
};
