#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <cstdint>

/// A media item of the project's media list.
class QV_EXPORT QVFootage : public QVSceneNode {
public:
    QVFootage(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVFootage(QVFootage& source, std::uint32_t copyFlags);
    ~QVFootage() override;

    /// The number of layers of the footage's media (1 for a still image and
    /// while no media is bound).
    virtual std::int32_t getLayers() const;
    /// The number of audio tracks of the footage (1 for a still and while no
    /// media is bound).
    virtual std::int32_t getAudioTracks() const;
};
