#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChanShapeMaskRefWithPicker;

/// The factory of QVChanShapeMaskRefWithPicker (shape-mask references with an object picker).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChanShapeMaskRefWithPicker_Factory
    : public QVCoreChannelFactory<QVChanShapeMaskRefWithPicker_Factory, QVChanShapeMaskRefWithPicker> {
public:
    /// F5A70C57-9FCF-4AAC-AA4B-91EEC90EA3E8
    static constexpr KWUUID kClassID{0xF5A70C57u, 0x9FCF4AACu, 0xAA4B91EEu, 0xC90EA3E8u};
    /// 9859CB2B-8086-4E1F-AFCE-618D25BC2377 (QVChanObjectRefWithPicker_Factory)
    static constexpr KWUUID kParentID{0x9859CB2Bu, 0x80864E1Fu, 0xAFCE618Du, 0x25BC2377u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChanShapeMaskRefWithPicker_Factory* _instance;

    QVChanShapeMaskRefWithPicker_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChanShapeMaskRefWithPicker_Factory() override;
};
