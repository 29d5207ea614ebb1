/*
 * Opens a path only if it names a regular file and serves reads from it. The constructor settles
 * the descriptor, size and status, and the read methods give nothing or false when no descriptor
 * is held. Every read goes through a positioned loop that leaves the descriptor's own offset
 * alone, so calls may come in any order.
 */
#include <kernwell/KWRegularFile.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

KWRegularFile::KWRegularFile(const std::string& path)
{
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here before fstat could
    // reject it. O_NOCTTY keeps a terminal from becoming the controlling one.
    _fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (_fd < 0) {
        // Saved because the stat below may overwrite errno.
        const int openError = errno;
        // A socket cannot be opened at all (ENXIO): say what it is.
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            _status = Status::notRegular;
            _reason = "not a regular file";
            return;
        }
        _reason = std::strerror(openError);
        return;
    }
    struct stat st {};
    // Asks the descriptor, not the path, so that type and size belong to the file being read even
    // if the path is replaced meanwhile.
    if (::fstat(_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(_fd);
        _fd = -1;
        _status = Status::notRegular;
        _reason = "not a regular file";
        return;
    }
    // Reads of a regular file never block; clearing the flag keeps libraries
    // that are handed the descriptor from seeing EAGAIN on other systems.
    const int flags = ::fcntl(_fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(_fd, F_SETFL, flags & ~O_NONBLOCK);
    _size = static_cast<std::uint64_t>(st.st_size);
    _status = Status::ok;
}

KWRegularFile::~KWRegularFile()
{
    if (_fd >= 0)
        ::close(_fd);
}

namespace {

/// Reads up to `count` bytes at `offset`; the number read, or -1.
long long preadFully(int fd, unsigned char* into, std::size_t count, off_t offset)
{
    std::size_t done = 0;
    while (done < count) {
        // pread may return less than asked: if 60 of 100 bytes arrive, the next call asks for 40
        // at offset + 60.
        const ssize_t n = ::pread(fd, into + done, count - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(done);
}

} // namespace

std::vector<unsigned char> KWRegularFile::readHead(std::size_t count)
{
    std::vector<unsigned char> head;
    if (_fd < 0)
        return head;
    head.resize(count);
    const long long n = preadFully(_fd, head.data(), count, 0);
    head.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return head;
}

std::vector<unsigned char> KWRegularFile::readAt(std::uint64_t offset, std::size_t count)
{
    std::vector<unsigned char> bytes;
    // A range that crosses the end is cut short: with size 10, offset 8 and count 5, two bytes
    // come back.
    if (_fd < 0 || offset >= _size)
        return bytes;
    bytes.resize(count);
    const long long n = preadFully(_fd, bytes.data(), count, static_cast<off_t>(offset));
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
}

// The resize callback must return room for exactly size bytes. A file that has shrunk since it was
// opened counts as unreadable, and the buffer then keeps its new size.
bool KWRegularFile::readInto(std::uint64_t maxBytes, void* (*resize)(void* buffer, std::size_t size), void* buffer)
{
    if (_fd < 0)
        return false;
    if (_size > maxBytes) {
        _status = Status::tooLarge;
        _reason = "the file is larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    const std::size_t size = static_cast<std::size_t>(_size);
    auto* into = static_cast<unsigned char*>(resize(buffer, size));
    if (preadFully(_fd, into, size, 0) != static_cast<long long>(size)) {
        _status = Status::unreadable;
        _reason = "cannot be read completely";
        return false;
    }
    return true;
}

bool KWRegularFile::readAll(std::uint64_t maxBytes, std::vector<unsigned char>& bytes)
{
    return readInto(maxBytes, [](void* buffer, std::size_t size) -> void* {
        auto& vector = *static_cast<std::vector<unsigned char>*>(buffer);
        vector.resize(size);
        return vector.data();
    }, &bytes);
}

bool KWRegularFile::readAll(std::uint64_t maxBytes, std::vector<char>& bytes)
{
    return readInto(maxBytes, [](void* buffer, std::size_t size) -> void* {
        auto& vector = *static_cast<std::vector<char>*>(buffer);
        vector.resize(size);
        return vector.data();
    }, &bytes);
}
