#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChannelBlendMode;

/// The factory of QVChannelBlendMode (blend-mode enumerations).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChannelBlendMode_Factory
    : public QVCoreChannelFactory<QVChannelBlendMode_Factory, QVChannelBlendMode> {
public:
    /// 1E5140E0-5329-11D7-BCAF-00039389B702
    static constexpr KWUUID kClassID{0x1E5140E0u, 0x532911D7u, 0xBCAF0003u, 0x9389B702u};
    /// 558F10B4-A1C0-11D7-9989-00039389B702 (the channel library's enumeration)
    static constexpr KWUUID kParentID{0x558F10B4u, 0xA1C011D7u, 0x99890003u, 0x9389B702u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChannelBlendMode_Factory* _instance;

    QVChannelBlendMode_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChannelBlendMode_Factory() override;
};
