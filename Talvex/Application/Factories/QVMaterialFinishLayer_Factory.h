#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVMaterialFinishLayer;

/// The factory of QVMaterialFinishLayer channels: creates them and copies them (without parent folder);
/// keeps no prototype. A hidden channel factory with the common channel-factory answers.
class QV_EXPORT QVMaterialFinishLayer_Factory
    : public QVCoreChannelFactory<QVMaterialFinishLayer_Factory, QVMaterialFinishLayer> {
public:
    /// 14C7A172-CA7C-43EF-B285-00854DE47BB3
    static constexpr KWUUID kClassID{0x14C7A172u, 0xCA7C43EFu, 0xB2850085u, 0x4DE47BB3u};
    /// E7BF3809-2290-11D7-98E5-00039389B702 (QVChannelFolder_Factory)
    static constexpr KWUUID kParentID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVMaterialFinishLayer_Factory* _instance;

    QVMaterialFinishLayer_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVMaterialFinishLayer_Factory() override;
};
