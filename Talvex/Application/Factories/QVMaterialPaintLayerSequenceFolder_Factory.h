#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelFactory.h>

#include <kernwell/KWSingleton.h>
#include <kernwell/KWUUID.h>

#include <cstdint>

/// The factory of QVMaterialPaintLayerSequenceFolder channels: creates them and copies them (without parent folder);
/// keeps no prototype. A hidden channel factory with the common channel-factory answers.
class QV_EXPORT QVMaterialPaintLayerSequenceFolder_Factory : public QVChannelFactory, public KWSingleton {
public:
    /// 7F795E40-DE94-4C7F-9E36-42C6CBD732BA
    static constexpr KWUUID kClassID{0x7F795E40u, 0xDE944C7Fu, 0x9E3642C6u, 0xCBD732BAu};
    /// 4A3B94F3-C0D3-4C7E-ADCE-5671404AD0E9 (QVMaterialLayerSequenceFolder_Factory)
    static constexpr KWUUID kParentID{0x4A3B94F3u, 0xC0D34C7Eu, 0xADCE5671u, 0x404AD0E9u};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVMaterialPaintLayerSequenceFolder_Factory* _instance;
    /// The one instance, made on first call with kClassID, kParentID and the hidden flag (not
    /// registered here: the start-up registration adds it). Not synchronised.
    static QVMaterialPaintLayerSequenceFolder_Factory* getInstance();

    QVMaterialPaintLayerSequenceFolder_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVMaterialPaintLayerSequenceFolder_Factory() override;

    /// A new QVMaterialPaintLayerSequenceFolder with this factory, the name and the ID (caller owns it).
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    /// A copy of a QVMaterialPaintLayerSequenceFolder without parent folder (caller owns it); the copy flags are
    /// not used. Null when `source` is not a QVMaterialPaintLayerSequenceFolder.
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    QVChannelBase* createChannel(const KWString& name, std::uint32_t channelID) override;
    QVChannelBase* createChannelCopy(QVChannelBase* source, std::uint32_t copyFlags) override;
};
