#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVAudioTrackBase.h>

/// The master track through which a scene's audio is mixed.
class QV_EXPORT QVAudioMasterTrack : public QVAudioTrackBase {
public:
    QVAudioMasterTrack(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVAudioMasterTrack(QVAudioMasterTrack& source, std::uint32_t copyFlags);
    ~QVAudioMasterTrack() override;
};
