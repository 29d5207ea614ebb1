#pragma once

#include <Talvex/Application/QVSceneNodeFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVAudioMasterTrack;

/// Makes master audio tracks: copies of a prototype QVAudioMasterTrack (QVSceneNodeFactoryT).
class QV_EXPORT QVAudioMasterTrack_Factory : public QVSceneNodeFactoryT<QVAudioMasterTrack> {
public:
    QVAudioMasterTrack_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVAudioMasterTrack_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVAudioMasterTrack_Factory* _instance;
};
