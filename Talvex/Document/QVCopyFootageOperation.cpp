/*
 * Copies the files of a footage map one after another and reports progress and the outcome through
 * callbacks. main measures what is still unmeasured, sends each file or sequence frame through
 * copyFile, and posts progress after each success and one completion at the end. The first failure
 * stops the run, while cancelling takes effect between files. copyFile fills a temporary beside
 * the destination and then moves it into place, so an unfinished copy does not appear under the
 * final name. The callbacks run through the poster, or on the main queue when none is set.
 */
#include <Talvex/Document/QVCopyFootageOperation.h>

#include <runtime/DispatchQueue.h>

#include <Talvex/Document/QVCopyFootageInfo.h>

#include <kernwell/KWException.h>
#include <kernwell/KWFileWriteStream.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Keys under which main stores the two paths of a failed copy in the error's userInfo, and by
// which sourcePath and destinationPath read them.
const char* const QVCopyFootageOperationSourcePathKey = "QVCopyFootageOperationSourcePathKey";
const char* const QVCopyFootageOperationDestinationPathKey = "QVCopyFootageOperationDestinationPathKey";

namespace {

// The steady clock does not jump when the system time is changed. Its zero point is arbitrary, so
// only differences between two values mean anything.
double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Always returns false, so that a caller can fill in the error and leave in one statement. `code`
// is an errno value; `error` may be null when the reason is not wanted.
bool fail(QVCopyFootageError* error, int code, const std::string& what)
{
    if (error) {
        error->domain = "NSPOSIXErrorDomain";
        error->code = code;
        error->description = what + ": " + std::strerror(code);
    }
    return false;
}

// Closes the descriptor on every way out of copyFile. Copying is disabled because two owners would
// close the same number twice; set fd to -1 after closing it by hand.
struct FileDescriptor {
    int fd = -1;
    explicit FileDescriptor(int f) : fd(f) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Copies the rest of `in` to `out`: in-kernel where the file systems allow,
// else through a buffer.
bool copyContents(int in, int out, std::uint64_t size)
{
    // `size` only bounds the in-kernel part; the buffered loop runs to the real end of the file.
    // On false, errno tells the caller why.
    std::uint64_t left = size;
    bool kernelCopy = true;
    while (left > 0 && kernelCopy) {
        // The null offsets make the call use and advance the positions of both descriptors. The
        // buffered loop can therefore carry on exactly where this one stops: if 6 of 10 bytes were
        // moved, it reads the remaining 4.
        const ssize_t moved = ::copy_file_range(in, nullptr, out, nullptr, left, 0);
        if (moved > 0) {
            left -= static_cast<std::uint64_t>(moved);
            continue;
        }
        if (moved == 0)
            break; // the source got shorter; the buffered loop finds its end
        if (errno == EINTR)
            continue;
        // These codes mean that the in-kernel copy is not possible for this pair of files, not
        // that the data is bad, so the buffer takes over. Other errors end the copy.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EPERM)
            kernelCopy = false;
        else
            return false;
    }
    // Whatever is left (all of it without the in-kernel copy, or what the
    // source grew by since it was measured) goes through a buffer.
    static constexpr std::size_t kBufferSize = 1 << 20;
    std::unique_ptr<char[]> buffer(new char[kBufferSize]);
    for (;;) {
        const ssize_t got = ::read(in, buffer.get(), kBufferSize);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        ssize_t done = 0;
        // write may take only part of the buffer; the rest is offered again from `done`.
        while (done < got) {
            const ssize_t put = ::write(out, buffer.get() + done, static_cast<std::size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += put;
        }
    }
}

} // namespace

std::string QVCopyFootageError::sourcePath() const
{
    // An empty string means that the error carries no path, as when it did not come from a
    // particular copy.
    auto entry = userInfo.find(QVCopyFootageOperationSourcePathKey);
    return entry == userInfo.end() ? std::string() : entry->second;
}

std::string QVCopyFootageError::destinationPath() const
{
    auto entry = userInfo.find(QVCopyFootageOperationDestinationPathKey);
    return entry == userInfo.end() ? std::string() : entry->second;
}

QVCopyFootageOperation::QVCopyFootageOperation(QVCopyFootageMap map, ProgressBlock progressBlock,
                                               CompletionBlock completionBlock)
    : _map(std::move(map)), _progressBlock(std::move(progressBlock)), _completionBlock(std::move(completionBlock))
{
    // Tests the members, because the parameters have been moved from by now. Refusing here keeps
    // main from posting a callback that cannot be called.
    if (!_progressBlock || !_completionBlock)
        KW_THROW(KWIllegalArgumentException, "QVCopyFootageOperation: both callbacks are required");
}

QVCopyFootageOperation::~QVCopyFootageOperation() = default;

void QVCopyFootageOperation::setPoster(Poster poster)
{
    // Set it before main starts, so that all callbacks of a run take the same way.
    _poster = std::move(poster);
}

void QVCopyFootageOperation::startTimer()
{
    _startTime = monotonicSeconds();
}

double QVCopyFootageOperation::elapsedTime() const
{
    return monotonicSeconds() - _startTime;
}

void QVCopyFootageOperation::post(std::function<void()> call)
{
    if (_poster)
        _poster(std::move(call));
    else
        rt::DispatchQueue::mainAsync(std::move(call));
}

// Each way out posts the completion last, after the progress calls. Their order on arrival is up
// to the poster or queue.
void QVCopyFootageOperation::main()
{
    startTimer();
    // Measures only records without a size, so sizes found while the map was built are reused.
    const std::uint64_t total = QVCopyFootageInfo::totalSizeInBytes(_map, false);
    std::uint64_t copied = 0;

    // The callbacks travel by copy: the operation may be gone when they run.
    auto postProgress = [&] {
        // `copied` is captured by value here although the outer lambda sees it by reference: each
        // posted call has to show the count at its own moment, not the one reached when it runs.
        post([block = _progressBlock, copied, total, elapsed = elapsedTime()] { block(copied, total, elapsed); });
    };
    auto postCompletion = [&](int status, std::optional<QVCopyFootageError> error) {
        // Raised before posting, so the completion block already finds the operation finished.
        _finished.store(true);
        post([block = _completionBlock, copied, total, status, error = std::move(error), elapsed = elapsedTime()] {
            block(copied, total, status, error, elapsed);
        });
    };

    for (const auto& [key, info] : _map) {
        if (isCancelled())
            break;
        const KWURL& source = info.sourceURL();
        const KWURL& destination = info.destinationURL();
        std::string sourcePath;
        std::string destinationPath;
        QVCopyFootageError error;
        bool ok = true;
        if (source.isSequence()) {
            const long frames = source.getSequenceLength();
            for (long i = 0; i < frames; ++i) {
                // Leaves only the frame loop, with `ok` still true; the check at the top of the
                // outer loop or the final status then reports the cancellation. Frames already
                // copied stay in place.
                if (isCancelled())
                    break;
                sourcePath = source.getURLforIndex(i).getPath().toUTF8();
                const KWURL destinationFrame = destination.getURLforIndex(i);
                destinationPath = destinationFrame.getPath().toUTF8();
                if (destinationFrame.isEmpty()) {
                    // A destination with fewer frames than its source.
                    ok = fail(&error, EINVAL, "No destination frame for " + sourcePath);
                    break;
                }
                ok = copyFile(sourcePath, destinationPath, true, &error);
                if (!ok)
                    break;
                // The record holds one size for the whole sequence, so each frame is looked up by
                // itself to let progress advance frame by frame.
                struct stat status {};
                if (::stat(sourcePath.c_str(), &status) == 0)
                    copied += static_cast<std::uint64_t>(status.st_size);
                postProgress();
            }
        } else {
            sourcePath = source.getPath().toUTF8();
            destinationPath = destination.getPath().toUTF8();
            ok = copyFile(sourcePath, destinationPath, true, &error);
            if (ok) {
                // Adds the measured size, the same figure that went into `total`, so the two stay
                // in step. A file that was already in place counts as well.
                copied += info.sizeInBytes();
                postProgress();
            }
        }
        if (!ok) {
            if (!sourcePath.empty() && !destinationPath.empty()) {
                error.userInfo[QVCopyFootageOperationSourcePathKey] = sourcePath;
                error.userInfo[QVCopyFootageOperationDestinationPathKey] = destinationPath;
            }
            postCompletion(kQVCopyFootageFailed, std::move(error));
            return;
        }
    }
    // Cancelling during the last file still reports cancelled, even though every file has been
    // copied.
    postCompletion(isCancelled() ? kQVCopyFootageCancelled : kQVCopyFootageFinished, std::nullopt);
}

// True means that `destination` holds the content, whether copied now or found there already. With
// `overwrite` false an existing destination is an error, unless it is the source itself.
bool QVCopyFootageOperation::copyFile(const std::string& source, const std::string& destination, bool overwrite,
                                      QVCopyFootageError* error)
{
    if (source.empty() || destination.empty())
        return fail(error, EINVAL, "Cannot copy \"" + source + "\" to \"" + destination + "\"");
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0)
        return fail(error, errno, "Cannot open \"" + source + "\"");
    struct stat sourceStatus {};
    // Asks the open descriptor, not the path, so the type, size and permissions belong to the very
    // file that is read below.
    if (::fstat(in.fd, &sourceStatus) != 0)
        return fail(error, errno, "Cannot read \"" + source + "\"");
    if (!S_ISREG(sourceStatus.st_mode))
        return fail(error, S_ISDIR(sourceStatus.st_mode) ? EISDIR : EINVAL, "\"" + source + "\" is not a file");

    struct stat destinationStatus {};
    // stat follows links, so a destination that is a link to the source is recognised as the same
    // file.
    if (::stat(destination.c_str(), &destinationStatus) == 0) {
        // One file under two paths (a hard link, a linked folder): it is
        // already where it should be, and replacing it would destroy it.
        if (destinationStatus.st_dev == sourceStatus.st_dev && destinationStatus.st_ino == sourceStatus.st_ino)
            return true;
        if (!overwrite)
            return fail(error, EEXIST, "\"" + destination + "\" exists");
        if (S_ISDIR(destinationStatus.st_mode))
            return fail(error, EISDIR, "\"" + destination + "\" is a folder");
        // A copy an earlier run finished (a run stopped before it saved
        // the project) is kept as it is.
        if (QVCopyFootageInfo::isFinishedCopy(source, destination))
            return true;
    } else if (errno != ENOENT) {
        // ENOENT is the normal case of a destination still to be made. Other errors, such as a
        // folder that may not be searched, would only come back later in a less clear form.
        return fail(error, errno, "Cannot look at \"" + destination + "\"");
    }

    // The hidden temporary ".NAME.XXXXXX" is held locked while it fills: a
    // stop by signal removes it with the other files being written, and a
    // later run removes one that a killed run left.
    const KWLockedTemporary held(destination);
    // Lying beside the destination keeps both names on one file system, which link and rename
    // require.
    const std::string& temporary = held.path();
    if (temporary.empty())
        return fail(error, errno, "Cannot create a file beside \"" + destination + "\"");
    FileDescriptor out(::open(temporary.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    // The code is passed by value before unlink runs, so the removal cannot overwrite the errno
    // being reported.
    auto discard = [&](int code, const std::string& what) {
        ::unlink(temporary.c_str());
        return fail(error, code, what);
    };
    if (out.fd < 0)
        return discard(errno, "Cannot create a file beside \"" + destination + "\"");
    if (!copyContents(in.fd, out.fd, static_cast<std::uint64_t>(sourceStatus.st_size)))
        return discard(errno, "Cannot copy \"" + source + "\" to \"" + destination + "\"");
    // Asked once the bytes are out, as every whole-file write asks before
    // its rename.
    if (KWFileWriteStream::askStopTest())
        return discard(ECANCELED, "The copy to \"" + destination + "\" was stopped");
    // The umask applied at creation; the copy gets the source's permissions.
    ::fchmod(out.fd, sourceStatus.st_mode & 07777 & ~mode_t(S_ISUID | S_ISGID));
    // Closed by hand because some file systems report a failed write only at close; the destructor
    // would lose that error. fd is then set to -1 on both paths, since the number may soon belong
    // to another file.
    if (::close(out.fd) != 0) {
        out.fd = -1;
        return discard(errno, "Cannot write \"" + destination + "\"");
    }
    out.fd = -1;
    if (!overwrite) {
        // Never replaces: fails when someone made the destination meanwhile.
        if (::link(temporary.c_str(), destination.c_str()) != 0)
            return discard(errno, "Cannot create \"" + destination + "\"");
        ::unlink(temporary.c_str());
        return true;
    }
    // rename swaps the name in one step: others see either the old file or the complete copy. A
    // destination that is a link is itself replaced, and its target is left alone.
    if (::rename(temporary.c_str(), destination.c_str()) != 0)
        return discard(errno, "Cannot replace \"" + destination + "\"");
    return true;
}
