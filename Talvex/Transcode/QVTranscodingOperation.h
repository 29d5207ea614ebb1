#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Transcode/QVShareKit.h>

#include <reelbase/RBQTMovieExporter.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class QVTranscodingOperation;

/// What a transcoding operation reports while and when it runs; the calls
/// come on the thread the operation works on.
class QV_EXPORT QVTranscodingOperationDelegate {
public:
    virtual ~QVTranscodingOperationDelegate();
    /// percentComplete from 0 to 100; statusMessage as the operation's.
    virtual void operationStatusChanged(QVTranscodingOperation& operation, double percentComplete) = 0;
    virtual void operationDidFailWithError(QVTranscodingOperation& operation, const std::string& error,
                                           bool cancelled) = 0;
    virtual void operationDidFinish(QVTranscodingOperation& operation) = 0;
};

/// Writes an image sequence of a project: the engine side gives one (it
/// needs the renderer); the operation calls it for image-sequence settings.
/// Frames startFrame to endFrame (both included) go to target.frameFile(n),
/// each file whole or not at all; the exporter polls the progress object's
/// cancel flag between frames.
class QV_EXPORT QVShareSequenceExporter {
public:
    struct Request {
        RBAsset asset;
        QVShareTarget target;
        std::int64_t startFrame = 0;
        std::int64_t endFrame = 0;
    };
    virtual ~QVShareSequenceExporter();
    virtual RBQTMovieExporter::Outcome exportSequence(const Request& request, RBQTMovieExporter::Progress& progress) = 0;

    /// The process's sequence exporter (not owned; null: none).
    static void setShared(QVShareSequenceExporter* exporter);
    static QVShareSequenceExporter* shared();
};

/// Our transcoding operation: exports each target of each job of a batch in
/// order, through the movie exporter (movie settings), the sequence exporter
/// (image sequences) or the project's offline sound mix (audio settings).
///
/// start runs the whole batch on the calling thread (through the work
/// runner when one is set) and tells the delegate the progress and the end.
/// cancel may be called from any thread: the export in flight stops at its
/// next frame and the operation fails as cancelled.
class QV_EXPORT QVTranscodingOperation {
public:
    explicit QVTranscodingOperation(QVShareBatch batch);
    ~QVTranscodingOperation();
    QVTranscodingOperation(const QVTranscodingOperation&) = delete;
    QVTranscodingOperation& operator=(const QVTranscodingOperation&) = delete;

    const QVShareBatch& batch() const { return _batch; }
    /// Not used here (no render cluster); kept as the kit's.
    void setCluster(const std::string& cluster) { _cluster = cluster; }
    /// Not owned; may be cleared (null) at any time.
    void setDelegate(QVTranscodingOperationDelegate* delegate);

    void start();
    void cancel();
    bool isCancelled() const { return _cancelled.load(); }
    std::string statusMessage() const;
    /// The files the finished operation wrote, in order.
    std::vector<std::string> outputFiles() const;

    /// How the export work of every operation runs: given the work, the
    /// runner must run it (on a thread of its choice) and return once it has
    /// run. Empty (the default): on the calling thread.
    using WorkRunner = std::function<void(const std::function<void()>& work)>;
    static void setWorkRunner(WorkRunner runner);
    /// An outside abort test of every operation (non-zero: give up), asked
    /// with the operation's own cancel between the steps of an export and
    /// by the renders of its frames while they draw; null (the default):
    /// none. `plexa share` stops on SIGTERM and SIGINT through it.
    static void setAbortTest(int (*test)());
    static int (*abortTest())();

private:
    RBQTMovieExporter::Outcome exportTarget(const QVShareJob& job, const QVShareTarget& target, std::size_t index,
                                            std::size_t count);
    void setStatus(std::string message, double percent);

    QVShareBatch _batch;
    std::string _cluster;
    std::atomic<bool> _cancelled{false};
    mutable std::mutex _mutex;
    QVTranscodingOperationDelegate* _delegate = nullptr;
    std::string _statusMessage;
    std::vector<std::string> _outputFiles;
};

/// The offline sound mix of a project file (the master track's, through an
/// offline mixer of every enabled track) written as a WAV, AIFF or FLAC
/// file at the project's rate and channel count, frames startFrame to
/// endFrame of the project (both included). Written to a temporary file
/// beside path and renamed when complete; nothing is left on failure or
/// cancel. Must run where the project may be opened (the main thread).
QV_EXPORT RBQTMovieExporter::Outcome QVShareExportAudio(const std::string& projectPath, const std::string& path,
                                                        std::int64_t startFrame, std::int64_t endFrame,
                                                        RBQTMovieExporter::Progress& progress);
