#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelFactory.h>

#include <kernwell/KWSingleton.h>
#include <kernwell/KWUUID.h>

#include <cstdint>

/// The factory of QVChanElementOrFootageRef (references to an element or a footage item as image source).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChanElementOrFootageRef_Factory : public QVChannelFactory, public KWSingleton {
public:
    /// 39A1239F-AC39-11D7-AB57-00039366FB58
    static constexpr KWUUID kClassID{0x39A1239Fu, 0xAC3911D7u, 0xAB570003u, 0x9366FB58u};
    /// 306AF263-7123-11D7-9CE1-00039366FB58 (QVChanSceneNodeRef_Factory)
    static constexpr KWUUID kParentID{0x306AF263u, 0x712311D7u, 0x9CE10003u, 0x9366FB58u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChanElementOrFootageRef_Factory* _instance;
    /// The one instance, made on first call with kClassID, kParentID and kFlags (not registered
    /// here: the start-up registration adds it). Not synchronised.
    static QVChanElementOrFootageRef_Factory* getInstance();

    QVChanElementOrFootageRef_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChanElementOrFootageRef_Factory() override;

    /// A new QVChanElementOrFootageRef with this factory, the name and the ID, without parent folder
    /// (caller owns it).
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    /// A copy of `source` as a QVChanElementOrFootageRef without parent folder (caller owns it); any
    /// QVChanSceneNodeRef is accepted as source. The copy flags are not used; null when
    /// `source` is not a QVChanSceneNodeRef.
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    QVChannelBase* createChannel(const KWString& name, std::uint32_t channelID) override;
    QVChannelBase* createChannelCopy(QVChannelBase* source, std::uint32_t copyFlags) override;
};
