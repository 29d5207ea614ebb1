#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelFactory.h>

#include <kernwell/KWSingleton.h>
#include <kernwell/KWUUID.h>

#include <cstdint>

/// The factory of QVChannelMaterialRoot channels: creates them and copies them (without parent folder);
/// keeps no prototype. A hidden channel factory with the common channel-factory answers.
class QV_EXPORT QVChannelMaterialRoot_Factory : public QVChannelFactory, public KWSingleton {
public:
    /// 41EEBC51-C674-41B5-B04C-A9DFAB353AB9
    static constexpr KWUUID kClassID{0x41EEBC51u, 0xC67441B5u, 0xB04CA9DFu, 0xAB353AB9u};
    /// 3C902211-4465-11D7-887B-00039366FB58 (QVChannelObjectRoot_Factory)
    static constexpr KWUUID kParentID{0x3C902211u, 0x446511D7u, 0x887B0003u, 0x9366FB58u};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChannelMaterialRoot_Factory* _instance;
    /// The one instance, made on first call with kClassID, kParentID and the hidden flag (not
    /// registered here: the start-up registration adds it). Not synchronised.
    static QVChannelMaterialRoot_Factory* getInstance();

    QVChannelMaterialRoot_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChannelMaterialRoot_Factory() override;

    /// A new QVChannelMaterialRoot with this factory, the name and the ID (caller owns it).
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    /// A copy of a QVChannelMaterialRoot without parent folder (caller owns it); the copy flags are
    /// not used. Null when `source` is not a QVChannelMaterialRoot.
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    QVChannelBase* createChannel(const KWString& name, std::uint32_t channelID) override;
    QVChannelBase* createChannelCopy(QVChannelBase* source, std::uint32_t copyFlags) override;
};
