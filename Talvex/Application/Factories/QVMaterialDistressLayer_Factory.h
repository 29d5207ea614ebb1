#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVMaterialDistressLayer;

/// The factory of QVMaterialDistressLayer channels: creates them and copies them (without parent folder);
/// keeps no prototype. A hidden channel factory with the common channel-factory answers.
class QV_EXPORT QVMaterialDistressLayer_Factory
    : public QVCoreChannelFactory<QVMaterialDistressLayer_Factory, QVMaterialDistressLayer> {
public:
    /// F39E44A0-6D58-4E63-86A7-3B7695B57B41
    static constexpr KWUUID kClassID{0xF39E44A0u, 0x6D584E63u, 0x86A73B76u, 0x95B57B41u};
    /// E7BF3809-2290-11D7-98E5-00039389B702 (QVChannelFolder_Factory)
    static constexpr KWUUID kParentID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVMaterialDistressLayer_Factory* _instance;

    QVMaterialDistressLayer_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVMaterialDistressLayer_Factory() override;
};
