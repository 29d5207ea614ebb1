#pragma once

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/Retiming/QVRetimingUtil.h>

/// The retiming examiner of one object type T: for a root whose object is a
/// T it answers T's channels, for any other root null. T supplies
/// getTimingFolder() and the accessors getTimeScale(), getTimeReverse(),
/// getTimeRemap(), getRetimeFrame(), getRetimeFrameCache(),
/// getEndCondition(), getLoopDuration() and getDurationCache(), each a
/// channel pointer or null.
///
/// One static instance per type, made when its module loads.
template <class T> class QVRetimingUtil::RetimingExaminerTemplate : public QVRetimingUtil::RetimingExaminer {
public:
    QVChannelFolder* getTimingGroupChannel(QVChannelObjectRoot* root) override
    {
        T* object = of(root);
        return object ? &object->getTimingFolder() : nullptr;
    }
    QVChannel* getTimeScaleChannel(QVChannelObjectRoot* root) override { return ask(root, &T::getTimeScale); }
    QVChannel* getTimeReverseChannel(QVChannelObjectRoot* root) override { return ask(root, &T::getTimeReverse); }
    QVChannel* getTimeRemapChannel(QVChannelObjectRoot* root) override { return ask(root, &T::getTimeRemap); }
    QVChannel* getRetimeFrameChannel(QVChannelObjectRoot* root) override { return ask(root, &T::getRetimeFrame); }
    QVChannel* getRetimeFrameCacheChannel(QVChannelObjectRoot* root) override
    {
        return ask(root, &T::getRetimeFrameCache);
    }
    QVChannel* getEndConditionChannel(QVChannelObjectRoot* root) override
    {
        return ask(root, &T::getEndCondition);
    }
    QVChannel* getLoopDurationChannel(QVChannelObjectRoot* root) override
    {
        return ask(root, &T::getLoopDuration);
    }
    QVChannel* getDurationCacheChannel(QVChannelObjectRoot* root) override
    {
        return ask(root, &T::getDurationCache);
    }

private:
    static T* of(QVChannelObjectRoot* root) { return root ? dynamic_cast<T*>(root->getManipulator()) : nullptr; }
    template <class Accessor> static QVChannel* ask(QVChannelObjectRoot* root, Accessor accessor)
    {
        T* object = of(root);
        return object ? (object->*accessor)() : nullptr;
    }
};
