#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChanFootageRef;
class QVChanSceneNodeRef;

/// The factory of QVChanFootageRef (reference channels restricted to footage).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
/// Copies accept any QVChanSceneNodeRef as source.
class QV_EXPORT QVChanFootageRef_Factory
    : public QVCoreChannelFactory<QVChanFootageRef_Factory, QVChanFootageRef, QVChanSceneNodeRef> {
public:
    /// F446726F-52B9-11D9-825C-000A95B002A0
    static constexpr KWUUID kClassID{0xF446726Fu, 0x52B911D9u, 0x825C000Au, 0x95B002A0u};
    /// F112CFDE-0D76-11D7-83C8-000393670732 (the channel library's channel base)
    static constexpr KWUUID kParentID{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChanFootageRef_Factory* _instance;

    QVChanFootageRef_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChanFootageRef_Factory() override;
};
