#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVFolderLightShadow;

/// The factory of QVFolderLightShadow folders (a light's shadow settings):
/// creates them and copies them without parent folder; keeps no prototype.
class QV_EXPORT QVFolderLightShadow_Factory
    : public QVCoreChannelFactory<QVFolderLightShadow_Factory, QVFolderLightShadow> {
public:
    /// EC8D0961-1E42-4D82-8A2C-DD807C061A22
    static constexpr KWUUID kClassID{0xEC8D0961u, 0x1E424D82u, 0x8A2CDD80u, 0x7C061A22u};
    /// E7BF3809-2290-11D7-98E5-00039389B702 (QVChannelFolder_Factory)
    static constexpr KWUUID kParentID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u};

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVFolderLightShadow_Factory* _instance;

    QVFolderLightShadow_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVFolderLightShadow_Factory() override;
};
