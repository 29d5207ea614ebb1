#include <kernwell/KWFileWriteStream.h>

#include <kernwell/KWException.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<KWFileWriteStream::StopTest> gStopTest{nullptr};
std::atomic<KWFileWriteStream::LinkPolicy> gLinkPolicy{KWFileWriteStream::LinkPolicy::followed};

// Large enough that a project file goes out in a few system calls.
constexpr std::size_t kBufferSize = 64 * 1024;

// The process umask, read without changing it (umask(2) can only be read by
// setting it, which would race with other threads creating files).
mode_t currentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    }
    return 022;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// The temporary files this process is writing, for removeLiveTemporaries:
/// fixed slots a signal handler can read without locks or allocation. A
/// slot goes free -> filling -> live (its path complete) -> free.
constexpr int kLiveSlots = 32;
constexpr std::size_t kLivePathMax = 4096;
enum : int { kSlotFree = 0, kSlotFilling = 1, kSlotLive = 2 };
struct LiveTemporarySlot {
    std::atomic<int> state{kSlotFree};
    char path[kLivePathMax];
};
LiveTemporarySlot gLiveTemporaries[kLiveSlots];
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the slots' states");

/// Notes path as a live temporary; answers its slot (-1: not noted, when
/// every slot is taken or the path is too long).
int noteLiveTemporary(const std::string& path)
{
    if (path.size() >= kLivePathMax)
        return -1;
    for (int i = 0; i < kLiveSlots; ++i) {
        int expected = kSlotFree;
        if (gLiveTemporaries[i].state.compare_exchange_strong(expected, kSlotFilling)) {
            std::memcpy(gLiveTemporaries[i].path, path.c_str(), path.size() + 1);
            gLiveTemporaries[i].state.store(kSlotLive);
            return i;
        }
    }
    return -1;
}

void forgetLiveTemporary(int& slot)
{
    if (slot >= 0)
        gLiveTemporaries[slot].state.store(kSlotFree);
    slot = -1;
}

} // namespace

void KWFileWriteStream::removeLiveTemporaries() noexcept
{
    for (LiveTemporarySlot& slot : gLiveTemporaries)
        if (slot.state.load() == kSlotLive)
            ::unlink(slot.path);
}

KWFileWriteStream::KWFileWriteStream(const KWURL& url) : KWByteStream(url)
{
    const KWString& path = url.getPath();
    _destination = path.toUTF8();
    if (_destination.empty())
        KW_THROW(KWIOException, "cannot create a file without a path");

    struct stat info;
    mode_t mode = 0666 & ~currentUmask();
    const bool isLink = ::lstat(_destination.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    const LinkPolicy policy = gLinkPolicy.load();
    if (isLink && policy == LinkPolicy::followed) {
        // Saving through a link replaces the file it names, not the link.
        if (char* resolved = ::realpath(_destination.c_str(), nullptr)) {
            _destination = resolved;
            std::free(resolved);
        }
    }
    // A link that the new file replaces lends it nothing: what it names is
    // neither looked at nor written.
    const bool replacesLink = isLink && policy == LinkPolicy::replaced;
    if (!replacesLink && ::stat(_destination.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            KW_THROW(KWIOException, KWString::ssprintf("cannot create the file %@ (it is a folder)", &path));
        // A file the user cannot write stays protected, as an in-place
        // rewrite would have been refused too.
        if (::access(_destination.c_str(), W_OK) != 0)
            KW_THROW(KWIOException,
                KWString::ssprintf("cannot create the file %@ (%s)", &path, std::strerror(errno)));
        mode = info.st_mode & 07777;
    }

    _temporary = createLockedTemporaryBeside(_destination, mode, _fd);
    if (_fd < 0)
        KW_THROW(KWIOException, KWString::ssprintf("cannot create the file %@ (%s)", &path, std::strerror(errno)));
    _liveSlot = noteLiveTemporary(_temporary);
    _buffer.reserve(kBufferSize);
}

std::string KWFileWriteStream::createLockedTemporaryBeside(const std::string& path, mode_t mode, int& fd)
{
    fd = -1;
    const std::string pattern = folderOf(path) + "/." + nameOf(path) + ".XXXXXX";
    // Another run's clean-up may take the lock of a file just made, before
    // this one holds it, and remove it: then the name no longer names the
    // file locked here, and another is made. (It removes only files changed
    // before it started, so this ends at once in practice.)
    constexpr int kAttempts = 16;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string temporary = pattern;
        const int made = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (made < 0)
            return {};
        int locked;
        do
            locked = ::flock(made, LOCK_EX);
        while (locked != 0 && errno == EINTR);
        struct stat held{}, named{};
        if (locked != 0 || ::fstat(made, &held) != 0) {
            const int error = errno;
            ::close(made);
            ::unlink(temporary.c_str());
            errno = error;
            return {};
        }
        if (::lstat(temporary.c_str(), &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
            ::close(made);
            continue;
        }
        if (::fchmod(made, mode) != 0) {
            const int error = errno;
            ::close(made);
            ::unlink(temporary.c_str());
            errno = error;
            return {};
        }
        fd = made;
        return temporary;
    }
    errno = EEXIST;
    return {};
}

bool KWFileWriteStream::removeAbandonedTemporary(int folderFd, const std::string& name, const timespec& notAfter)
{
    struct stat named{};
    if (::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
        named.st_uid != ::geteuid())
        return false;
    const bool changedSince = named.st_mtim.tv_sec > notAfter.tv_sec ||
                              (named.st_mtim.tv_sec == notAfter.tv_sec && named.st_mtim.tv_nsec > notAfter.tv_nsec);
    if (changedSince)
        return false;
    const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat opened{}, again{};
    if (::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(folderFd, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) == 0 && again.st_dev == opened.st_dev &&
        again.st_ino == opened.st_ino)
        removed = ::unlinkat(folderFd, name.c_str(), 0) == 0;
    ::close(fd); // and with it the lock
    return removed;
}

KWFileWriteStream::~KWFileWriteStream()
{
    discard();
}

void KWFileWriteStream::discard() noexcept
{
    if (_fd < 0)
        return;
    ::close(_fd);
    _fd = -1;
    ::unlink(_temporary.c_str());
    forgetLiveTemporary(_liveSlot);
}

void KWFileWriteStream::setStopTest(StopTest test)
{
    gStopTest.store(test);
}

bool KWFileWriteStream::askStopTest()
{
    const StopTest test = gStopTest.load();
    return test && test();
}

void KWFileWriteStream::setLinkPolicy(LinkPolicy policy)
{
    gLinkPolicy.store(policy);
}

KWFileWriteStream::LinkPolicy KWFileWriteStream::linkPolicy()
{
    return gLinkPolicy.load();
}

void KWFileWriteStream::stopWhenAsked()
{
    const StopTest test = gStopTest.load();
    if (!test || !test())
        return;
    discard();
    const KWString destination(_destination);
    KW_THROW(KWIOException, KWString::ssprintf("the write of %@ was stopped", &destination));
}

void KWFileWriteStream::fail(const char* what, int error)
{
    discard();
    const KWString destination(_destination);
    KW_THROW(KWIOException, KWString::ssprintf("%s %@ (%s)", what, &destination, std::strerror(error)));
}

void KWFileWriteStream::writeAll(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(_fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot write the file", errno);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void KWFileWriteStream::flushBuffer()
{
    if (_buffer.empty())
        return;
    stopWhenAsked();
    writeAll(_buffer.data(), _buffer.size());
    _buffer.clear();
}

void KWFileWriteStream::write(const void* data, std::size_t size)
{
    if (_fd < 0) {
        const KWString destination(_destination);
        KW_THROW(KWIOException, KWString::ssprintf("cannot write the file %@ (the stream is closed)", &destination));
    }
    if (size == 0)
        return;
    if (data == nullptr)
        throw_KWNullPointerException(false);
    const char* bytes = static_cast<const char*>(data);
    if (_buffer.size() + size > kBufferSize) {
        flushBuffer();
        if (size >= kBufferSize) {
            stopWhenAsked();
            writeAll(bytes, size);
            return;
        }
    }
    _buffer.append(bytes, size);
}

void KWFileWriteStream::close()
{
    if (_fd < 0)
        return;
    flushBuffer();
    stopWhenAsked();
    // The data must be on disk before the rename publishes it, or a crash
    // right after the save could leave an empty file under the old name.
    if (::fsync(_fd) != 0)
        fail("cannot write the file", errno);
    const int fd = _fd;
    _fd = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(_temporary.c_str());
        forgetLiveTemporary(_liveSlot);
        const KWString destination(_destination);
        KW_THROW(KWIOException,
            KWString::ssprintf("cannot write the file %@ (%s)", &destination, std::strerror(error)));
    }
    const int renamed = ::rename(_temporary.c_str(), _destination.c_str());
    // Renamed, the file is no longer a temporary to remove on a signal.
    forgetLiveTemporary(_liveSlot);
    if (renamed != 0) {
        const int error = errno;
        ::unlink(_temporary.c_str());
        const KWString destination(_destination);
        KW_THROW(KWIOException,
            KWString::ssprintf("cannot write the file %@ (%s)", &destination, std::strerror(error)));
    }
    // Make the rename itself durable; a failure here loses nothing that
    // was not already at risk, so it is not reported.
    const int folder = ::open(folderOf(_destination).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

KWLockedTemporary::KWLockedTemporary(const std::string& destination)
{
    _path = KWFileWriteStream::createLockedTemporaryBeside(destination, 0666 & ~currentUmask(), _fd);
    if (_fd >= 0)
        _liveSlot = noteLiveTemporary(_path);
}

KWLockedTemporary::~KWLockedTemporary()
{
    forgetLiveTemporary(_liveSlot);
    if (_fd >= 0)
        ::close(_fd);
}
