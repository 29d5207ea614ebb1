#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelFactory.h>

#include <kernwell/KWSingleton.h>
#include <kernwell/KWUUID.h>

#include <cstdint>

/// The factory of QVChanSceneNodeRef (reference channels restricted to scene nodes).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChanSceneNodeRef_Factory : public QVChannelFactory, public KWSingleton {
public:
    /// 306AF263-7123-11D7-9CE1-00039366FB58
    static constexpr KWUUID kClassID{0x306AF263u, 0x712311D7u, 0x9CE10003u, 0x9366FB58u};
    /// 9849F8AA-A6B3-11D8-BA60-000A95B0025A (QVChanObjectManipRef_Factory)
    static constexpr KWUUID kParentID{0x9849F8AAu, 0xA6B311D8u, 0xBA60000Au, 0x95B0025Au};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChanSceneNodeRef_Factory* _instance;
    /// The one instance, made on first call with kClassID, kParentID and kFlags (not registered
    /// here: the start-up registration adds it). Not synchronised.
    static QVChanSceneNodeRef_Factory* getInstance();

    QVChanSceneNodeRef_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChanSceneNodeRef_Factory() override;

    /// A new QVChanSceneNodeRef with this factory, the name and the ID, without parent folder
    /// (caller owns it).
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    /// A copy of a QVChanSceneNodeRef without parent folder (caller owns it); the copy flags
    /// are not used. Null when `source` is not a QVChanSceneNodeRef.
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    QVChannelBase* createChannel(const KWString& name, std::uint32_t channelID) override;
    QVChannelBase* createChannelCopy(QVChannelBase* source, std::uint32_t copyFlags) override;
};
