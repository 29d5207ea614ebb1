#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChanCameraRefWithPicker;

/// The factory of QVChanCameraRefWithPicker (camera references with an object picker).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChanCameraRefWithPicker_Factory
    : public QVCoreChannelFactory<QVChanCameraRefWithPicker_Factory, QVChanCameraRefWithPicker> {
public:
    /// 32623A65-D31F-4804-AA50-145CF39CC680
    static constexpr KWUUID kClassID{0x32623A65u, 0xD31F4804u, 0xAA50145Cu, 0xF39CC680u};
    /// F112CFDE-0D76-11D7-83C8-000393670732 (the channel library's channel base)
    static constexpr KWUUID kParentID{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChanCameraRefWithPicker_Factory* _instance;

    QVChanCameraRefWithPicker_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChanCameraRefWithPicker_Factory() override;
};
