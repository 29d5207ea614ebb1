#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVFolderMaterialProperties;

/// The factory of QVFolderMaterialProperties channels: creates them and copies them (without parent folder);
/// keeps no prototype. A hidden channel factory with the common channel-factory answers.
class QV_EXPORT QVFolderMaterialProperties_Factory
    : public QVCoreChannelFactory<QVFolderMaterialProperties_Factory, QVFolderMaterialProperties> {
public:
    /// 66FC2D2F-BB3E-4407-9C8F-F0BD99C07138
    static constexpr KWUUID kClassID{0x66FC2D2Fu, 0xBB3E4407u, 0x9C8FF0BDu, 0x99C07138u};
    /// E7BF3809-2290-11D7-98E5-00039389B702 (QVChannelFolder_Factory)
    static constexpr KWUUID kParentID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVFolderMaterialProperties_Factory* _instance;

    QVFolderMaterialProperties_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVFolderMaterialProperties_Factory() override;
};
