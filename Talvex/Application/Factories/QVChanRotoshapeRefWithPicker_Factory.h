#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChanRotoshapeRefWithPicker;

/// The factory of QVChanRotoshapeRefWithPicker (shape references with an object picker).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChanRotoshapeRefWithPicker_Factory
    : public QVCoreChannelFactory<QVChanRotoshapeRefWithPicker_Factory, QVChanRotoshapeRefWithPicker> {
public:
    /// 96F143FA-0B3E-4010-B593-6A966DB77A1A
    static constexpr KWUUID kClassID{0x96F143FAu, 0x0B3E4010u, 0xB5936A96u, 0x6DB77A1Au};
    /// F112CFDE-0D76-11D7-83C8-000393670732 (the channel library's channel base)
    static constexpr KWUUID kParentID{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChanRotoshapeRefWithPicker_Factory* _instance;

    QVChanRotoshapeRefWithPicker_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChanRotoshapeRefWithPicker_Factory() override;
};
