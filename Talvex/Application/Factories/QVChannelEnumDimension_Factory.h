#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChannelEnumDimension;

/// The factory of QVChannelEnumDimension (group dimension-type enumerations).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChannelEnumDimension_Factory
    : public QVCoreChannelFactory<QVChannelEnumDimension_Factory, QVChannelEnumDimension> {
public:
    /// 0A1B693A-74B5-4211-8485-3480D22903F9
    static constexpr KWUUID kClassID{0x0A1B693Au, 0x74B54211u, 0x84853480u, 0xD22903F9u};
    /// 558F10B4-A1C0-11D7-9989-00039389B702 (the channel library's enumeration)
    static constexpr KWUUID kParentID{0x558F10B4u, 0xA1C011D7u, 0x99890003u, 0x9389B702u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChannelEnumDimension_Factory* _instance;

    QVChannelEnumDimension_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChannelEnumDimension_Factory() override;
};
