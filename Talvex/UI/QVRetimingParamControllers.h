#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVChanParamControllers.h>

class QVChannel;
class QVChannelObjectRoot;

/// The time-remap pop-up of an object's Timing group: stores the choice;
/// the group reacts to the changed channel (the remap curve, the rows).
class QV_EXPORT QVTimeRemapController : public QVChanEnumController {
public:
    /// On the root's time-remap channel.
    QVTimeRemapController(QVChannelObjectRoot* root, YNBuildContext* context);
    bool isKindOfClass(const std::string& name) const override;
    QVChannel* remapChannel() const { return _remapChannel; }

private:
    QVChannel* _remapChannel;
};

/// The end-condition pop-up: each edited object's end condition goes
/// through the retiming utility, so its dependants and links follow.
class QV_EXPORT QVEndConditionController : public QVChanEnumController {
public:
    /// On the root's end-condition channel.
    QVEndConditionController(QVChannelObjectRoot* root, YNBuildContext* context);
    bool isKindOfClass(const std::string& name) const override;
    /// The end condition of the channel's object (the time is not used).
    void setValue(double value, QVChannelBase* channel, const CMTime& time) override;
    QVChannel* endConditionChannel() const { return _endConditionChannel; }

private:
    QVChannel* _endConditionChannel;
};
