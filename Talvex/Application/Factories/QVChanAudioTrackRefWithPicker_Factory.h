#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChanAudioTrackRefWithPicker;

/// The factory of QVChanAudioTrackRefWithPicker (audio-track references with an object picker).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChanAudioTrackRefWithPicker_Factory
    : public QVCoreChannelFactory<QVChanAudioTrackRefWithPicker_Factory, QVChanAudioTrackRefWithPicker> {
public:
    /// 1E68DED2-4A54-435D-9151-2122717C74B5
    static constexpr KWUUID kClassID{0x1E68DED2u, 0x4A54435Du, 0x91512122u, 0x717C74B5u};
    /// F112CFDE-0D76-11D7-83C8-000393670732 (the channel library's channel base)
    static constexpr KWUUID kParentID{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChanAudioTrackRefWithPicker_Factory* _instance;

    QVChanAudioTrackRefWithPicker_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChanAudioTrackRefWithPicker_Factory() override;
};
