#pragma once

#include <Talvex/TalvexExport.h>

#include <vector>

class KWString;
class QVChannelBase;
class QVObjectManipulator;

/// What the inspector's add/remove-parameter control talks to: an object
/// that offers a list of optional channels the user switches on (adds) and
/// off (removes) one by one, for instance the sequence behaviour's
/// per-glyph attributes.
///
/// The control lists arGetChannelList, leaves out what arHideChannel
/// answers true for, greys out what arDisableChannel answers true for and
/// draws a separator after the channels arAddSeparatorAfterChannel names;
/// a choice runs inside arAddToUndo and calls arAddChannel or
/// arRemoveChannel. Main thread only.
class QV_EXPORT QVAddRemoveChanIF {
public:
    virtual ~QVAddRemoveChanIF();

    /// Records the coming change for undo under the localisation key name.
    virtual void arAddToUndo(const KWString& name, int kind) = 0;
    /// Switches the channel on.
    virtual void arAddChannel(QVChannelBase* channel) = 0;
    /// Switches the channel off.
    virtual void arRemoveChannel(QVChannelBase* channel) = 0;
    /// Appends the channels (and folders) offered, in menu order.
    virtual void arGetChannelList(std::vector<QVChannelBase*>& list) = 0;
    /// The object whose channels these are (for undo and notifications).
    virtual QVObjectManipulator* arGetObjectManipulator() = 0;
    /// Whether the channel is left out of the menu; false here.
    virtual bool arHideChannel(QVChannelBase* channel);
    /// Whether the channel is shown but cannot be chosen; false here.
    virtual bool arDisableChannel(QVChannelBase* channel);
    /// Whether a separator follows the channel in the menu; false here.
    virtual bool arAddSeparatorAfterChannel(QVChannelBase* channel);
};
