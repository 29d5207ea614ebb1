#pragma once

#include <footloom/FootloomExport.h>
#include <footloom/FLMediaLimits.h>
#include <footloom/FLReader.h>

#include <kernwell/KWURL.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class FLClip;

/// Opens media files as clips. One per process; safe from any thread.
///
/// The kind of a file is decided by its content, never by its name: stills
/// and layered stills (FLStillClip), numbered sequences of stills named in
/// KWURL's sequence notation (FLSequenceClip), PDF documents (FLPDFClip),
/// movies and audio files (FLMovieClip); anything else answers
/// kFLErrUnsupportedFormat. Every file is held to the manager's limits
/// (FLMediaLimits), since project files name the media they use.
///
/// Clips registered under a URL (registerClip) are answered without touching
/// the disk: tests register FLTestClips, and built-in media can be served the
/// same way.
class FL_EXPORT FLMediaManager {
public:
    static FLMediaManager& getInstance();

    /// Set once by the host render interface when the engine runs without
    /// the application's interface, inside another application.
    static inline std::atomic<bool> _isRenderEngine{false};

    FLMediaManager();
    ~FLMediaManager();
    FLMediaManager(const FLMediaManager&) = delete;
    FLMediaManager& operator=(const FLMediaManager&) = delete;

    /// Opens `url`. On success answers 0 and sets `clip`; otherwise answers an
    /// FLResult code, resets `clip` and fills `reason` (when given) with a
    /// message naming the file and the fault. `plugin` and `openNow` are
    /// accepted for callers that pass them; there are no reader plug-ins and
    /// files are always opened at once.
    std::int32_t open(const KWURL& url, std::shared_ptr<FLClip>& clip, void* plugin = nullptr, bool openNow = true,
                      std::string* reason = nullptr);

    /// The reader of the file at `url` (for a sequence, of its first frame),
    /// or none when no reader handles it or it cannot be read. `quick` is
    /// accepted for callers that pass it: only the file's first bytes are
    /// read either way.
    std::optional<FLReader> findReader(const KWURL& url, bool quick = true) const;

    FLMediaLimits getLimits() const;
    void setLimits(const FLMediaLimits& limits);

    /// `open(url)` answers `clip` from now on (replacing an earlier one).
    void registerClip(const KWURL& url, std::shared_ptr<FLClip> clip);
    void unregisterClip(const KWURL& url);

private:
    mutable std::mutex _mutex;
    FLMediaLimits _limits;
    std::map<std::string, std::shared_ptr<FLClip>> _registered;
};
