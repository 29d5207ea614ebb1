/*
 * Pools idle hash streams behind a mutex so that they can be used again. Streams are reset both
 * when returned and when handed out again.
 */
#include <kernwell/KWHashWriteStreamRecycler.h>

#include <kernwell/KWHashWriteStream.h>

#include <mutex>

KWHashWriteStreamRecycler::KWHashWriteStreamRecycler() = default;
KWHashWriteStreamRecycler::~KWHashWriteStreamRecycler() = default;

std::shared_ptr<KWHashWriteStream> KWHashWriteStreamRecycler::getWriteStream()
{
    std::shared_ptr<KWHashWriteStream> stream;
    {
        std::lock_guard<KWRecursiveMutex> lock(_mutex);
        if (!_pool.empty()) {
            stream = std::move(_pool.back());
            _pool.pop_back();
        }
    }
    if (!stream)
        return std::make_shared<KWHashWriteStream>();
    stream->reset();
    return stream;
}

void KWHashWriteStreamRecycler::recycleStream(std::shared_ptr<KWHashWriteStream> stream)
{
    // The caller must move its pointer in. Another owner could still write to a stream that the
    // pool has handed to someone else, so a shared one is not pooled.
    if (!stream || stream.use_count() != 1)
        return;
    stream->reset();
    std::lock_guard<KWRecursiveMutex> lock(_mutex);
    // When the pool is full, the stream is freed with the parameter.
    if (_pool.size() < kMaxPooled)
        _pool.push_back(std::move(stream));
}

std::size_t KWHashWriteStreamRecycler::getPooledCount() const
{
    std::lock_guard<KWRecursiveMutex> lock(_mutex);
    return _pool.size();
}
