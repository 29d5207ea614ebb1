#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChanObjectRefWithPicker;

/// The factory of QVChanObjectRefWithPicker (object references with an object picker).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChanObjectRefWithPicker_Factory
    : public QVCoreChannelFactory<QVChanObjectRefWithPicker_Factory, QVChanObjectRefWithPicker> {
public:
    /// 9859CB2B-8086-4E1F-AFCE-618D25BC2377
    static constexpr KWUUID kClassID{0x9859CB2Bu, 0x80864E1Fu, 0xAFCE618Du, 0x25BC2377u};
    /// 9849F8AA-A6B3-11D8-BA60-000A95B0025A (QVChanObjectManipRef_Factory)
    static constexpr KWUUID kParentID{0x9849F8AAu, 0xA6B311D8u, 0xBA60000Au, 0x95B0025Au};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChanObjectRefWithPicker_Factory* _instance;

    QVChanObjectRefWithPicker_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChanObjectRefWithPicker_Factory() override;
};
