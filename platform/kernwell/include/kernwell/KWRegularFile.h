#pragma once

#include <kernwell/KernwellExport.h>

#include <cstdint>
#include <string>
#include <vector>

/// Reading files that come from outside (media, projects' footage) without
/// ever waiting on them: the file is opened without blocking and the open
/// descriptor itself is checked, so a named pipe, a device or a socket with a
/// media name is refused at once (opening a pipe for reading would otherwise
/// wait for a writer for ever), and nothing can swap the file between the
/// check and the read.
class KW_EXPORT KWRegularFile {
public:
    enum class Status {
        ok,
        notFound,   ///< missing, or the folder cannot be read
        notRegular, ///< a folder, pipe, device or socket
        tooLarge,   ///< larger than the limit asked for
        unreadable, ///< opened, but not read completely
    };

    /// Opens `path` for reading. On success `descriptor()` holds the open
    /// file (in blocking mode again) and `size()` its length; otherwise
    /// `reason()` says why, without the path.
    explicit KWRegularFile(const std::string& path);
    ~KWRegularFile();
    KWRegularFile(const KWRegularFile&) = delete;
    KWRegularFile& operator=(const KWRegularFile&) = delete;

    Status status() const { return _status; }
    bool isOpen() const { return _status == Status::ok; }
    const std::string& reason() const { return _reason; }
    int descriptor() const { return _fd; }
    std::uint64_t size() const { return _size; }

    /// Up to `count` bytes from the start; fewer for a shorter file.
    std::vector<unsigned char> readHead(std::size_t count);
    /// Up to `count` bytes from `offset`; fewer (or none) past the end.
    std::vector<unsigned char> readAt(std::uint64_t offset, std::size_t count);
    /// The whole file, when it holds at most `maxBytes`; sets the status to
    /// tooLarge or unreadable otherwise.
    bool readAll(std::uint64_t maxBytes, std::vector<unsigned char>& bytes);
    bool readAll(std::uint64_t maxBytes, std::vector<char>& bytes);

private:
    bool readInto(std::uint64_t maxBytes, void* (*resize)(void* buffer, std::size_t size), void* buffer);

    int _fd = -1;
    std::uint64_t _size = 0;
    Status _status = Status::notFound;
    std::string _reason;
};
