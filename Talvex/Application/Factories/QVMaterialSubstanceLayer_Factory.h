#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVMaterialSubstanceLayer;

/// The factory of QVMaterialSubstanceLayer channels: creates them and copies them (without parent folder);
/// keeps no prototype. A hidden channel factory with the common channel-factory answers.
class QV_EXPORT QVMaterialSubstanceLayer_Factory
    : public QVCoreChannelFactory<QVMaterialSubstanceLayer_Factory, QVMaterialSubstanceLayer> {
public:
    /// 1C5986A3-4E96-46E0-8FA8-E92B03BA1AAF
    static constexpr KWUUID kClassID{0x1C5986A3u, 0x4E9646E0u, 0x8FA8E92Bu, 0x03BA1AAFu};
    /// E7BF3809-2290-11D7-98E5-00039389B702 (QVChannelFolder_Factory)
    static constexpr KWUUID kParentID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVMaterialSubstanceLayer_Factory* _instance;

    QVMaterialSubstanceLayer_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVMaterialSubstanceLayer_Factory() override;
};
