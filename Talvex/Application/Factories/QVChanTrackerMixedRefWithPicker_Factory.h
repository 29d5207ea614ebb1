#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChanTrackerMixedRefWithPicker;

/// The factory of QVChanTrackerMixedRefWithPicker (tracker references with an object picker).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChanTrackerMixedRefWithPicker_Factory
    : public QVCoreChannelFactory<QVChanTrackerMixedRefWithPicker_Factory, QVChanTrackerMixedRefWithPicker> {
public:
    /// 41623209-BB70-48A3-9A90-22B2FFACADDB
    static constexpr KWUUID kClassID{0x41623209u, 0xBB7048A3u, 0x9A9022B2u, 0xFFACADDBu};
    /// F112CFDE-0D76-11D7-83C8-000393670732 (the channel library's channel base)
    static constexpr KWUUID kParentID{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChanTrackerMixedRefWithPicker_Factory* _instance;

    QVChanTrackerMixedRefWithPicker_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChanTrackerMixedRefWithPicker_Factory() override;
};
