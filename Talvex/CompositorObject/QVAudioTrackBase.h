#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

/// The base of the audio nodes of a scene (tracks and the master track).
class QV_EXPORT QVAudioTrackBase : public QVSceneNode {
public:
    QVAudioTrackBase(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVAudioTrackBase(QVAudioTrackBase& source, std::uint32_t copyFlags);
    ~QVAudioTrackBase() override;
};
