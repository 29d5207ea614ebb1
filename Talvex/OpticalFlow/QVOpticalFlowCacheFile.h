#pragma once

#include <Talvex/OpticalFlow/QVOpticalFlowCacheFileInfo.h>
#include <Talvex/OpticalFlow/QVOpticalFlowVectorField.h>
#include <Talvex/TalvexExport.h>

#include <kernwell/IntervalSet.h>
#include <kernwell/KWString.h>
#include <kernwell/KWURL.h>

#include <cstdint>
#include <memory>

namespace QVOpticalFlow {

/// A handle on an optical-flow cache file: the motion vectors of one clip,
/// one record per pair of consecutive source frames (field i: frames i and
/// i + 1). The analysis writes it; image elements read it. Every handle on
/// one path shares one open file and one copy of its header and offset
/// table (the Impl), so a reader sees the fields a writer has just added;
/// copying a handle shares the file. Handles may be used from several
/// threads at once: every operation holds the Impl's lock.
///
/// The offset table reaches the disk at `flush` and when the last handle on
/// the file goes; records are always appended at the file's end.
class QV_EXPORT CacheFile {
public:
    class Impl;

    /// The result codes of the operations.
    enum Result : int {
        kSuccess = 0,
        kOpenFailed = 1,
        kFileNotFound = 2,
        kAccessDenied = 3,
        kReadOnly = 4,
        kHeaderMismatch = 5,
        kNotOpen = 6,
        kBadHeader = 7,
        kReadError = 8,
        kWriteError = 9,
        kFlushError = 10,
        kDiskFull = 11,
        kFieldAbsent = 12,
        kIndexOutOfRange = 13,
    };

    CacheFile() = default;

    /// Shares the file of `url` when a handle holds it, else opens it for
    /// reading (and writing when the file allows it). On failure `handle`
    /// is empty.
    static int openForReading(const KWURL& url, CacheFile& handle);
    /// Shares, opens or recreates the file so that it matches `info`
    /// (source size, total fields and field mode; the resolution is not
    /// compared): an existing matching file is extended. 4 when the file
    /// can only be read, 5 when another holder has it open with another
    /// header (that file stays as it is).
    static int openForWriting(const KWURL& url, const CacheFileInfo& info, CacheFile& handle);

    bool isOpen() const;
    /// All seven values from the header; 6 when not open.
    int getInfo(CacheFileInfo& info) const;
    /// Reads field `field` into `out`, which the caller has made of the
    /// file's vectors width and height (another size is a read error). The
    /// field's maximum displacement is the record's, or computed from the
    /// vectors when the file's version stores none.
    int readField(std::uint32_t field, VectorField& out) const;
    /// What `readField` of `field` would answer before it reads anything:
    /// lets a reader refuse a damaged record before allocating its field.
    int checkField(std::uint32_t field) const;
    /// Appends `field` (of the file's vectors size) as field `index`, its
    /// maximum displacement computed from the vectors.
    int writeField(std::uint32_t index, const VectorField& field);
    /// Writes a changed offset table back and flushes the stream.
    int flush();
    /// Empty when not open.
    KWString getFilePath() const;
    /// The fields present in the file.
    int getVectorFieldSet(Chronalg::IntervalSet<std::uint32_t>& set) const;
    /// Handles sharing the file; 0 for an empty handle.
    long getNumberOfReferences() const;
    const std::shared_ptr<Impl>& getImpl() const { return _impl; }
    /// Lets the file go (flushed and closed when this was its last handle).
    void reset() { _impl.reset(); }

    /// Changes whenever the file's contents may have changed in this
    /// process (it was opened, recreated or written): keys of what was made
    /// from its records.
    std::uint64_t getHash() const;

private:
    std::shared_ptr<Impl> _impl;
};

} // namespace QVOpticalFlow
