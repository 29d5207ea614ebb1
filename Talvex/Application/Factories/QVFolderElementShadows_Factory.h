#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVFolderElementShadows;

/// The factory of QVFolderElementShadows folders. Made on first use by the
/// folder itself and never entered in the factory registry: element shadow
/// folders are always made by their element.
class QV_EXPORT QVFolderElementShadows_Factory
    : public QVCoreChannelFactory<QVFolderElementShadows_Factory, QVFolderElementShadows> {
public:
    /// EC8D0961-1E42-4D82-8A2C-DD807C061A22
    static constexpr KWUUID kClassID{0xEC8D0961u, 0x1E424D82u, 0x8A2CDD80u, 0x7C061A22u};
    /// E7BF3809-2290-11D7-98E5-00039389B702 (QVChannelFolder_Factory)
    static constexpr KWUUID kParentID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u};
    static constexpr std::uint32_t kFlags = 1;

    static QVFolderElementShadows_Factory* _instance;

    QVFolderElementShadows_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVFolderElementShadows_Factory() override;
};
