#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChanImageNodeRef;
class QVChanSceneNodeRef;

/// The factory of QVChanImageNodeRef (reference channels restricted to image nodes).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
/// Copies accept any QVChanSceneNodeRef as source.
class QV_EXPORT QVChanImageNodeRef_Factory
    : public QVCoreChannelFactory<QVChanImageNodeRef_Factory, QVChanImageNodeRef, QVChanSceneNodeRef> {
public:
    /// 2C2A77C6-7EB9-4796-8616-BD0B323143B4
    static constexpr KWUUID kClassID{0x2C2A77C6u, 0x7EB94796u, 0x8616BD0Bu, 0x323143B4u};
    /// F112CFDE-0D76-11D7-83C8-000393670732 (the channel library's channel base)
    static constexpr KWUUID kParentID{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChanImageNodeRef_Factory* _instance;

    QVChanImageNodeRef_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChanImageNodeRef_Factory() override;
};
