#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <paramlink/QVChannelEnum.h>

#include <cstdint>

/// The track one vertex of a Track Points behaviour follows: 0 none, k ≥ 1
/// the track k − 1 of the behaviour's associated tracker. Its ID is the
/// vertex index; the item list is the associated tracker's shown tracks.
class BH_EXPORT QVShapeVertexToTrack : public QVChannelEnum {
public:
    QVShapeVertexToTrack(QVChannelFolder* folder, std::uint32_t id, int value);
    QVShapeVertexToTrack(const QVShapeVertexToTrack& other, QVChannelFolder* folder);
    ~QVShapeVertexToTrack() override;
};
