#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVMaterialDiffuseLayerSequenceFolder;

/// The factory of QVMaterialDiffuseLayerSequenceFolder channels: creates them and copies them (without parent folder);
/// keeps no prototype. A hidden channel factory with the common channel-factory answers.
/// Channels are made with no channel flags.
class QV_EXPORT QVMaterialDiffuseLayerSequenceFolder_Factory
    : public QVCoreChannelFactory<QVMaterialDiffuseLayerSequenceFolder_Factory, QVMaterialDiffuseLayerSequenceFolder> {
public:
    /// CC9ABF40-78A1-433C-9CB2-B55C0214EC42
    static constexpr KWUUID kClassID{0xCC9ABF40u, 0x78A1433Cu, 0x9CB2B55Cu, 0x0214EC42u};
    /// 4A3B94F3-C0D3-4C7E-ADCE-5671404AD0E9 (QVMaterialLayerSequenceFolder_Factory)
    static constexpr KWUUID kParentID{0x4A3B94F3u, 0xC0D34C7Eu, 0xADCE5671u, 0x404AD0E9u};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVMaterialDiffuseLayerSequenceFolder_Factory* _instance;

    QVMaterialDiffuseLayerSequenceFolder_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVMaterialDiffuseLayerSequenceFolder_Factory() override;
};
