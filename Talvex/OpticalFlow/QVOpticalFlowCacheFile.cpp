/*
 * Stores motion vector fields in one cache file per clip: a header, a table with one 64-bit file
 * offset per field, then records appended in the order they are written. Handles opened on the
 * same URL share one Impl, found through a process-wide registry of weak pointers, so they share
 * its stream, table and lock. Opening takes the registry lock first and the Impl's lock second;
 * the other handle calls that touch the file take only the Impl's. Writing a field updates the
 * table in memory, and flush, or the end of the last reference, puts that table on disk.
 */
#include <Talvex/OpticalFlow/QVOpticalFlowByteOrder.h>
#include <Talvex/OpticalFlow/QVOpticalFlowCacheFile.h>
#include <Talvex/OpticalFlow/QVOpticalFlowCacheFileImpl.h>

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <string>

using QVOpticalFlow::CacheFile;
using namespace QVOpticalFlow::Private;

namespace {

// Shared by all files, so two Impls never get the same generation. It is incremented before use:
// the first value handed out is 1, and 0 is left for getHash on a handle without a file.
std::atomic<std::uint64_t> gGeneration{0};

bool isDiskFull(int error)
{
    return error == ENFILE || error == ENOSPC || error == ERANGE || error == EDQUOT;
}

/// The code of an open (or of the first writes of a new file) that failed
/// with `error`.
int mapOpenError(int error)
{
    switch (error) {
    case ENOENT:
        return CacheFile::kFileNotFound;
    case EACCES:
    case EPERM:
        return CacheFile::kAccessDenied;
    case EROFS:
        return CacheFile::kReadOnly;
    default:
        return isDiskFull(error) ? int(CacheFile::kDiskFull) : int(CacheFile::kOpenFailed);
    }
}

/// The code of a write or flush that failed with `error`.
int mapWriteError(int error, int otherwise) { return isDiskFull(error) ? int(CacheFile::kDiskFull) : otherwise; }

void dropFromFileCache(std::FILE* file)
{
    // The vectors are read once per displayed frame; keep them out of the
    // system's file cache.
    ::posix_fadvise(fileno(file), 0, 0, POSIX_FADV_DONTNEED);
}

// Callers must have checked for null: a shared_ptr built with a deleter runs it even on a null
// pointer, and fclose does not accept one.
std::shared_ptr<std::FILE> adopt(std::FILE* file)
{
    return std::shared_ptr<std::FILE>(file, [](std::FILE* f) { std::fclose(f); });
}

} // namespace

// Weak pointers, so that the registry does not keep a file open once its last handle is gone.
std::map<KWURL, std::weak_ptr<CacheFile::Impl>, CacheFile::Impl::URLLess> CacheFile::Impl::sImplMap;
// Recursive because the open functions hold it while find locks it again.
std::recursive_mutex CacheFile::Impl::sImplMapMutex;

CacheFile::Impl::Impl() = default;

// A failure of this last flush is lost, so a caller that must know calls flush itself first. The
// table has to be written before the stream is closed.
CacheFile::Impl::~Impl()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (stream)
        flush();
    stream.reset();
}

void CacheFile::Impl::touch() { generation = ++gGeneration; }

// Returns -1 without a stream or on failure. Buffered writes are flushed first so that they count.
// The stream is left at the end of the file, so callers must seek before they read or write.
std::int64_t CacheFile::Impl::getFileSize() const
{
    if (!stream || std::fflush(stream.get()) != 0 || ::fseeko(stream.get(), 0, SEEK_END) != 0)
        return -1;
    return ::ftello(stream.get());
}

// Fills the Impl from an existing file. On any failure after the file was opened the stream is
// reset, so the Impl counts as not open.
int CacheFile::Impl::openStreamForReading(const KWString& filePath)
{
    stream.reset();
    path = filePath;
    const std::string name = filePath.toUTF8();
    errno = 0;
    // Opened for update even when only reading is asked for, because a later openForWriting on the
    // same URL gets this same Impl. Plain reading is the fallback, remembered in readOnly.
    std::FILE* file = std::fopen(name.c_str(), "r+b");
    readOnly = false;
    if (!file) {
        errno = 0;
        file = std::fopen(name.c_str(), "rb");
        if (!file)
            return mapOpenError(errno);
        readOnly = true;
    }
    stream = adopt(file);
    dropFromFileCache(file);

    // The table and every record are sized from the header: a header that
    // describes no picture, records that do not fit 64 bits or a table that
    // would end past the file's end is refused before anything is
    // allocated from it.
    std::uint64_t recordBytes = 0;
    if (!header.read(file) || header.sourceWidth == 0 || header.sourceHeight == 0 ||
        !header.getRecordBytes(recordBytes)) {
        stream.reset();
        return kBadHeader;
    }
    // The table starts where the header ended; flush rewrites it at this place.
    tablePosition = ::ftello(file);
    // For example, a table at byte 40 with 100 fields needs a file of at least 40 + 100 * 8 = 840
    // bytes. The seek back is needed because getFileSize moved the stream to the end.
    const std::int64_t size = getFileSize();
    if (tablePosition < 0 || size < 0 ||
        std::uint64_t(size) < std::uint64_t(tablePosition) + std::uint64_t(header.totalFields) * 8u ||
        ::fseeko(file, tablePosition, SEEK_SET) != 0) {
        stream.reset();
        return kBadHeader;
    }
    table.assign(header.totalFields, 0);
    present.clear();
    if (!ReadArray(file, header.swap, table.data(), table.size())) {
        stream.reset();
        return kBadHeader;
    }
    // Offset 0 marks an absent field; no record can start there, since the header does.
    for (std::uint32_t i = 0; i < header.totalFields; ++i)
        if (table[i] != 0)
            present.insert(i);
    dirty = false;
    touch();
    return kSuccess;
}

// Creates the file, emptying one that exists, and writes the header and an all-zero table at once.
// The table then has its final size, so records can be appended after it and flush can rewrite it
// in place.
int CacheFile::Impl::openStreamForWriting(const KWString& filePath, const CacheFileInfo& info)
{
    stream.reset();
    path = filePath;
    errno = 0;
    std::FILE* file = std::fopen(filePath.toUTF8().c_str(), "w+b");
    if (!file)
        return mapOpenError(errno);
    stream = adopt(file);
    dropFromFileCache(file);
    readOnly = false;
    header = CacheFileHeader();
    header.swap = false;
    header.sourceWidth = info.sourceWidth;
    header.sourceHeight = info.sourceHeight;
    header.totalFields = info.totalFields;
    header.setResolution(1);
    header.setFieldMode(info.fieldMode);
    table.assign(header.totalFields, 0);
    present.clear();
    dirty = false;
    touch();
    errno = 0;
    if (!header.write(file)) {
        stream.reset();
        return mapOpenError(errno);
    }
    tablePosition = ::ftello(file);
    if (tablePosition < 0 || !WriteArray(file, false, table.data(), table.size()) || std::fflush(file) != 0) {
        // Kept before the stream is closed, as fclose may change errno.
        const int error = errno;
        stream.reset();
        return mapOpenError(error);
    }
    return kSuccess;
}

// The resolution is not compared; writeField checks the vector dimensions of each field instead.
bool CacheFile::Impl::headerMatches(const CacheFileInfo& info) const
{
    return header.sourceWidth == info.sourceWidth && header.sourceHeight == info.sourceHeight &&
           header.totalFields == info.totalFields && header.getFieldMode() == info.fieldMode;
}

// Tells whether a record is there and lies wholly inside the file, without reading it. It moves
// the stream position.
int CacheFile::Impl::checkField(std::uint32_t field) const
{
    if (!stream)
        return kNotOpen;
    if (field >= header.totalFields)
        return kIndexOutOfRange;
    const std::int64_t position = table[field];
    if (position == 0)
        return kFieldAbsent;
    std::uint64_t recordBytes = 0;
    header.getRecordBytes(recordBytes);
    const std::int64_t size = getFileSize();
    // Compared by subtraction so that a huge offset cannot overflow the sum; the test before it
    // keeps the subtraction from wrapping. With size 1499, position 1000 and records of 500 bytes,
    // only 499 bytes are left, so the result is kReadError.
    if (position < 0 || size < 0 || std::uint64_t(position) > std::uint64_t(size) ||
        recordBytes > std::uint64_t(size) - std::uint64_t(position))
        return kReadError;
    return kSuccess;
}

int CacheFile::Impl::readField(std::uint32_t field, VectorField& out)
{
    const int check = checkField(field);
    if (check != kSuccess)
        return check;
    // The caller must size the field to the header's vector dimensions beforehand; it is not
    // resized here.
    if (out.getWidth() != header.getVectorsWidth() || out.getHeight() != header.getVectorsHeight())
        return kReadError;
    std::FILE* file = stream.get();
    if (::fseeko(file, table[field], SEEK_SET) != 0 ||
        !ReadArray(file, header.swap, out.getData(), out.getFloatCount()))
        return kReadError;
    float h = 0.0f, v = 0.0f;
    // What follows the vectors depends on the version: four signed extremes in 5, two magnitudes
    // from 6 on, nothing before. In version 5, {-3, -1, 2, 4} gives h = max(2, 3) = 3 and v =
    // max(4, 1) = 4.
    if (header.version == 5) {
        float m[4];
        if (!ReadArray(file, header.swap, m, 4))
            return kReadError;
        h = std::max(m[2], -m[0]);
        v = std::max(m[3], -m[1]);
    } else if (header.version >= 6) {
        float m[2];
        if (!ReadArray(file, header.swap, m, 2))
            return kReadError;
        h = m[0];
        v = m[1];
    } else {
        // Older records hold no maximum, so it is worked out from the vectors just read.
        out.computeMaxDisplacement(h, v);
    }
    out.setMaxDisplacement(h, v);
    return kSuccess;
}

// Appends a record and points the table at it. Writing an index again does not reuse the old
// record: its bytes stay in the file, no longer referenced. After a failure the table still names
// the earlier record, if there was one.
int CacheFile::Impl::writeField(std::uint32_t index, const VectorField& field)
{
    if (!stream)
        return kNotOpen;
    if (index >= header.totalFields)
        return kIndexOutOfRange;
    if (field.getWidth() != header.getVectorsWidth() || field.getHeight() != header.getVectorsHeight())
        return kWriteError;
    std::FILE* file = stream.get();
    errno = 0;
    if (::fseeko(file, 0, SEEK_END) != 0)
        return mapWriteError(errno, kWriteError);
    const std::int64_t position = ::ftello(file);
    if (position < 0 || !WriteArray(file, header.swap, field.getData(), field.getFloatCount()))
        return mapWriteError(errno, kWriteError);
    float h = 0.0f, v = 0.0f;
    field.computeMaxDisplacement(h, v);
    bool written = true;
    if (header.version == 5) {
        // Stored as a symmetric range, from which readField gets back the same h and v.
        const float m[4] = {-h, -v, h, v};
        written = WriteArray(file, header.swap, m, 4);
    } else if (header.version >= 6) {
        const float m[2] = {h, v};
        written = WriteArray(file, header.swap, m, 2);
    }
    // The record is complete on disk (or its failure known) before the
    // table names it.
    if (!written || std::fflush(file) != 0)
        return mapWriteError(errno, kWriteError);
    table[index] = position;
    present.insert(index);
    dirty = true;
    touch();
    return kSuccess;
}

// Rewrites the whole table in place. Fields written since the last flush cannot be found by a
// later opening of the file until this succeeds; on failure dirty stays set, so the next call
// tries again.
int CacheFile::Impl::flush()
{
    if (!stream)
        return kNotOpen;
    if (!dirty)
        return kSuccess;
    std::FILE* file = stream.get();
    errno = 0;
    if (::fseeko(file, tablePosition, SEEK_SET) != 0 || !WriteArray(file, header.swap, table.data(), table.size()) ||
        std::fflush(file) != 0)
        return mapWriteError(errno, kFlushError);
    dirty = false;
    return kSuccess;
}

// Returns the live Impl of the URL, or registers an unopened one and sets isNew, in which case the
// caller must open its stream. The caller keeps the registry lock until then, so that no other
// thread finds the Impl half opened.
std::shared_ptr<CacheFile::Impl> CacheFile::Impl::find(const KWURL& url, bool& isNew)
{
    std::lock_guard<std::recursive_mutex> lock(sImplMapMutex);
    auto it = sImplMap.find(url);
    if (it != sImplMap.end()) {
        if (std::shared_ptr<Impl> impl = it->second.lock()) {
            isNew = false;
            return impl;
        }
    }
    isNew = true;
    // Not make_shared: the registry's weak pointers would keep the object's
    // memory alive.
    std::shared_ptr<Impl> impl(new Impl());
    // An expired entry under the same URL is reused in place.
    if (it != sImplMap.end()) {
        it->second = impl;
    } else {
        // Entries of files no handle holds any more go as new ones come.
        for (auto e = sImplMap.begin(); e != sImplMap.end();)
            e = e->second.expired() ? sImplMap.erase(e) : std::next(e);
        sImplMap.emplace(url, impl);
    }
    return impl;
}

// When opening fails, the local pointer is the last reference to the new Impl; its registry entry
// expires and the next call starts afresh.
int CacheFile::openForReading(const KWURL& url, CacheFile& handle)
{
    std::lock_guard<std::recursive_mutex> lock(Impl::sImplMapMutex);
    bool isNew = false;
    std::shared_ptr<Impl> impl = Impl::find(url, isNew);
    if (isNew) {
        std::lock_guard<std::recursive_mutex> implLock(impl->mutex);
        const int result = impl->openStreamForReading(url.getPath());
        if (result != kSuccess) {
            handle._impl.reset();
            return result;
        }
    }
    handle._impl = std::move(impl);
    return kSuccess;
}

// A file that no handle holds is replaced when it cannot be read or does not match. One in use is
// never emptied: if it has 100 fields and 120 are asked for, the result is kHeaderMismatch.
int CacheFile::openForWriting(const KWURL& url, const CacheFileInfo& info, CacheFile& handle)
{
    std::lock_guard<std::recursive_mutex> lock(Impl::sImplMapMutex);
    bool isNew = false;
    std::shared_ptr<Impl> impl = Impl::find(url, isNew);
    std::lock_guard<std::recursive_mutex> implLock(impl->mutex);
    if (isNew) {
        if (impl->openStreamForReading(url.getPath()) == kSuccess && impl->headerMatches(info)) {
            // A matching file that can only be read cannot be extended.
            if (impl->readOnly) {
                handle._impl.reset();
                return kReadOnly;
            }
        } else {
            const int result = impl->openStreamForWriting(url.getPath(), info);
            if (result != kSuccess) {
                handle._impl.reset();
                return result;
            }
        }
    } else if (impl->readOnly) {
        handle._impl.reset();
        return kReadOnly;
    } else if (!impl->headerMatches(info)) {
        handle._impl.reset();
        return kHeaderMismatch;
    }
    handle._impl = std::move(impl);
    return kSuccess;
}

bool CacheFile::isOpen() const
{
    if (!_impl)
        return false;
    std::lock_guard<std::recursive_mutex> lock(_impl->mutex);
    return _impl->stream != nullptr;
}

int CacheFile::getInfo(CacheFileInfo& info) const
{
    if (!_impl)
        return kNotOpen;
    std::lock_guard<std::recursive_mutex> lock(_impl->mutex);
    if (!_impl->stream)
        return kNotOpen;
    const CacheFileHeader& header = _impl->header;
    info.sourceWidth = header.sourceWidth;
    info.sourceHeight = header.sourceHeight;
    info.totalFields = header.totalFields;
    info.fieldMode = header.getFieldMode();
    info.resolution = header.getResolution();
    info.vectorsWidth = header.getVectorsWidth();
    info.vectorsHeight = header.getVectorsHeight();
    return kSuccess;
}

// The lock covers the whole read, since handles share one stream position and a seek from another
// thread would misdirect it.
int CacheFile::readField(std::uint32_t field, VectorField& out) const
{
    if (!_impl)
        return kNotOpen;
    std::lock_guard<std::recursive_mutex> lock(_impl->mutex);
    return _impl->readField(field, out);
}

int CacheFile::checkField(std::uint32_t field) const
{
    if (!_impl)
        return kNotOpen;
    std::lock_guard<std::recursive_mutex> lock(_impl->mutex);
    return _impl->checkField(field);
}

int CacheFile::writeField(std::uint32_t index, const VectorField& field)
{
    if (!_impl)
        return kNotOpen;
    std::lock_guard<std::recursive_mutex> lock(_impl->mutex);
    return _impl->writeField(index, field);
}

int CacheFile::flush()
{
    if (!_impl)
        return kNotOpen;
    std::lock_guard<std::recursive_mutex> lock(_impl->mutex);
    return _impl->flush();
}

KWString CacheFile::getFilePath() const
{
    if (!_impl)
        return KWString();
    std::lock_guard<std::recursive_mutex> lock(_impl->mutex);
    return _impl->stream ? _impl->path : KWString();
}

// Hands out a copy, which does not follow later writes. It includes fields written but not yet
// flushed.
int CacheFile::getVectorFieldSet(Chronalg::IntervalSet<std::uint32_t>& set) const
{
    if (!_impl)
        return kNotOpen;
    std::lock_guard<std::recursive_mutex> lock(_impl->mutex);
    if (!_impl->stream)
        return kNotOpen;
    set = _impl->present;
    return kSuccess;
}

// Counts the strong references to the shared Impl; the registry's weak one is not included.
long CacheFile::getNumberOfReferences() const { return _impl ? _impl.use_count() : 0; }

// Not computed from the content: it changes with each field written, and reopening an unchanged
// file after its last handle went gives a new value.
std::uint64_t CacheFile::getHash() const
{
    if (!_impl)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(_impl->mutex);
    return _impl->generation;
}
