#pragma once

#include <Talvex/OpticalFlow/QVOpticalFlowCacheFile.h>
#include <Talvex/OpticalFlow/QVOpticalFlowCacheFileHeader.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

/// The shared state of every handle on one cache file path: the header,
/// the open stream, the offset table and the set of present fields, all
/// under one recursive lock. The last handle's release flushes the table and
/// closes the stream.
class QVOpticalFlow::CacheFile::Impl {
public:
    Impl();
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    /// Opens `path` for reading and writing, or reading only, and reads its
    /// header and table.
    int openStreamForReading(const KWString& path);
    /// Creates or truncates `path` and writes a header for `info` and an
    /// empty table.
    int openStreamForWriting(const KWString& path, const CacheFileInfo& info);

    bool headerMatches(const CacheFileInfo& info) const;
    int checkField(std::uint32_t field) const;
    int readField(std::uint32_t field, VectorField& out);
    int writeField(std::uint32_t index, const VectorField& field);
    int flush();

    /// Finds the live Impl of `url`, or makes one (`isNew` set).
    static std::shared_ptr<Impl> find(const KWURL& url, bool& isNew);

    struct URLLess {
        bool operator()(const KWURL& a, const KWURL& b) const { return a.getPath() < b.getPath(); }
    };
    static std::map<KWURL, std::weak_ptr<Impl>, URLLess> sImplMap;
    static std::recursive_mutex sImplMapMutex;

    mutable std::recursive_mutex mutex;
    bool dirty = false;
    Private::CacheFileHeader header;
    std::shared_ptr<std::FILE> stream;
    bool readOnly = false;
    KWString path;
    std::int64_t tablePosition = 0;
    std::vector<std::int64_t> table;
    Chronalg::IntervalSet<std::uint32_t> present;
    std::uint64_t generation = 0;

private:
    /// The file's current size; −1 when it cannot be told.
    std::int64_t getFileSize() const;
    void touch();
};
