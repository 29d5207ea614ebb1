#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChanSceneNodeRefWithPicker.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

/// A picker reference to an audio track; accepts the master audio track and audio
/// tracks.
class QV_EXPORT QVChanAudioTrackRefWithPicker : public QVChanSceneNodeRefWithPicker {
public:
    /// Factory identifiers of the object types the picker accepts.
    /// 6B337E9C-21AA-11D7-A087-00039375D2BA (QVAudioMasterTrack_Factory)
    static constexpr KWUUID kAudioMasterTrackFactoryID{0x6B337E9Cu, 0x21AA11D7u, 0xA0870003u, 0x9375D2BAu};
    /// 13E8C166-21AA-11D7-979E-00039375D2BA (QVAudioTrack_Factory)
    static constexpr KWUUID kAudioTrackFactoryID{0x13E8C166u, 0x21AA11D7u, 0x979E0003u, 0x9375D2BAu};

    /// No parent folder, flags 0; accepts the identifiers below.
    QVChanAudioTrackRefWithPicker(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` (its lists included), appended to `parent` unless it is
    /// null; appends the class's identifiers again, so the copy holds them twice.
    QVChanAudioTrackRefWithPicker(const QVChanAudioTrackRefWithPicker& other, QVChannelFolder* parent);
    ~QVChanAudioTrackRefWithPicker() override;

private:
    void acceptOwnTypes();
};
