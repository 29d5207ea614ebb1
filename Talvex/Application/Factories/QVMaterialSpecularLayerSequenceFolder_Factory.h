#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelFactory.h>

#include <kernwell/KWSingleton.h>
#include <kernwell/KWUUID.h>

#include <cstdint>

/// The factory of QVMaterialSpecularLayerSequenceFolder channels: creates them and copies them (without parent folder);
/// keeps no prototype. A hidden channel factory with the common channel-factory answers.
class QV_EXPORT QVMaterialSpecularLayerSequenceFolder_Factory : public QVChannelFactory, public KWSingleton {
public:
    /// 8D1DE1B8-3348-40E8-942B-8BF9448B5F1D
    static constexpr KWUUID kClassID{0x8D1DE1B8u, 0x334840E8u, 0x942B8BF9u, 0x448B5F1Du};
    /// 4A3B94F3-C0D3-4C7E-ADCE-5671404AD0E9 (QVMaterialLayerSequenceFolder_Factory)
    static constexpr KWUUID kParentID{0x4A3B94F3u, 0xC0D34C7Eu, 0xADCE5671u, 0x404AD0E9u};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVMaterialSpecularLayerSequenceFolder_Factory* _instance;
    /// The one instance, made on first call with kClassID, kParentID and the hidden flag (not
    /// registered here: the start-up registration adds it). Not synchronised.
    static QVMaterialSpecularLayerSequenceFolder_Factory* getInstance();

    QVMaterialSpecularLayerSequenceFolder_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVMaterialSpecularLayerSequenceFolder_Factory() override;

    /// A new QVMaterialSpecularLayerSequenceFolder with this factory, the name and the ID (caller owns it).
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    /// A copy of a QVMaterialSpecularLayerSequenceFolder without parent folder (caller owns it); the copy flags are
    /// not used. Null when `source` is not a QVMaterialSpecularLayerSequenceFolder.
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    QVChannelBase* createChannel(const KWString& name, std::uint32_t channelID) override;
    QVChannelBase* createChannelCopy(QVChannelBase* source, std::uint32_t copyFlags) override;
};
