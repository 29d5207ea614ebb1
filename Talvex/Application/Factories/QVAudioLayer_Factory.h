#pragma once

#include <Talvex/Application/QVSceneNodeFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVAudioLayer;

/// Makes audio layers: copies of a prototype QVAudioLayer (QVSceneNodeFactoryT).
class QV_EXPORT QVAudioLayer_Factory : public QVSceneNodeFactoryT<QVAudioLayer> {
public:
    QVAudioLayer_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVAudioLayer_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVAudioLayer_Factory* _instance;
};
