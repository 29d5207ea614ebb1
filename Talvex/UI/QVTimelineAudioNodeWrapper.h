#pragma once

#include <Talvex/UI/QVTimelineNodeWrapper.h>

/// A row of the audio timeline's list: an audio track or a behaviour. Its
/// children are what an audio iterator over its node yields; audio rows
/// never get a group header.
class QV_EXPORT QVTimelineAudioNodeWrapper : public QVTimelineNodeWrapper {
public:
    using QVTimelineNodeWrapper::QVTimelineNodeWrapper;
    ~QVTimelineAudioNodeWrapper() override;

    bool isAudioTrack() const override;
    bool displayAsGroup() const override { return false; }
    /// The objects an audio iterator over the row's node yields, with the
    /// list's show-behaviours switch and search string (0 without a node).
    long numberOfAudioChildren() const;
    bool hasAudioChildren() const { return numberOfAudioChildren() > 0; }
};
