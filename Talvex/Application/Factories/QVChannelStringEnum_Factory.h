#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChannelStringEnum;

/// The factory of QVChannelStringEnum (string enumerations).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChannelStringEnum_Factory
    : public QVCoreChannelFactory<QVChannelStringEnum_Factory, QVChannelStringEnum> {
public:
    /// D5D40FAA-C49E-42AA-A020-FFB91B6E485A
    static constexpr KWUUID kClassID{0xD5D40FAAu, 0xC49E42AAu, 0xA020FFB9u, 0x1B6E485Au};
    /// 558F10B4-A1C0-11D7-9989-00039389B702 (the channel library's enumeration)
    static constexpr KWUUID kParentID{0x558F10B4u, 0xA1C011D7u, 0x99890003u, 0x9389B702u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChannelStringEnum_Factory* _instance;

    QVChannelStringEnum_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChannelStringEnum_Factory() override;
};
