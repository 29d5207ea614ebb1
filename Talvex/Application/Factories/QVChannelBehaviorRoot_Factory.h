#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelFactory.h>

#include <kernwell/KWSingleton.h>
#include <kernwell/KWUUID.h>

#include <cstdint>

/// The factory of QVChannelBehaviorRoot (root channel folders of behaviours).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChannelBehaviorRoot_Factory : public QVChannelFactory, public KWSingleton {
public:
    /// CC0E088C-80F1-11D7-98DC-00039366FB58
    static constexpr KWUUID kClassID{0xCC0E088Cu, 0x80F111D7u, 0x98DC0003u, 0x9366FB58u};
    /// 3C902211-4465-11D7-887B-00039366FB58 (QVChannelObjectRoot_Factory)
    static constexpr KWUUID kParentID{0x3C902211u, 0x446511D7u, 0x887B0003u, 0x9366FB58u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChannelBehaviorRoot_Factory* _instance;
    /// The one instance, made on first call with kClassID, kParentID and kFlags (not registered
    /// here: the start-up registration adds it). Not synchronised.
    static QVChannelBehaviorRoot_Factory* getInstance();

    QVChannelBehaviorRoot_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChannelBehaviorRoot_Factory() override;

    /// A new QVChannelBehaviorRoot with this factory, the name and the ID, without parent folder
    /// (caller owns it).
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    /// A copy of a QVChannelBehaviorRoot without parent folder (caller owns it); the copy flags
    /// are not used. Null when `source` is not a QVChannelBehaviorRoot.
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    QVChannelBase* createChannel(const KWString& name, std::uint32_t channelID) override;
    QVChannelBase* createChannelCopy(QVChannelBase* source, std::uint32_t copyFlags) override;
};
