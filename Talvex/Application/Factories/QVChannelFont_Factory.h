#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelFactory.h>

#include <kernwell/KWSingleton.h>
#include <kernwell/KWUUID.h>

#include <cstdint>

/// The factory of QVChannelFont (font channels).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChannelFont_Factory : public QVChannelFactory, public KWSingleton {
public:
    /// 86C1AF67-BAE5-4AE5-A2CF-64C95B8D2A82
    static constexpr KWUUID kClassID{0x86C1AF67u, 0xBAE54AE5u, 0xA2CF64C9u, 0x5B8D2A82u};
    /// 9026A736-2718-11D7-AEB7-00039366FB58 (the channel library's font channel base)
    static constexpr KWUUID kParentID{0x9026A736u, 0x271811D7u, 0xAEB70003u, 0x9366FB58u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChannelFont_Factory* _instance;
    /// The one instance, made on first call with kClassID, kParentID and kFlags (not registered
    /// here: the start-up registration adds it). Not synchronised.
    static QVChannelFont_Factory* getInstance();

    QVChannelFont_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChannelFont_Factory() override;

    /// A new QVChannelFont with this factory, the name and the ID, without parent folder
    /// (caller owns it).
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    /// A copy of a QVChannelFont without parent folder (caller owns it); the copy flags
    /// are not used. Null when `source` is not a QVChannelFont.
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    QVChannelBase* createChannel(const KWString& name, std::uint32_t channelID) override;
    QVChannelBase* createChannelCopy(QVChannelBase* source, std::uint32_t copyFlags) override;
};
