#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChanTransformNodeRef;
class QVChanSceneNodeRef;

/// The factory of QVChanTransformNodeRef (reference channels restricted to transform nodes).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
/// Copies accept any QVChanSceneNodeRef as source.
class QV_EXPORT QVChanTransformNodeRef_Factory
    : public QVCoreChannelFactory<QVChanTransformNodeRef_Factory, QVChanTransformNodeRef, QVChanSceneNodeRef> {
public:
    /// 9889FB3E-AC30-11D7-A674-00039366FB58
    static constexpr KWUUID kClassID{0x9889FB3Eu, 0xAC3011D7u, 0xA6740003u, 0x9366FB58u};
    /// F112CFDE-0D76-11D7-83C8-000393670732 (the channel library's channel base)
    static constexpr KWUUID kParentID{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChanTransformNodeRef_Factory* _instance;

    QVChanTransformNodeRef_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChanTransformNodeRef_Factory() override;
};
