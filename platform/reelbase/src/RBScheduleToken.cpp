/*
 * Tracks one scheduled span of time from pending to a single final state, and builds tokens for
 * errors and for groups. markReady(), cancel() and fail() all go through end(), which lets the
 * first of them win and wakes the waiters. A group is itself a token, owning its sub-tokens and
 * spanning them all. State and error fields share one mutex.
 */
#include <reelbase/RBScheduleToken.h>

#include <algorithm>
#include <chrono>

RBScheduleToken::RBScheduleToken(CMTime start, CMTime duration) : _start(start), _duration(duration) {}

RBScheduleToken::~RBScheduleToken() = default;

RBScheduleToken::State RBScheduleToken::getState() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _state;
}

std::int64_t RBScheduleToken::getErrorCode() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _errorCode;
}

std::string RBScheduleToken::getErrorDescription() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _errorDescription;
}

bool RBScheduleToken::markReady() { return end(State::ready, 0, {}); }

bool RBScheduleToken::cancel() { return end(State::cancelled, 0, {}); }

bool RBScheduleToken::fail(std::int64_t code, const std::string& description)
{
    return end(State::failed, code, description);
}

bool RBScheduleToken::end(State state, std::int64_t code, const std::string& description)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // The first ending wins: cancel() after markReady() returns false and leaves state, code
        // and description as they were.
        if (_state != State::pending)
            return false;
        _state = state;
        _errorCode = code;
        _errorDescription = description;
    }
    // The scope above has already released the mutex, so woken waiters can take it at once.
    _ended.notify_all();
    return true;
}

RBScheduleToken::State RBScheduleToken::wait() const
{
    std::unique_lock<std::mutex> lock(_mutex);
    // The predicate absorbs spurious wakeups and returns at once for a token that has already
    // ended.
    _ended.wait(lock, [this] { return _state != State::pending; });
    return _state;
}

RBScheduleToken::State RBScheduleToken::waitFor(double seconds) const
{
    std::unique_lock<std::mutex> lock(_mutex);
    // The result of wait_for is not needed: a returned state of pending already tells the caller
    // that time ran out. Zero or negative seconds just read the state.
    if (seconds > 0)
        _ended.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return _state != State::pending; });
    return _state;
}

std::unique_ptr<RBScheduleToken> createRBScheduleTokenForSchedulingError(const void* source, std::int64_t errorCode,
                                                                         const void* /*errorDomain*/,
                                                                         const char* description,
                                                                         const void* /*underlyingError*/,
                                                                         const void* /*userInfo*/, CMTime start,
                                                                         CMTime duration)
{
    auto token = std::make_unique<RBScheduleToken>(start, duration);
    token->setSource(source);
    // The token is handed out already ended, so wait() on it returns failed without blocking. A
    // null description becomes an empty one.
    token->fail(errorCode, description ? std::string(description) : std::string());
    return token;
}

namespace {

CMTime groupStart(const std::vector<std::unique_ptr<RBScheduleToken>>& tokens)
{
    CMTime start = tokens.empty() ? kCMTimeZero : tokens.front()->getStart();
    for (const auto& token : tokens)
        if (CMTimeCompare(token->getStart(), start) < 0)
            start = token->getStart();
    return start;
}

// Measures from the earliest start to the latest end, gaps included: tokens covering 2 to 5 s and
// 8 to 10 s give 8 s, not 5. Seeding the end with the start makes an empty list give zero.
CMTime groupDuration(const std::vector<std::unique_ptr<RBScheduleToken>>& tokens)
{
    const CMTime start = groupStart(tokens);
    CMTime end = start;
    for (const auto& token : tokens) {
        const CMTime tokenEnd = CMTimeAdd(token->getStart(), token->getDuration());
        if (CMTimeCompare(tokenEnd, end) > 0)
            end = tokenEnd;
    }
    return CMTimeSubtract(end, start);
}

} // namespace

// The base class is initialised before the members, so both spans are computed while subTokens
// still holds its tokens; only then is the vector moved.
RBScheduleTokenGroup::RBScheduleTokenGroup(const void* stream, std::vector<std::unique_ptr<RBScheduleToken>> subTokens)
    : RBScheduleToken(groupStart(subTokens), groupDuration(subTokens)), _subTokens(std::move(subTokens))
{
    setSource(stream);
}

RBScheduleTokenGroup::~RBScheduleTokenGroup() = default;

std::unique_ptr<RBScheduleToken> newScheduleTokenForGroupOfTokensForStream(
    const void* stream, std::vector<std::unique_ptr<RBScheduleToken>> subTokens, bool /*retainOnlyObjects*/,
    bool /*flattenPassThrusInGroup*/)
{
    // Nulls go first because the group functions dereference each entry. If nothing remains the
    // caller gets null, not an empty group.
    subTokens.erase(std::remove(subTokens.begin(), subTokens.end(), nullptr), subTokens.end());
    if (subTokens.empty())
        return nullptr;
    return std::make_unique<RBScheduleTokenGroup>(stream, std::move(subTokens));
}
