#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelFactory.h>

#include <kernwell/KWSingleton.h>
#include <kernwell/KWUUID.h>

#include <cstdint>

/// The factory of QVChanElementRef (reference channels restricted to elements).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChanElementRef_Factory : public QVChannelFactory, public KWSingleton {
public:
    /// 01B02B12-AC21-11D7-8381-00039366FB58
    static constexpr KWUUID kClassID{0x01B02B12u, 0xAC2111D7u, 0x83810003u, 0x9366FB58u};
    /// F112CFDE-0D76-11D7-83C8-000393670732 (the channel library's channel base)
    static constexpr KWUUID kParentID{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChanElementRef_Factory* _instance;
    /// The one instance, made on first call with kClassID, kParentID and kFlags (not registered
    /// here: the start-up registration adds it). Not synchronised.
    static QVChanElementRef_Factory* getInstance();

    QVChanElementRef_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChanElementRef_Factory() override;

    /// A new QVChanElementRef with this factory, the name and the ID, without parent folder
    /// (caller owns it).
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    /// A copy of `source` as a QVChanElementRef without parent folder (caller owns it); any
    /// QVChanSceneNodeRef is accepted as source. The copy flags are not used; null when
    /// `source` is not a QVChanSceneNodeRef.
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    QVChannelBase* createChannel(const KWString& name, std::uint32_t channelID) override;
    QVChannelBase* createChannelCopy(QVChannelBase* source, std::uint32_t copyFlags) override;
};
