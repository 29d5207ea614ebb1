#pragma once

#include <splinery/SplineryExport.h>

#include <vector>

class QVChannel;
class QVChannelBase;
class QVCurveEditorAppDelegate;

/// A folder of a curve set: a channel folder (an object's root channel, or
/// any folder below it) whose curve channels the set shows together, sampled
/// with the set's number of samples. Hidden channels are left out when the
/// set ignores them. The channels are found through the application
/// delegate; refresh finds them again.
class SP_EXPORT QVCurveEditorFolderItem {
public:
    QVCurveEditorFolderItem(QVChannelBase* channel, double numberOfSamples, QVCurveEditorAppDelegate* delegate,
                            bool ignoreHiddenChannels);
    ~QVCurveEditorFolderItem();

    QVChannelBase* channel() const { return _channel; }
    double numberOfSamples() const { return _numberOfSamples; }
    bool ignoreHiddenChannels() const { return _ignoreHiddenChannels; }
    QVCurveEditorAppDelegate* appDelegate() const { return _delegate; }

    /// The curve channels of the folder, in outline order.
    const std::vector<QVChannel*>& channels() const { return _channels; }
    /// Leaves out the channels a set holds already.
    void removeChannels(const std::vector<QVChannel*>& held);
    void refresh();

private:
    QVChannelBase* _channel;
    double _numberOfSamples;
    QVCurveEditorAppDelegate* _delegate;
    bool _ignoreHiddenChannels;
    std::vector<QVChannel*> _channels;
};
