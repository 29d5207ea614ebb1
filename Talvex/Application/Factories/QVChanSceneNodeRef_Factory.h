#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChanSceneNodeRef;

/// The factory of QVChanSceneNodeRef (reference channels restricted to scene nodes).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChanSceneNodeRef_Factory
    : public QVCoreChannelFactory<QVChanSceneNodeRef_Factory, QVChanSceneNodeRef> {
public:
    /// 306AF263-7123-11D7-9CE1-00039366FB58
    static constexpr KWUUID kClassID{0x306AF263u, 0x712311D7u, 0x9CE10003u, 0x9366FB58u};
    /// 9849F8AA-A6B3-11D8-BA60-000A95B0025A (QVChanObjectManipRef_Factory)
    static constexpr KWUUID kParentID{0x9849F8AAu, 0xA6B311D8u, 0xBA60000Au, 0x95B0025Au};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChanSceneNodeRef_Factory* _instance;

    QVChanSceneNodeRef_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChanSceneNodeRef_Factory() override;
};
