#pragma once

#include <handlewick/HKOnScreenControl.h>

/// A control bound to one channel (a position, a point of a shape, a
/// gradient end): the channel it edits stays in _pChannelRef, and the
/// object the channel belongs to is asked through getChannelObjectRoot.
class HK_EXPORT HKChannel : public HKOnScreenControl {
public:
    HKChannel(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~HKChannel() override;

    QVChannelBase* getChannel() const { return _pChannelRef; }
    void setChannel(QVChannelBase* channel) { _pChannelRef = channel; }
    /// The root channel of the object that owns the bound channel; the
    /// kit's answer is the bound channel itself (it cannot see objects).
    virtual QVChannelBase* getChannelObjectRoot();

protected:
    QVChannelBase* _pChannelRef = nullptr;
};
