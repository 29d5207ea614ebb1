#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChanElementOrFootageRef;
class QVChanSceneNodeRef;

/// The factory of QVChanElementOrFootageRef (references to an element or a footage item as image source).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
/// Copies accept any QVChanSceneNodeRef as source.
class QV_EXPORT QVChanElementOrFootageRef_Factory
    : public QVCoreChannelFactory<QVChanElementOrFootageRef_Factory, QVChanElementOrFootageRef, QVChanSceneNodeRef> {
public:
    /// 39A1239F-AC39-11D7-AB57-00039366FB58
    static constexpr KWUUID kClassID{0x39A1239Fu, 0xAC3911D7u, 0xAB570003u, 0x9366FB58u};
    /// 306AF263-7123-11D7-9CE1-00039366FB58 (QVChanSceneNodeRef_Factory)
    static constexpr KWUUID kParentID{0x306AF263u, 0x712311D7u, 0x9CE10003u, 0x9366FB58u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChanElementOrFootageRef_Factory* _instance;

    QVChanElementOrFootageRef_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChanElementOrFootageRef_Factory() override;
};
