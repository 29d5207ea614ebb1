#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelFactory.h>

#include <kernwell/KWSingleton.h>
#include <kernwell/KWUUID.h>

#include <cstdint>

/// The factory of QVChannelEnumRetime (retime-mode enumerations).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChannelEnumRetime_Factory : public QVChannelFactory, public KWSingleton {
public:
    /// 01D44477-F47B-4E52-9C34-B7C62188D293
    static constexpr KWUUID kClassID{0x01D44477u, 0xF47B4E52u, 0x9C34B7C6u, 0x2188D293u};
    /// F112CFDE-0D76-11D7-83C8-000393670732 (the channel library's channel base)
    static constexpr KWUUID kParentID{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChannelEnumRetime_Factory* _instance;
    /// The one instance, made on first call with kClassID, kParentID and kFlags (not registered
    /// here: the start-up registration adds it). Not synchronised.
    static QVChannelEnumRetime_Factory* getInstance();

    QVChannelEnumRetime_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChannelEnumRetime_Factory() override;

    /// A new QVChannelEnumRetime with this factory, the name and the ID, without parent folder
    /// (caller owns it).
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    /// A copy of a QVChannelEnumRetime without parent folder (caller owns it); the copy flags
    /// are not used. Null when `source` is not a QVChannelEnumRetime.
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    QVChannelBase* createChannel(const KWString& name, std::uint32_t channelID) override;
    QVChannelBase* createChannelCopy(QVChannelBase* source, std::uint32_t copyFlags) override;
};
