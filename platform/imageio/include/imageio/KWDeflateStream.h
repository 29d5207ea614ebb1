#pragma once

#include <imageio/ImageIOExport.h>

#include <cstddef>
#include <functional>
#include <memory>

/// Compresses a stream of bytes in the deflate format of zlib (with its
/// header and check), for the files of our own that keep pixels compressed.
class IO_EXPORT KWDeflater {
public:
    /// `level`: 0 (none) to 9 (smallest).
    explicit KWDeflater(int level);
    ~KWDeflater();
    KWDeflater(const KWDeflater&) = delete;
    KWDeflater& operator=(const KWDeflater&) = delete;

    /// Whether the stream could be set up.
    bool isValid() const;
    /// Compresses the next `size` bytes at `data`, `finish` with the last
    /// piece (which ends the stream). Each piece of output goes to `write`,
    /// which answers false to stop. False when the stream fails or `write`
    /// stopped it.
    bool compress(const void* data, std::size_t size, bool finish,
                  const std::function<bool(const unsigned char* bytes, std::size_t count)>& write);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

/// Reads a stream KWDeflater wrote, piece by piece into the caller's memory.
class IO_EXPORT KWInflater {
public:
    KWInflater();
    ~KWInflater();
    KWInflater(const KWInflater&) = delete;
    KWInflater& operator=(const KWInflater&) = delete;

    bool isValid() const;
    /// Hands the stream its next compressed bytes; the bytes must stay where
    /// they are until `inputLeft` is 0.
    void setInput(const void* data, std::size_t size);
    std::size_t inputLeft() const;

    enum class Status {
        more,  ///< the room is full or the input used up: give more of either
        ended, ///< the stream's end was read
        failed ///< the stream is corrupt, or cannot go on with input and room both left
    };
    /// Inflates into the `room` bytes at `out`; `produced` says how many it
    /// filled.
    Status inflate(void* out, std::size_t room, std::size_t& produced);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};
