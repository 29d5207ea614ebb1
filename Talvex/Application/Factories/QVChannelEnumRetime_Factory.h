#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChannelEnumRetime;

/// The factory of QVChannelEnumRetime (retime-mode enumerations).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChannelEnumRetime_Factory
    : public QVCoreChannelFactory<QVChannelEnumRetime_Factory, QVChannelEnumRetime> {
public:
    /// 01D44477-F47B-4E52-9C34-B7C62188D293
    static constexpr KWUUID kClassID{0x01D44477u, 0xF47B4E52u, 0x9C34B7C6u, 0x2188D293u};
    /// F112CFDE-0D76-11D7-83C8-000393670732 (the channel library's channel base)
    static constexpr KWUUID kParentID{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChannelEnumRetime_Factory* _instance;

    QVChannelEnumRetime_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChannelEnumRetime_Factory() override;
};
