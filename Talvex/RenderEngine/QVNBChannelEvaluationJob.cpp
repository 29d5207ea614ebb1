/*
 * Evaluates a list of parameter channels at one time on the evaluation queue and then tells the
 * client how it ended. It walks either the live channel tree or, if `takeStructure` was called
 * beforehand, a flat copy of that tree, so that running the job does not read the folders' child
 * lists. In both walks a channel's manipulator gets the first chance to evaluate it, and folders
 * and plain channels are handled only when it declines.
 */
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
    if (_structureTaken) {
        for (std::size_t at = 0; at < _structure.size();) {
            at = evalStep(at, _time);
            // Aborts are noticed between top-level channels; a folder that has been started is
            // evaluated to its end.
            if (isAborted())
                break;
        }
    } else {
        for (QVChannelBase* channel : channels) {
            eval(channel, _time);
            if (isAborted())
                break;
        }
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

namespace {

/// endEval follows every beginEval, also when the evaluation throws.
struct EvalScope {
    QVObjectManipulator* manipulator;
    QVChannelBase* channel;
    ~EvalScope()
    {
        if (manipulator)
            manipulator->endEval(channel);
    }
};

} // namespace

void QVNBChannelEvaluationJob::eval(QVChannelBase* channel, const CMTime& time)
{
    if (!channel)
        return;
    QVObjectManipulator* manipulator = channel->getObjectManipulator();
    // Starts with a null manipulator so that `endEval` runs only if `beginEval` has returned.
    EvalScope scope{nullptr, channel};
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

// The steps hold plain pointers, so the channels must stay alive until the job has run.
void QVNBChannelEvaluationJob::takeStructure()
{
    _structure.clear();
    for (QVChannelBase* channel : channels)
        addToStructure(channel);
    _structureTaken = true;
}

// Stores the tree in preorder, with `end` as the index just past a channel's subtree. A folder A
// with children B and C becomes A (end 3), B (end 2), C (end 3).
void QVNBChannelEvaluationJob::addToStructure(QVChannelBase* channel)
{
    const std::size_t at = _structure.size();
    _structure.push_back(Step{channel, 0});
    if (channel && (channel->getFlags() & kFolderFlag))
        if (auto* folder = dynamic_cast<QVChannelFolder*>(channel))
            for (QVChannelBase* child : folder->getChildren())
                addToStructure(child);
    // Reached by index, because the recursive calls may have reallocated the vector and left a
    // reference dangling.
    _structure[at].end = _structure.size();
}

std::size_t QVNBChannelEvaluationJob::evalStep(std::size_t at, const CMTime& time)
{
    const Step step = _structure[at];
    QVChannelBase* channel = step.channel;
    if (!channel)
        return step.end;
    QVObjectManipulator* manipulator = channel->getObjectManipulator();
    EvalScope scope{nullptr, channel};
    if (manipulator) {
        manipulator->beginEval(channel);
        scope.manipulator = manipulator;
        // Returning `end` skips the whole subtree, as a manipulator that evaluates a folder
        // answers for its children too.
        if (manipulator->doEval(channel, time))
            return step.end;
    }
    if (channel->getFlags() & kFolderFlag) {
        // Each call returns the index of the next sibling, so the loop visits direct children only
        // and the recursion handles the deeper ones.
        for (std::size_t child = at + 1; child < step.end;)
            child = evalStep(child, time);
        return step.end;
    }
    if (auto* plain = dynamic_cast<QVChannel*>(channel))
        (void)plain->getValueAsDouble(time, 0.0);
    return step.end;
}
