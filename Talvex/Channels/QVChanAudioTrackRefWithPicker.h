#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChanSceneNodeRefWithPicker.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

/// A picker reference to an audio track: accepts the master audio track and
/// audio tracks.
///
/// Every constructor builds the picker reference and then appends the class's
/// accepted identifiers; owners reconfigure it afterwards.
class QV_EXPORT QVChanAudioTrackRefWithPicker : public QVChanSceneNodeRefWithPicker {
public:
    /// The factory identifiers appended to the accepted list, in order.
    /// 6B337E9C-21AA-11D7-A087-00039375D2BA (QVAudioMasterTrack)
    static constexpr KWUUID kAudioMasterTrackFactoryID = qvChanRefClassID::kMasterAudioTrack;
    /// 13E8C166-21AA-11D7-979E-00039375D2BA (QVAudioTrack)
    static constexpr KWUUID kAudioTrackFactoryID = qvChanRefClassID::kAudioTrack;

    /// With the class's own factory.
    QVChanAudioTrackRefWithPicker(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    QVChanAudioTrackRefWithPicker(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                  std::uint64_t flags);
    /// As the forms without a value: the value is not used.
    QVChanAudioTrackRefWithPicker(double value, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                  std::uint64_t flags);
    QVChanAudioTrackRefWithPicker(QVFactory* factory, double value, const KWString& name, QVChannelFolder* parent,
                                  std::uint32_t id, std::uint64_t flags);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChanAudioTrackRefWithPicker(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` (lists, filters, flags, permissions), appended to
    /// `parent` unless it is null; the class's identifiers are appended
    /// again, so the copy holds them twice (the flags do not change).
    QVChanAudioTrackRefWithPicker(const QVChanAudioTrackRefWithPicker& other, QVChannelFolder* parent);
    /// A copy of the same class without parent folder, as the factory's copy
    /// operation makes it (a copied folder keeps the typed picker).
    QVChannelBase* clone() const override;
    /// A fresh picker of `factory` (empty name, next ID, flags 0, empty
    /// lists) with the class's identifiers; the prototype is not used.
    QVChanAudioTrackRefWithPicker(QVFactory* factory, const QVChanAudioTrackRefWithPicker& prototype,
                                  QVChannelFolder* parent);
    ~QVChanAudioTrackRefWithPicker() override;

private:
    void acceptOwnTypes();
};
