#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChannelSceneNode;

/// The factory of QVChannelSceneNode (root channel folders of scene nodes).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChannelSceneNode_Factory
    : public QVCoreChannelFactory<QVChannelSceneNode_Factory, QVChannelSceneNode> {
public:
    /// 4501570C-44A0-11D7-BC8D-000393D68F0A
    static constexpr KWUUID kClassID{0x4501570Cu, 0x44A011D7u, 0xBC8D0003u, 0x93D68F0Au};
    /// 3C902211-4465-11D7-887B-00039366FB58 (QVChannelObjectRoot_Factory)
    static constexpr KWUUID kParentID{0x3C902211u, 0x446511D7u, 0x887B0003u, 0x9366FB58u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChannelSceneNode_Factory* _instance;

    QVChannelSceneNode_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChannelSceneNode_Factory() override;
};
