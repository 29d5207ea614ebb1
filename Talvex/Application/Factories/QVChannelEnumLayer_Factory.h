#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelFactory.h>

#include <kernwell/KWSingleton.h>
#include <kernwell/KWUUID.h>

#include <cstdint>

/// The factory of QVChannelEnumLayer (image-layer enumerations).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChannelEnumLayer_Factory : public QVChannelFactory, public KWSingleton {
public:
    /// 3DB47782-81AE-4032-9933-A4F52D893282
    static constexpr KWUUID kClassID{0x3DB47782u, 0x81AE4032u, 0x9933A4F5u, 0x2D893282u};
    /// F112CFDE-0D76-11D7-83C8-000393670732 (the channel library's channel base)
    static constexpr KWUUID kParentID{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChannelEnumLayer_Factory* _instance;
    /// The one instance, made on first call with kClassID, kParentID and kFlags (not registered
    /// here: the start-up registration adds it). Not synchronised.
    static QVChannelEnumLayer_Factory* getInstance();

    QVChannelEnumLayer_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChannelEnumLayer_Factory() override;

    /// A new QVChannelEnumLayer with this factory, the name and the ID, without parent folder
    /// (caller owns it).
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    /// A copy of a QVChannelEnumLayer without parent folder (caller owns it); the copy flags
    /// are not used. Null when `source` is not a QVChannelEnumLayer.
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    QVChannelBase* createChannel(const KWString& name, std::uint32_t channelID) override;
    QVChannelBase* createChannelCopy(QVChannelBase* source, std::uint32_t copyFlags) override;
};
