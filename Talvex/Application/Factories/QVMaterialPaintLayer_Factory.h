#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelFactory.h>

#include <kernwell/KWSingleton.h>
#include <kernwell/KWUUID.h>

#include <cstdint>

/// The factory of QVMaterialPaintLayer channels: creates them and copies them (without parent folder);
/// keeps no prototype. A hidden channel factory with the common channel-factory answers.
class QV_EXPORT QVMaterialPaintLayer_Factory : public QVChannelFactory, public KWSingleton {
public:
    /// D710FAA3-45EF-4A0E-A8C6-66CC5DE3DAAB
    static constexpr KWUUID kClassID{0xD710FAA3u, 0x45EF4A0Eu, 0xA8C666CCu, 0x5DE3DAABu};
    /// E7BF3809-2290-11D7-98E5-00039389B702 (QVChannelFolder_Factory)
    static constexpr KWUUID kParentID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVMaterialPaintLayer_Factory* _instance;
    /// The one instance, made on first call with kClassID, kParentID and the hidden flag (not
    /// registered here: the start-up registration adds it). Not synchronised.
    static QVMaterialPaintLayer_Factory* getInstance();

    QVMaterialPaintLayer_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVMaterialPaintLayer_Factory() override;

    /// A new QVMaterialPaintLayer with this factory, the name and the ID (caller owns it).
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    /// A copy of a QVMaterialPaintLayer without parent folder (caller owns it); the copy flags are
    /// not used. Null when `source` is not a QVMaterialPaintLayer.
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    QVChannelBase* createChannel(const KWString& name, std::uint32_t channelID) override;
    QVChannelBase* createChannelCopy(QVChannelBase* source, std::uint32_t copyFlags) override;
};
