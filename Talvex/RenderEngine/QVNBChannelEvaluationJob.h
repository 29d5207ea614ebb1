#pragma once

#include <Talvex/RenderEngine/QVNBUserJob.h>
#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>

#include <list>

class QVChannelBase;

/// Evaluates a list of channels at one time on the evaluation queue
/// (priority 0), stopping after the channel under way when aborted; then
/// tells the client `userJobCanceled` (aborted) or `userJobFinished`.
///
/// A channel with an object manipulator is evaluated between its
/// `beginEval` and `endEval` (exactly once each); a manipulator whose
/// `doEval` answers true has evaluated it itself. A folder channel (flag
/// 0x1000) is descended into, children in order; a plain channel is read as
/// a double and the value dropped.
class QV_EXPORT QVNBChannelEvaluationJob : public QVNBUserJob {
public:
    /// The flag of channels whose children are evaluated instead.
    static constexpr std::uint64_t kFolderFlag = 0x1000;

    QVNBChannelEvaluationJob(QVNBUserJobClient* client, const CMTime& time);
    ~QVNBChannelEvaluationJob() override;

    void executing() override;
    void canceled() override;

    /// Evaluates one channel (and, for a folder, its children) at time.
    void eval(QVChannelBase* channel, const CMTime& time);

    /// Filled by the requester before the job is enqueued; not owned.
    std::list<QVChannelBase*> channels;
    const CMTime& getTime() const { return _time; }

private:
    CMTime _time;
};
