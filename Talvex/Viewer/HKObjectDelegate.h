#pragma once

#include <Talvex/TalvexExport.h>

class QVChannelBase;
class QVObjectManipulator;
class QVSceneNode;

/// What a tool, control or overlay asks of the object it edits: the object,
/// its scene node and its channel. Overlays get one without channel.
class QV_EXPORT HKObjectDelegate {
public:
    virtual ~HKObjectDelegate();

    /// The edited object (a scene node, behaviour, effect or generator), or none.
    virtual QVObjectManipulator* getObjectManipulator() = 0;
    /// The edited scene node, or none.
    virtual QVSceneNode* getSceneNode() = 0;
    /// The channel the delegate was made with (none for overlays).
    virtual QVChannelBase* getChannel() = 0;
};
