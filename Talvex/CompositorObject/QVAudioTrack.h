#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVAudioTrackBase.h>

/// An audio track: plays the sound of one media item.
class QV_EXPORT QVAudioTrack : public QVAudioTrackBase {
public:
    QVAudioTrack(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVAudioTrack(QVAudioTrack& source, std::uint32_t copyFlags);
    ~QVAudioTrack() override;
};
