#pragma once

#include <kernwell/KWByteStream.h>
#include <kernwell/KernwellExport.h>

#include <string>

#include <ctime>
#include <sys/types.h>

/// Writes bytes to a file, replacing it as a whole when the stream closes.
///
/// The bytes go to a temporary file in the same folder; `close` makes them
/// durable and then renames the temporary file over the destination. A save
/// that fails or is never closed therefore leaves an existing file exactly as
/// it was, never truncated or half written. A replaced file keeps its
/// permission bits; a new one gets the usual 0666 less the process umask.
/// When the destination is a symbolic link, the file it names is replaced
/// and the link stays, unless the process asks for the link itself to be
/// replaced (setLinkPolicy). The temporary file is held under a flock while the
/// stream writes it, so that another run's clean-up can tell it from one a
/// killed write left.
///
/// The stream's URL starts as the destination and can be replaced
/// (`setURL`): writers then see the new URL, while the bytes still go to the
/// destination given at construction.
class KW_EXPORT KWFileWriteStream : public KWByteStream {
public:
    /// @throws KWIOException when the folder cannot take a new file, or an
    /// existing destination is a folder or is not writable.
    explicit KWFileWriteStream(const KWURL& url);
    /// Without `close`, removes the temporary file; the destination is left
    /// untouched.
    ~KWFileWriteStream() override;

    void write(const void* data, std::size_t size) override;
    /// Flushes, syncs and renames over the destination.
    /// @throws KWIOException when any step fails; the temporary file is
    /// removed and the destination left as it was.
    void close() override;

    /// A process-wide question every stream asks as its bytes go out to the
    /// temporary file and once more right before the rename: true abandons
    /// the write (the temporary file is removed, the destination left as it
    /// was, KWIOException thrown). A command that stops on a signal sets it
    /// while it writes; none (the default) never stops a write.
    using StopTest = bool (*)();
    static void setStopTest(StopTest test);
    /// The same question for a writer of a temporary file of its own (the
    /// copies a collect makes): false while no test is set.
    static bool askStopTest();

    /// What every stream of the process does with a destination that is a
    /// symbolic link. followed (the default): the file the link names is
    /// replaced and the link stays, as an in-place save of a linked
    /// document wants. replaced: the new file is renamed over the link
    /// itself and whatever the link named is left untouched, for a program
    /// whose outputs must never reach through a link planted at their
    /// names (the command line).
    enum class LinkPolicy { followed, replaced };
    static void setLinkPolicy(LinkPolicy policy);
    static LinkPolicy linkPolicy();

    /// Makes the hidden temporary file ".NAME.XXXXXX" beside path (NAME its
    /// last component) with permission bits mode, and holds an exclusive
    /// flock on it through fd until fd is closed: the mark of a live writer,
    /// which removeAbandonedTemporary respects. Every writer of such a file
    /// (this stream, the movie and sound writers) makes it here. Answers its
    /// path and sets fd (close-on-exec); empty with errno set on failure.
    static std::string createLockedTemporaryBeside(const std::string& path, mode_t mode, int& fd);

    /// Removes the entry name of the folder open as folderFd when it is a
    /// temporary file that a write abandoned: a regular file (never a link),
    /// owned by this user, last changed no later than notAfter (the start of
    /// the run that cleans up), and whose flock can be taken (no living
    /// writer holds it). Anything else is left; so is a file whose name
    /// changes while it is looked at. Answers whether it removed it.
    static bool removeAbandonedTemporary(int folderFd, const std::string& name, const timespec& notAfter);

    /// Removes the temporary file of every stream still writing and every
    /// KWLockedTemporary still held in this process, nothing else.
    /// Async-signal-safe: for a handler of a signal that ends the process,
    /// so that a command stopped that way leaves nothing half written.
    static void removeLiveTemporaries() noexcept;

    /// The file that close replaces (after following a symbolic link, when
    /// links are followed).
    const std::string& getDestinationPath() const { return _destination; }
    bool isClosed() const { return _fd < 0; }

private:
    void flushBuffer();
    void writeAll(const char* data, std::size_t size);
    void discard() noexcept;
    void stopWhenAsked();
    [[noreturn]] void fail(const char* what, int error);

    std::string _destination;
    std::string _temporary;
    std::string _buffer;
    int _fd = -1;
    int _liveSlot = -1; // where removeLiveTemporaries finds _temporary
};

/// A hidden temporary file beside a destination for a writer that opens it
/// by name (the movie and sound writers): made by
/// KWFileWriteStream::createLockedTemporaryBeside with the mode a new file
/// gets (0666 less the umask) and held locked until this goes. Renaming or
/// removing the file stays the writer's task.
class KW_EXPORT KWLockedTemporary {
public:
    explicit KWLockedTemporary(const std::string& destination);
    ~KWLockedTemporary();
    KWLockedTemporary(const KWLockedTemporary&) = delete;
    KWLockedTemporary& operator=(const KWLockedTemporary&) = delete;

    /// Its path; empty, with errno set, when it could not be made.
    const std::string& path() const { return _path; }

private:
    std::string _path;
    int _fd = -1;
    int _liveSlot = -1;
};
