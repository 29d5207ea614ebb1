#pragma once

#include <footloom/FootloomExport.h>

#include <memory>
#include <vector>

class FLClip;

/// Completes the media work of one render build. A renderer holds one on its
/// thread while it builds a frame's graph; every clip that serves a frame
/// meanwhile is noted (noteClip), and when the finaliser ends each noted clip
/// is told once (FLClip::finishBuild), in the order it was first noted. The
/// finaliser keeps the noted clips alive until then.
///
/// Finalisers nest per thread: clips are noted by the innermost one alive on
/// the calling thread; without one, noting does nothing. A finaliser belongs
/// to the thread that made it and must end on it.
class FL_EXPORT FLClipFinalizer {
public:
    /// Starts collecting on the calling thread; owner (the renderer the build
    /// runs on, or null) is only remembered.
    explicit FLClipFinalizer(const void* owner = nullptr);
    /// Stops collecting and calls finishBuild on every noted clip; exceptions
    /// of a clip are swallowed so that every clip is told.
    ~FLClipFinalizer();
    FLClipFinalizer(const FLClipFinalizer&) = delete;
    FLClipFinalizer& operator=(const FLClipFinalizer&) = delete;

    /// Notes the clip with the calling thread's innermost finaliser.
    static void noteClip(const std::shared_ptr<FLClip>& clip);
    /// The calling thread's innermost finaliser, or null.
    static FLClipFinalizer* current();

    const void* getOwner() const { return _owner; }
    /// The clips noted so far, first noted first.
    const std::vector<std::shared_ptr<FLClip>>& getClips() const { return _clips; }

private:
    const void* _owner;
    FLClipFinalizer* _previous;
    std::vector<std::shared_ptr<FLClip>> _clips;
};
