#pragma once

#include <Talvex/Document/QVCopyFootageInfo.h>
#include <Talvex/TalvexExport.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

/// User-information keys of a copy error: the paths of the file whose copy failed.
QV_EXPORT extern const char* const QVCopyFootageOperationSourcePathKey;      // "QVCopyFootageOperationSourcePathKey"
QV_EXPORT extern const char* const QVCopyFootageOperationDestinationPathKey; // "QVCopyFootageOperationDestinationPathKey"

/// How a media copy ended.
enum QVCopyFootageStatus : int {
    kQVCopyFootageFinished = 0,
    kQVCopyFootageCancelled = 1,
    kQVCopyFootageFailed = 2,
};

/// Why a media copy failed.
struct QV_EXPORT QVCopyFootageError {
    /// "NSPOSIXErrorDomain" with the system's error number as code.
    std::string domain;
    int code = 0;
    /// A sentence for a log line or an alert's detail.
    std::string description;
    /// Carries the two path keys above once the failing file is known.
    std::map<std::string, std::string> userInfo;

    /// The value under QVCopyFootageOperationSourcePathKey (empty when none).
    std::string sourcePath() const;
    /// The value under QVCopyFootageOperationDestinationPathKey (empty when none).
    std::string destinationPath() const;
};

/// One media copy: copies the files of a footage list to their destinations,
/// in the list's order, on whatever thread runs `main` (the shared copier's
/// serial queue), and reports progress and the outcome through two callbacks
/// that are posted to the main loop.
///
/// A destination that exists is replaced, but never by removing it first:
/// each file is copied to a temporary name in the destination's folder and
/// renamed over the destination, so a failed copy leaves the old file. A
/// source and destination that are one file (same device and inode, for
/// instance reached through a linked folder) count as copied and are left
/// alone.
class QV_EXPORT QVCopyFootageOperation {
public:
    /// (bytes copied, total bytes, elapsed seconds).
    using ProgressBlock = std::function<void(std::uint64_t, std::uint64_t, double)>;
    /// (bytes copied, total bytes, status, error (failures only), elapsed seconds).
    using CompletionBlock = std::function<void(std::uint64_t, std::uint64_t, int,
                                               const std::optional<QVCopyFootageError>&, double)>;
    /// Where the two callbacks are sent; by default to the main loop (the
    /// main queue).
    using Poster = std::function<void(std::function<void()>)>;

    /// @throws KWIllegalArgumentException when a callback is empty.
    QVCopyFootageOperation(QVCopyFootageMap map, ProgressBlock progressBlock, CompletionBlock completionBlock);
    ~QVCopyFootageOperation();
    QVCopyFootageOperation(const QVCopyFootageOperation&) = delete;
    QVCopyFootageOperation& operator=(const QVCopyFootageOperation&) = delete;

    const QVCopyFootageMap& fileURLToFootageInfoMap() const { return _map; }
    /// Sends the callbacks through `poster` instead of the main loop (set
    /// before main runs).
    void setPoster(Poster poster);

    void startTimer();
    /// Seconds since startTimer.
    double elapsedTime() const;

    /// Copies the list (see the class). Posts progress after each file (and
    /// each frame file of a sequence) and exactly one completion.
    void main();
    /// Asks a running or coming main to stop before its next file; from any thread.
    void cancel() { _cancelled.store(true); }
    bool isCancelled() const { return _cancelled.load(); }
    /// True once main has posted its completion.
    bool isFinished() const { return _finished.load(); }

    /// Copies the file `source` to `destination`, replacing it when
    /// `overwrite` (else an existing destination fails with EEXIST), through a
    /// temporary file in the destination's folder that is renamed into place.
    /// The same file under both paths is a success that touches nothing, and
    /// so is a destination that already holds a finished copy of the source
    /// (QVCopyFootageInfo::isFinishedCopy).
    /// On failure fills `error` (when given) and leaves no temporary file.
    static bool copyFile(const std::string& source, const std::string& destination, bool overwrite,
                         QVCopyFootageError* error);

private:
    void post(std::function<void()> call);

    QVCopyFootageMap _map;
    ProgressBlock _progressBlock;
    CompletionBlock _completionBlock;
    Poster _poster;
    double _startTime = 0;
    std::atomic<bool> _cancelled{false};
    std::atomic<bool> _finished{false};
};
