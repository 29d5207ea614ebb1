#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChanFootageRefWithPicker;

/// The factory of QVChanFootageRefWithPicker (footage references with an object picker).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChanFootageRefWithPicker_Factory
    : public QVCoreChannelFactory<QVChanFootageRefWithPicker_Factory, QVChanFootageRefWithPicker> {
public:
    /// 046E7C74-FD73-4809-885D-35E99AC9EEB2
    static constexpr KWUUID kClassID{0x046E7C74u, 0xFD734809u, 0x885D35E9u, 0x9AC9EEB2u};
    /// 9859CB2B-8086-4E1F-AFCE-618D25BC2377 (QVChanObjectRefWithPicker_Factory)
    static constexpr KWUUID kParentID{0x9859CB2Bu, 0x80864E1Fu, 0xAFCE618Du, 0x25BC2377u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChanFootageRefWithPicker_Factory* _instance;

    QVChanFootageRefWithPicker_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChanFootageRefWithPicker_Factory() override;
};
