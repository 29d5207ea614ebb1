#pragma once

#include <Talvex/UI/QVLayerNodeWrapper.h>

class QVChannelObjectRootBase;
class QVLayerListModule;

/// A row of the timeline's layer list: the layers list's row with the
/// answers the timeline's row heights need (whether the row is an audio
/// track, whether its bars are drawn as a group over child bars).
class QV_EXPORT QVTimelineNodeWrapper : public QVLayerNodeWrapper {
public:
    QVTimelineNodeWrapper(QVChannelObjectRootBase* root, QVLayerListModule* list);
    ~QVTimelineNodeWrapper() override;

    /// No: the rows of the video timeline are never audio tracks.
    virtual bool isAudioTrack() const;
    /// Whether the root has a non-empty list of child channels of which the
    /// owning coordinator's root filter admits at least one.
    bool hasValidChildren(QVChannelObjectRootBase* root) const;
    /// Whether the row's bars are a group bar over child bars (a row with an
    /// object root that has valid children), which takes a header above the
    /// bar.
    virtual bool displayAsGroup() const;
};
