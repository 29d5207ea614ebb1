#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChanRotoshapeRef;
class QVChanSceneNodeRef;

/// The factory of QVChanRotoshapeRef (reference channels restricted to shapes).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
/// Copies accept any QVChanSceneNodeRef as source.
class QV_EXPORT QVChanRotoshapeRef_Factory
    : public QVCoreChannelFactory<QVChanRotoshapeRef_Factory, QVChanRotoshapeRef, QVChanSceneNodeRef> {
public:
    /// 4D8C6F97-2EAA-11D8-9831-000A95B0025A
    static constexpr KWUUID kClassID{0x4D8C6F97u, 0x2EAA11D8u, 0x9831000Au, 0x95B0025Au};
    /// F112CFDE-0D76-11D7-83C8-000393670732 (the channel library's channel base)
    static constexpr KWUUID kParentID{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChanRotoshapeRef_Factory* _instance;

    QVChanRotoshapeRef_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChanRotoshapeRef_Factory() override;
};
