#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelFactory.h>

#include <kernwell/KWSingleton.h>
#include <kernwell/KWUUID.h>

#include <cstdint>

/// The factory of QVChannelShape (shape outline channels).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
///
/// The shapes framework shares `_instance`: whichever of it and the start-up
/// registration comes first makes the factory, the other one uses it.
class QV_EXPORT QVChannelShape_Factory : public QVChannelFactory, public KWSingleton {
public:
    /// 05A130FB-627E-11D8-AFFE-000A95A6EEFA
    static constexpr KWUUID kClassID{0x05A130FBu, 0x627E11D8u, 0xAFFE000Au, 0x95A6EEFAu};
    /// 724E1DD9-DF92-476E-B39A-5BDAFAA94DA0 (the channel library's curve channel)
    static constexpr KWUUID kParentID{0x724E1DD9u, 0xDF92476Eu, 0xB39A5BDAu, 0xFAA94DA0u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChannelShape_Factory* _instance;
    /// The one instance, made on first call with kClassID, kParentID and kFlags (not registered
    /// here: the start-up registration adds it). Not synchronised.
    static QVChannelShape_Factory* getInstance();

    QVChannelShape_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChannelShape_Factory() override;

    /// A new QVChannelShape with this factory, the name and the ID, without parent folder
    /// (caller owns it).
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    /// A copy of a QVChannelShape without parent folder (caller owns it); the copy flags
    /// are not used. Null when `source` is not a QVChannelShape.
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    QVChannelBase* createChannel(const KWString& name, std::uint32_t channelID) override;
    QVChannelBase* createChannelCopy(QVChannelBase* source, std::uint32_t copyFlags) override;
};
