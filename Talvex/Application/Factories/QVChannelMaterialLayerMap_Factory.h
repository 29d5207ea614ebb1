#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChannelMaterialLayerMap;

/// The factory of QVChannelMaterialLayerMap channels: creates them and copies them (without parent folder);
/// keeps no prototype. A hidden channel factory with the common channel-factory answers.
class QV_EXPORT QVChannelMaterialLayerMap_Factory
    : public QVCoreChannelFactory<QVChannelMaterialLayerMap_Factory, QVChannelMaterialLayerMap> {
public:
    /// D43807A6-C3DA-4765-A657-E51766C5849F
    static constexpr KWUUID kClassID{0xD43807A6u, 0xC3DA4765u, 0xA657E517u, 0x66C5849Fu};
    /// FF72F558-29E2-11D8-AA42-000A95AFC10A (QVChannelImageWithOptions_Factory)
    static constexpr KWUUID kParentID{0xFF72F558u, 0x29E211D8u, 0xAA42000Au, 0x95AFC10Au};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChannelMaterialLayerMap_Factory* _instance;

    QVChannelMaterialLayerMap_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChannelMaterialLayerMap_Factory() override;
};
