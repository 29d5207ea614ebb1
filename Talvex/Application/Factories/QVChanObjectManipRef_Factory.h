#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChanObjectManipRef;

/// The factory of QVChanObjectManipRef (reference channels to any object).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChanObjectManipRef_Factory
    : public QVCoreChannelFactory<QVChanObjectManipRef_Factory, QVChanObjectManipRef> {
public:
    /// 9849F8AA-A6B3-11D8-BA60-000A95B0025A
    static constexpr KWUUID kClassID{0x9849F8AAu, 0xA6B311D8u, 0xBA60000Au, 0x95B0025Au};
    /// F112CFDE-0D76-11D7-83C8-000393670732 (the channel library's channel base)
    static constexpr KWUUID kParentID{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChanObjectManipRef_Factory* _instance;

    QVChanObjectManipRef_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChanObjectManipRef_Factory() override;
};
