#pragma once

#include <Talvex/RenderEngine/QVNBUserJob.h>
#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>

#include <cstddef>
#include <list>
#include <vector>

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

    /// Takes the folders below `channels` as they stand, on the thread that
    /// edits them (the main thread), once `channels` is filled and before the
    /// job is enqueued. The job then descends into the folders as they were
    /// taken and never reads a folder's child list, which the main thread
    /// may change while the job runs. Without it the job reads the folders as
    /// it meets them.
    void takeStructure();

    /// Filled by the requester before the job is enqueued; not owned.
    std::list<QVChannelBase*> channels;
    const CMTime& getTime() const { return _time; }

private:
    /// A channel of the taken structure, in depth-first order (parents
    /// first); `end` is the index after its last descendant.
    struct Step {
        QVChannelBase* channel;
        std::size_t end;
    };

    void addToStructure(QVChannelBase* channel);
    /// Evaluates the channel of step `at` as eval does, descending into the
    /// taken structure; answers the index after its descendants.
    std::size_t evalStep(std::size_t at, const CMTime& time);

    CMTime _time;
    std::vector<Step> _structure;
    bool _structureTaken = false;
};
