#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChannelMaterialRoot;

/// The factory of QVChannelMaterialRoot channels: creates them and copies them (without parent folder);
/// keeps no prototype. A hidden channel factory with the common channel-factory answers.
class QV_EXPORT QVChannelMaterialRoot_Factory
    : public QVCoreChannelFactory<QVChannelMaterialRoot_Factory, QVChannelMaterialRoot> {
public:
    /// 41EEBC51-C674-41B5-B04C-A9DFAB353AB9
    static constexpr KWUUID kClassID{0x41EEBC51u, 0xC67441B5u, 0xB04CA9DFu, 0xAB353AB9u};
    /// 3C902211-4465-11D7-887B-00039366FB58 (QVChannelObjectRoot_Factory)
    static constexpr KWUUID kParentID{0x3C902211u, 0x446511D7u, 0x887B0003u, 0x9366FB58u};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChannelMaterialRoot_Factory* _instance;

    QVChannelMaterialRoot_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChannelMaterialRoot_Factory() override;
};
