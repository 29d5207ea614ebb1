#pragma once

#include <Talvex/Application/QVSceneNodeFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVAudioTrack;

/// Makes audio tracks: copies of a prototype QVAudioTrack (QVSceneNodeFactoryT).
class QV_EXPORT QVAudioTrack_Factory : public QVSceneNodeFactoryT<QVAudioTrack> {
public:
    QVAudioTrack_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVAudioTrack_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVAudioTrack_Factory* _instance;
};
