#include <Talvex/RenderEngine/QVNBChannelEvaluationJob.h>

#include <Talvex/Application/QVObjectManipulator.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFolder.h>
#include <pictora/RSNBRenderQueue.h>

QVNBChannelEvaluationJob::QVNBChannelEvaluationJob(QVNBUserJobClient* client, const CMTime& time)
    : QVNBUserJob(client), _time(time)
{
    SetQueueID(RSNBRenderQueue::_evalQueueID);
    SetPriority(0);
}

QVNBChannelEvaluationJob::~QVNBChannelEvaluationJob() = default;

void QVNBChannelEvaluationJob::executing()
{
    for (QVChannelBase* channel : channels) {
        eval(channel, _time);
        if (isAborted())
            break;
    }
    if (!getClient())
        return;
    if (isAborted())
        getClient()->userJobCanceled(this);
    else
        getClient()->userJobFinished(this);
}

void QVNBChannelEvaluationJob::canceled()
{
    if (getClient())
        getClient()->userJobCanceled(this);
}

void QVNBChannelEvaluationJob::eval(QVChannelBase* channel, const CMTime& time)
{
    if (!channel)
        return;
    QVObjectManipulator* manipulator = channel->getObjectManipulator();
    // endEval follows every beginEval, also when the evaluation throws.
    struct EvalScope {
        QVObjectManipulator* manipulator;
        QVChannelBase* channel;
        ~EvalScope()
        {
            if (manipulator)
                manipulator->endEval(channel);
        }
    } scope{nullptr, channel};
    if (manipulator) {
        manipulator->beginEval(channel);
        scope.manipulator = manipulator;
        if (manipulator->doEval(channel, time))
            return;
    }
    if (channel->getFlags() & kFolderFlag) {
        if (auto* folder = dynamic_cast<QVChannelFolder*>(channel))
            for (QVChannelBase* child : folder->getChildren())
                eval(child, time);
        return;
    }
    if (auto* plain = dynamic_cast<QVChannel*>(channel))
        (void)plain->getValueAsDouble(time, 0.0);
}
