#include <imageio/KWDeflateStream.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

/// Bytes that compress about as pixels do: runs of a few values, with a
/// fixed seed.
Bytes pixelLike(std::size_t size)
{
    std::mt19937 random(20270104u);
    Bytes bytes(size);
    for (std::size_t i = 0; i < size;) {
        const unsigned char value = static_cast<unsigned char>(random() % 7);
        for (std::size_t run = 1 + random() % 40; run != 0 && i < size; --run)
            bytes[i++] = value;
    }
    return bytes;
}

Bytes deflated(const Bytes& in, std::size_t pieces)
{
    KWDeflater deflater(9);
    EXPECT_TRUE(deflater.isValid());
    Bytes out;
    const std::size_t step = (in.size() + pieces - 1) / pieces;
    for (std::size_t at = 0; at < in.size() || at == 0; at += step) {
        const std::size_t size = std::min(step, in.size() - at);
        const bool last = at + size >= in.size();
        EXPECT_TRUE(deflater.compress(in.data() + at, size, last, [&](const unsigned char* b, std::size_t n) {
            out.insert(out.end(), b, b + n);
            return true;
        }));
        if (last)
            break;
    }
    return out;
}

// Read back in rooms of `room` bytes from input handed over in `chunk`s:
// what is read, and how the stream ended.
KWInflater::Status inflated(const Bytes& stream, std::size_t chunk, std::size_t room, Bytes& out)
{
    KWInflater inflater;
    EXPECT_TRUE(inflater.isValid());
    std::size_t given = 0;
    KWInflater::Status status = KWInflater::Status::more;
    Bytes buffer(room);
    while (status == KWInflater::Status::more) {
        if (inflater.inputLeft() == 0) {
            if (given == stream.size())
                break;
            const std::size_t n = std::min(chunk, stream.size() - given);
            inflater.setInput(stream.data() + given, n);
            given += n;
        }
        std::size_t made = 0;
        status = inflater.inflate(buffer.data(), buffer.size(), made);
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(made));
    }
    return status;
}

// Round trips across piece sizes, larger than the one turn zlib counts in
// and smaller than a stream's header.
TEST(KWDeflateStream, WhatIsDeflatedInflatesToTheSameBytes)
{
    const Bytes original = pixelLike(3u << 19); // 1.5 MiB
    const struct {
        std::size_t pieces, chunk, room;
    } cases[] = {{1, 3u << 19, 3u << 19}, {7, 1000, 4096}, {3, 1, 1u << 20}, {1, 2u << 20, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pieces << " pieces, chunks " << c.chunk << ", room " << c.room);
        const Bytes stream = deflated(original, c.pieces);
        EXPECT_LT(stream.size(), original.size() / 4) << "it compresses";
        Bytes back;
        EXPECT_EQ(inflated(stream, c.chunk, c.room, back), KWInflater::Status::ended);
        EXPECT_TRUE(back == original);
    }
    // Nothing at all is a stream too.
    Bytes empty;
    EXPECT_EQ(inflated(deflated({}, 1), 10, 10, empty), KWInflater::Status::ended);
    EXPECT_TRUE(empty.empty());
}

// Outside input: a corrupt stream fails, a cut one never ends, and a writer
// that stops ends the compression.
TEST(KWDeflateStream, CorruptCutAndStoppedStreams)
{
    const Bytes original = pixelLike(200000);
    const Bytes stream = deflated(original, 1);
    Bytes corrupt = stream;
    for (std::size_t i = 2; i < corrupt.size(); i += 97)
        corrupt[i] ^= 0x5A;
    Bytes out;
    EXPECT_EQ(inflated(corrupt, 4096, 4096, out), KWInflater::Status::failed);
    out.clear();
    const Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(stream.size() / 2));
    EXPECT_EQ(inflated(cut, 4096, 4096, out), KWInflater::Status::more) << "waits for input that never comes";
    EXPECT_LT(out.size(), original.size());

    KWDeflater deflater(9);
    int calls = 0;
    EXPECT_FALSE(deflater.compress(original.data(), original.size(), true, [&](const unsigned char*, std::size_t) {
        ++calls;
        return false;
    }));
    EXPECT_EQ(calls, 1);
}

} // namespace
