#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChanElementRef;
class QVChanSceneNodeRef;

/// The factory of QVChanElementRef (reference channels restricted to elements).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
/// Copies accept any QVChanSceneNodeRef as source.
class QV_EXPORT QVChanElementRef_Factory
    : public QVCoreChannelFactory<QVChanElementRef_Factory, QVChanElementRef, QVChanSceneNodeRef> {
public:
    /// 01B02B12-AC21-11D7-8381-00039366FB58
    static constexpr KWUUID kClassID{0x01B02B12u, 0xAC2111D7u, 0x83810003u, 0x9366FB58u};
    /// F112CFDE-0D76-11D7-83C8-000393670732 (the channel library's channel base)
    static constexpr KWUUID kParentID{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChanElementRef_Factory* _instance;

    QVChanElementRef_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChanElementRef_Factory() override;
};
