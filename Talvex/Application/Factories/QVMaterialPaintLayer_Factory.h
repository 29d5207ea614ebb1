#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVMaterialPaintLayer;

/// The factory of QVMaterialPaintLayer channels: creates them and copies them (without parent folder);
/// keeps no prototype. A hidden channel factory with the common channel-factory answers.
class QV_EXPORT QVMaterialPaintLayer_Factory
    : public QVCoreChannelFactory<QVMaterialPaintLayer_Factory, QVMaterialPaintLayer> {
public:
    /// D710FAA3-45EF-4A0E-A8C6-66CC5DE3DAAB
    static constexpr KWUUID kClassID{0xD710FAA3u, 0x45EF4A0Eu, 0xA8C666CCu, 0x5DE3DAABu};
    /// E7BF3809-2290-11D7-98E5-00039389B702 (QVChannelFolder_Factory)
    static constexpr KWUUID kParentID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVMaterialPaintLayer_Factory* _instance;

    QVMaterialPaintLayer_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVMaterialPaintLayer_Factory() override;
};
