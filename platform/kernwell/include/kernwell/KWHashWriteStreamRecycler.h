#pragma once

#include <kernwell/KWMutex.h>
#include <kernwell/KernwellExport.h>

#include <cstddef>
#include <memory>
#include <vector>

class KWHashWriteStream;

/// A pool of hash streams, for code that hashes often (cache keys) and would
/// otherwise allocate a hash state each time. Thread-safe: a recursive mutex
/// guards the pool.
class KW_EXPORT KWHashWriteStreamRecycler {
public:
    /// At most this many streams wait in the pool; more are released.
    static constexpr std::size_t kMaxPooled = 64;

    KWHashWriteStreamRecycler();
    ~KWHashWriteStreamRecycler();
    KWHashWriteStreamRecycler(const KWHashWriteStreamRecycler&) = delete;
    KWHashWriteStreamRecycler& operator=(const KWHashWriteStreamRecycler&) = delete;

    /// A stream from the pool, or a new one; reset either way.
    std::shared_ptr<KWHashWriteStream> getWriteStream();
    /// Gives a stream back. A null stream is ignored, and a stream still
    /// referenced elsewhere is not pooled (it would be handed to two users).
    void recycleStream(std::shared_ptr<KWHashWriteStream> stream);

    std::size_t getPooledCount() const;

private:
    mutable KWRecursiveMutex _mutex;
    std::vector<std::shared_ptr<KWHashWriteStream>> _pool;
};
