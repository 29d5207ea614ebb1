#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVMaterialBumpMapLayer;

/// The factory of QVMaterialBumpMapLayer channels: creates them and copies them (without parent folder);
/// keeps no prototype. A hidden channel factory with the common channel-factory answers.
class QV_EXPORT QVMaterialBumpMapLayer_Factory
    : public QVCoreChannelFactory<QVMaterialBumpMapLayer_Factory, QVMaterialBumpMapLayer> {
public:
    /// 70F24EA3-7AB1-436B-86ED-D760321E8196
    static constexpr KWUUID kClassID{0x70F24EA3u, 0x7AB1436Bu, 0x86EDD760u, 0x321E8196u};
    /// E7BF3809-2290-11D7-98E5-00039389B702 (QVChannelFolder_Factory)
    static constexpr KWUUID kParentID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVMaterialBumpMapLayer_Factory* _instance;

    QVMaterialBumpMapLayer_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVMaterialBumpMapLayer_Factory() override;
};
