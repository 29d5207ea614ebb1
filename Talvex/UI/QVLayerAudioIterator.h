#pragma once

#include <Talvex/UI/QVLayerChildIterator.h>

/// Walks what the audio timeline's list shows under one scene node: its
/// behaviours (when shown) and its child nodes other than footage layers,
/// audio layers and the master track; masks and effects never. Over a
/// scene the node is the first top-level audio layer, and without one the
/// iterator is at its end at once.
class QV_EXPORT QVLayerAudioIterator : public QVLayerChildIterator {
public:
    QVLayerAudioIterator(QVSceneNode* parent, bool showBehaviors, const KWString& filter);
    QVLayerAudioIterator(QVScene* scene, bool showBehaviors, const KWString& filter);
    ~QVLayerAudioIterator() override;

    bool typeCheck() override;
    /// The first top-level node of the scene that is an audio layer, or null.
    static QVSceneNode* firstAudioLayer(QVScene* scene);
    /// How many objects an iterator over the node (or scene) yields.
    static long count(QVLayerAudioIterator it);
};
