/*
 * Wraps zlib's streaming deflate and inflate so that callers pass size_t lengths while zlib sees
 * at most 1 MiB a turn. Compression pushes: output goes to the caller's callback as it is
 * produced. Decompression pulls: setInput lends the bytes, then inflate fills the caller's room
 * and says whether the stream ended, failed or can go on. The zlib state lives between calls, so a
 * stream may be fed in several parts.
 */
#include <imageio/KWDeflateStream.h>

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

// zlib counts in unsigned ints: larger pieces go in turns of this size.
constexpr std::size_t kPiece = 1u << 20;

} // namespace

struct KWDeflater::Impl {
    z_stream z{};
    bool valid = false;
    std::vector<unsigned char> out = std::vector<unsigned char>(kPiece);
};

KWDeflater::KWDeflater(int level) : _impl(std::make_unique<Impl>())
{
    _impl->valid = deflateInit(&_impl->z, level) == Z_OK;
}

KWDeflater::~KWDeflater()
{
    if (_impl->valid)
        deflateEnd(&_impl->z);
}

bool KWDeflater::isValid() const { return _impl->valid; }

bool KWDeflater::compress(const void* data, std::size_t size, bool finish,
                          const std::function<bool(const unsigned char*, std::size_t)>& write)
{
    Impl& s = *_impl;
    if (!s.valid)
        return false;
    const auto* in = static_cast<const unsigned char*>(data);
    std::size_t left = size;
    // The body runs once even for size 0, so an empty call with finish still writes the stream's
    // end.
    do {
        const std::size_t piece = std::min(left, kPiece);
        s.z.next_in = const_cast<unsigned char*>(in);
        s.z.avail_in = static_cast<uInt>(piece);
        in += piece;
        left -= piece;
        // Only the last piece may finish the stream: 2.5 MiB with finish goes as 1, 1 and 0.5 MiB,
        // and just the third passes Z_FINISH.
        const int flush = finish && left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            s.z.next_out = s.out.data();
            s.z.avail_out = static_cast<uInt>(s.out.size());
            // Z_BUF_ERROR is no failure here: when the output ended exactly at the buffer's end,
            // the extra turn finds nothing to do, produces 0 bytes and leaves the loop.
            if (deflate(&s.z, flush) == Z_STREAM_ERROR)
                return false;
            const std::size_t produced = s.out.size() - s.z.avail_out;
            // The buffer is reused on the next turn, so the callback must consume the bytes before
            // it returns.
            if (produced != 0 && !write(s.out.data(), produced))
                return false;
        } while (s.z.avail_out == 0);
    } while (left != 0);
    return true;
}

struct KWInflater::Impl {
    z_stream z{};
    bool valid = false;
    // Input past what zlib takes in one turn.
    const unsigned char* pending = nullptr;
    std::size_t pendingSize = 0;

    void refill()
    {
        if (z.avail_in != 0 || pendingSize == 0)
            return;
        const std::size_t piece = std::min(pendingSize, kPiece);
        z.next_in = const_cast<unsigned char*>(pending);
        z.avail_in = static_cast<uInt>(piece);
        pending += piece;
        pendingSize -= piece;
    }
};

KWInflater::KWInflater() : _impl(std::make_unique<Impl>()) { _impl->valid = inflateInit(&_impl->z) == Z_OK; }

KWInflater::~KWInflater()
{
    if (_impl->valid)
        inflateEnd(&_impl->z);
}

bool KWInflater::isValid() const { return _impl->valid; }

void KWInflater::setInput(const void* data, std::size_t size)
{
    _impl->pending = static_cast<const unsigned char*>(data);
    _impl->pendingSize = size;
    // Drops what zlib had not yet read of the previous input; refill does nothing while avail_in
    // is not 0. The new bytes are borrowed and must stay in place until consumed.
    _impl->z.avail_in = 0;
    _impl->refill();
}

std::size_t KWInflater::inputLeft() const { return _impl->z.avail_in + _impl->pendingSize; }

KWInflater::Status KWInflater::inflate(void* out, std::size_t room, std::size_t& produced)
{
    Impl& s = *_impl;
    produced = 0;
    if (!s.valid)
        return Status::failed;
    auto* next = static_cast<unsigned char*>(out);
    while (room != 0) {
        s.refill();
        const std::size_t piece = std::min(room, kPiece);
        s.z.next_out = next;
        s.z.avail_out = static_cast<uInt>(piece);
        const int status = ::inflate(&s.z, Z_SYNC_FLUSH);
        const std::size_t made = piece - s.z.avail_out;
        produced += made;
        next += made;
        room -= made;
        if (status == Z_STREAM_END)
            return Status::ended;
        if (status == Z_BUF_ERROR) {
            // No progress: with input and room both left the stream is stuck.
            return inputLeft() != 0 && s.z.avail_out != 0 ? Status::failed : Status::more;
        }
        if (status != Z_OK)
            return Status::failed;
        // Z_OK with all input used: the caller supplies more or calls again.
        if (inputLeft() == 0)
            return Status::more;
    }
    return Status::more;
}
