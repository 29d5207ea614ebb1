#pragma once

#include <reelbase/ReelbaseExport.h>

#include <cmtime/CMTime.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/// One scheduled read of media: the frames from `start` for `duration` that a
/// node promised to have ready when they are asked for. The media layer (or a
/// host) makes tokens when it schedules reads and completes them when the
/// read ends; the caller that asked for the schedule owns them.
///
/// A token starts pending and ends exactly once: ready, cancelled or failed.
/// Later attempts to end it again change nothing and answer false. A failed
/// token carries an error code and a description; a token made by
/// createRBScheduleTokenForSchedulingError is failed from the start.
///
/// Thread-safe: a render thread may complete a token while another waits on it.
class RB_EXPORT RBScheduleToken {
public:
    enum class State { pending, ready, cancelled, failed };

    RBScheduleToken(CMTime start, CMTime duration);
    virtual ~RBScheduleToken();
    RBScheduleToken(const RBScheduleToken&) = delete;
    RBScheduleToken& operator=(const RBScheduleToken&) = delete;

    CMTime getStart() const { return _start; }
    CMTime getDuration() const { return _duration; }

    State getState() const;
    bool isPending() const { return getState() == State::pending; }
    /// True for a token that failed, scheduling errors included.
    bool isSchedulingError() const { return getState() == State::failed; }
    /// 0 unless the token failed.
    std::int64_t getErrorCode() const;
    /// Empty unless the token failed.
    std::string getErrorDescription() const;

    /// The object the token reads for (opaque; may be null).
    const void* getSource() const { return _source; }
    void setSource(const void* source) { _source = source; }

    /// Ends the token; false when it had already ended.
    bool markReady();
    bool cancel();
    bool fail(std::int64_t code, const std::string& description);

    /// Blocks until the token has ended; answers its final state.
    State wait() const;
    /// As wait, for at most `seconds`; answers the state at return (pending
    /// when the time ran out).
    State waitFor(double seconds) const;

private:
    bool end(State state, std::int64_t code, const std::string& description);

    const CMTime _start;
    const CMTime _duration;
    const void* _source = nullptr;
    mutable std::mutex _mutex;
    mutable std::condition_variable _ended;
    State _state = State::pending;
    std::int64_t _errorCode = 0;
    std::string _errorDescription;
};

/// One token standing for the reads of several: scheduled for one stream,
/// it covers its tokens' times from the earliest start to the latest end,
/// and it holds them (they end as their reads end; the group is ended by
/// whoever waits on the whole).
class RB_EXPORT RBScheduleTokenGroup : public RBScheduleToken {
public:
    RBScheduleTokenGroup(const void* stream, std::vector<std::unique_ptr<RBScheduleToken>> subTokens);
    ~RBScheduleTokenGroup() override;
    const std::vector<std::unique_ptr<RBScheduleToken>>& getSubTokens() const { return _subTokens; }

private:
    std::vector<std::unique_ptr<RBScheduleToken>> _subTokens;
};

/// The group token of a stream's tokens (null ones are left out); null when
/// none is left. The two switches (keep only objects, flatten pass-through
/// tokens into the group) mean nothing here: every token is an object and
/// none passes through. The caller owns the group.
RB_EXPORT std::unique_ptr<RBScheduleToken> newScheduleTokenForGroupOfTokensForStream(
    const void* stream, std::vector<std::unique_ptr<RBScheduleToken>> subTokens, bool retainOnlyObjects,
    bool flattenPassThrusInGroup);

/// A token that reports a scheduling error instead of a read: it is failed
/// from the start, with `errorCode` and `description`, and covers `start` for
/// `duration`. `source` is kept as the token's source; `errorDomain`,
/// `underlyingError` and `userInfo` have no meaning here and are ignored
/// (null in every call the engine makes). The caller owns the token.
RB_EXPORT std::unique_ptr<RBScheduleToken> createRBScheduleTokenForSchedulingError(
    const void* source, std::int64_t errorCode, const void* errorDomain, const char* description,
    const void* underlyingError, const void* userInfo, CMTime start, CMTime duration);
