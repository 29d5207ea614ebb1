#pragma once

#include <Talvex/Application/QVSceneNodeFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVAudioTrackBase;

/// Makes audio nodes: copies of a prototype QVAudioTrackBase (QVSceneNodeFactoryT).
class QV_EXPORT QVAudioTrackBase_Factory : public QVSceneNodeFactoryT<QVAudioTrackBase> {
public:
    QVAudioTrackBase_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVAudioTrackBase_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVAudioTrackBase_Factory* _instance;
};
