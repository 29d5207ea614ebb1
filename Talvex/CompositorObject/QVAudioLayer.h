#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

/// The container of a media item's audio tracks in the audio list.
class QV_EXPORT QVAudioLayer : public QVSceneNode {
public:
    QVAudioLayer(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVAudioLayer(const QVAudioLayer& source, std::uint32_t copyFlags);
    ~QVAudioLayer() override;
};
