#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChannelMaterialMapTransform;

/// The factory of QVChannelMaterialMapTransform channels: creates them and copies them (without parent folder);
/// keeps no prototype. A hidden channel factory with the common channel-factory answers.
/// Channels are made with no channel flags.
class QV_EXPORT QVChannelMaterialMapTransform_Factory
    : public QVCoreChannelFactory<QVChannelMaterialMapTransform_Factory, QVChannelMaterialMapTransform> {
public:
    /// D93A6193-C334-4CE7-B6CC-0AA8293E8C87
    static constexpr KWUUID kClassID{0xD93A6193u, 0xC3344CE7u, 0xB6CC0AA8u, 0x293E8C87u};
    /// E7BF3809-2290-11D7-98E5-00039389B702 (QVChannelFolder_Factory)
    static constexpr KWUUID kParentID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChannelMaterialMapTransform_Factory* _instance;

    QVChannelMaterialMapTransform_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChannelMaterialMapTransform_Factory() override;
};
