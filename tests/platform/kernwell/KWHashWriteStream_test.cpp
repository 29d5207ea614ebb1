/*
 * Checks the hash stream by writing values to it and comparing its digest with the digest of bytes
 * that the test spells out itself. Most tests pass a lambda that writes to a fresh stream and set
 * the result against a one-shot hash of the expected bytes, a recorded digest or a second stream.
 * Others keep one stream and follow it through a preset hash, a reset and further writes. The
 * recycler tests hand streams out and back, from one thread and then from four. The last tests
 * grow the input far beyond small writes and compare encoding into reserved room with ordinary
 * writes.
 */
#include <kernwell/KWException.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWHashWriteStreamRecycler.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWString.h>
#include <kernwell/KWUUID.h>

#include <cmtime/CMTime.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each call builds its own stream, so nothing written for one case can reach the hash of the next.
KWHash128 hashOf(const std::function<void(KWHashWriteStream&)>& write)
{
    KWHashWriteStream stream;
    write(stream);
    return stream.getHash();
}

// The reference side: it hashes a finished byte list in one call, without the stream. An empty
// list may pass a null pointer, which KWHashBytes accepts when the size is 0.
KWHash128 hashOfBytes(const Bytes& bytes)
{
    return KWHashBytes(bytes.data(), bytes.size());
}

} // namespace

// The encoding is file format: each case spells out its bytes by hand.
TEST(KWHashWriteStream, hashesTheCanonicalEncoding)
{
    struct Case {
        const char* what;
        std::function<void(KWHashWriteStream&)> write;
        Bytes bytes;
    };
    // Each value is one type byte followed by its payload, lowest byte first: int32 -2 is
    // 0xFFFFFFFE, so 01 FE FF FF FF. Strings put a four-byte length between the type and the text.
    // The time 1001/30000 gives E9 03 and 30 75 at the start of its two number fields, then the
    // flags; its epoch 9 appears nowhere.
    const Case cases[] = {
        {"nothing", [](auto&) {}, {}},
        {"int32", [](auto& s) { s.writeValue(std::int32_t(-2)); }, {0x01, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"uint32", [](auto& s) { s.writeValue(std::uint32_t(0x01020304)); }, {0x02, 0x04, 0x03, 0x02, 0x01}},
        {"int64", [](auto& s) { s.writeValue(std::int64_t(-1)); },
         {0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"uint64", [](auto& s) { s.writeValue(std::uint64_t(0x0102030405060708ull)); },
         {0x04, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        {"uint16", [](auto& s) { s.writeValue(std::uint16_t(0x1234)); }, {0x05, 0x34, 0x12}},
        {"bools", [](auto& s) { s.writeValue(true); s.writeValue(false); }, {0x06, 0x01, 0x06, 0x00}},
        {"float", [](auto& s) { s.writeValue(2.0f); }, {0x07, 0, 0, 0, 0x40}},
        {"double", [](auto& s) { s.writeValue(1.0); }, {0x08, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"KWString", [](auto& s) { s.writeValue(KWString("a\xC3\xA9")); }, {0x09, 3, 0, 0, 0, 'a', 0xC3, 0xA9}},
        {"C string", [](auto& s) { s.writeValue("ab"); }, {0x09, 2, 0, 0, 0, 'a', 'b'}},
        {"empty string", [](auto& s) { s.writeValue(""); }, {0x09, 0, 0, 0, 0}},
        {"time without its epoch", [](auto& s) { s.writeValue(CMTime{1001, 30000, 1, 9}); },
         {0x0A, 0xE9, 0x03, 0, 0, 0, 0, 0, 0, 0x30, 0x75, 0, 0, 0x01, 0, 0, 0}},
        {"hash", [](auto& s) { s.writeValue(KWHash128(1, 2, 3, 4)); },
         {0x0B, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}},
        {"identifier", [](auto& s) { s.writeValue(KWUUID(1, 2, 3, 0xA0B0C0D0)); },
         {0x0C, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0xD0, 0xC0, 0xB0, 0xA0}},
        {"data", [](auto& s) { s.writeData("\x01\x02\x03", 3); }, {1, 2, 3}},
        {"element with attributes",
         [](auto& s) {
             // An element opens with FE and its tag as four bytes, without a type byte, and closes
             // with a single FF that does not repeat the tag. The blank line adds nothing: FF
             // directly follows the 'L'.
             s.startElement(61);
             s.writeAttribute(111, std::uint32_t(7));
             s.writeAttribute(110, KWString("L"));
             s.writeBlankLine();
             s.endElement();
         },
         {0xFE, 61, 0, 0, 0,
          111, 0, 0, 0, 0x02, 7, 0, 0, 0,
          110, 0, 0, 0, 0x09, 1, 0, 0, 0, 'L',
          0xFF}},
        {"typed attributes",
         [](auto& s) {
             // An attribute is its number as four untyped bytes, then exactly what writeValue
             // gives for that value. The uint64 0x300000002 shows the byte order across the whole
             // eight bytes: 02 00 00 00 comes before 03 00 00 00.
             s.writeAttribute(1, std::int32_t(-1));
             s.writeAttribute(2, std::uint64_t(0x300000002ull));
             s.writeAttribute(3, true);
             s.writeAttribute(4, 0.5f);
             s.writeAttribute(5, 0.5);
             s.writeAttribute(6, "x");
         },
         {1, 0, 0, 0, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,
          2, 0, 0, 0, 0x04, 0x02, 0, 0, 0, 0x03, 0, 0, 0,
          3, 0, 0, 0, 0x06, 1,
          4, 0, 0, 0, 0x07, 0, 0, 0, 0x3F,
          5, 0, 0, 0, 0x08, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F,
          6, 0, 0, 0, 0x09, 1, 0, 0, 0, 'x'}},
        {"identifier attribute", [](auto& s) { s.writeAttribute(117, KWUUID(1, 2, 3, 0xA0B0C0D0)); },
         {117, 0, 0, 0, 0x0C, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0xD0, 0xC0, 0xB0, 0xA0}},
        {"time attribute", [](auto& s) { s.writeAttribute(5, CMTime{-1, 1, 1, 0}); },
         {5, 0, 0, 0, 0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 1, 0, 0, 0}},
    };
    // Digests are compared, not bytes, so a failure names the row but cannot show which byte
    // differs.
    for (const Case& c : cases)
        EXPECT_EQ(hashOf(c.write), hashOfBytes(c.bytes)) << c.what;
}

// Cache keys depend on it: a number's type is part of its hash. writeData
// carries no type, so raw bytes hash as themselves.
TEST(KWHashWriteStream, theSameNumberAsDifferentTypesHashesApart)
{
    struct Case {
        const char* type;
        std::function<void(KWHashWriteStream&)> write;
    };
    // The int32 and uint32 rows have the same payload, 02 00 00 00, and so do the two 64-bit rows
    // among themselves; the leading type byte alone keeps their hashes apart.
    const Case cases[] = {
        {"int32", [](auto& s) { s.writeValue(std::int32_t(2)); }},
        {"uint32", [](auto& s) { s.writeValue(std::uint32_t(2)); }},
        {"int64", [](auto& s) { s.writeValue(std::int64_t(2)); }},
        {"uint64", [](auto& s) { s.writeValue(std::uint64_t(2)); }},
        {"uint16", [](auto& s) { s.writeValue(std::uint16_t(2)); }},
        {"float", [](auto& s) { s.writeValue(2.0f); }},
        {"double", [](auto& s) { s.writeValue(2.0); }},
    };
    for (const Case& a : cases) {
        for (const Case& b : cases) {
            // Rows are told apart by address. Without this skip a row would be compared with
            // itself and the inequality would fail.
            if (&a == &b)
                continue;
            EXPECT_NE(hashOf(a.write), hashOf(b.write)) << a.type << " vs " << b.type;
        }
    }

    const Bytes bitsOfInt32Two = {0x02, 0x00, 0x00, 0x00};
    EXPECT_EQ(hashOf([&](auto& s) { s.writeData(bitsOfInt32Two.data(), bitsOfInt32Two.size()); }),
              hashOfBytes(bitsOfInt32Two));
}

// File format: recorded once from XXH3-128 over the typed encoding above; a
// change here breaks freeze keys and cache file names in existing projects.
TEST(KWHashWriteStream, frozenValues)
{
    struct Case {
        const char* what;
        std::function<void(KWHashWriteStream&)> write;
        const char* hash;
    };
    // The first digest is the same one the KWHashBytes test records for empty input: a stream with
    // no writes adds no header of its own.
    const Case cases[] = {
        {"nothing", [](auto&) {}, "99AA06D3014798D86001C324468D497F"},
        {"the integer 123456", [](auto& s) { s.writeValue(std::int32_t(123456)); }, "4CD4A1FA9C56DA374E81C2217F2B3343"},
        {"a texture node", [](auto& s) { s.writeValue("Texture"); s.writeValue(std::int32_t(7)); }, "0DE9B77571467D6AB490F3BF12EFE570"},
        {"an element",
         [](auto& s) {
             // Encoded, this row is 19 bytes: FE, tag 0, 06 01, FF, then FE, tag 0, 02 02 00 00
             // 00, FF.
             s.startElement(0);
             s.writeValue(true);
             s.endElement();
             s.startElement(0);
             s.writeValue(std::uint32_t(0x2));
             s.endElement();
         },
         "420EF566532ED9C90EE81EA0DCC86342"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hashOf(c.write).getUTF8String(), c.hash) << c.what;
}

TEST(KWHashWriteStream, equalContentHashesAlikeAndDifferentContentNot)
{
    // Varies the epoch alone, so any difference between two of these times can come from nothing
    // else.
    const auto time = [](std::int64_t epoch) { return CMTime{5, 30, kCMTimeFlags_Valid, epoch}; };
    struct Case {
        const char* what;
        std::function<void(KWHashWriteStream&)> a;
        std::function<void(KWHashWriteStream&)> b;
        bool equal;
    };
    // The unequal rows carry similar content in different structure. "ab","c" and "a","bc" join to
    // the same letters, but their length fields read 2,1 and 1,2. Nesting gives FE 1 FE 2 FF FF
    // against FE 1 FF FE 2 FF. The two zeros compare equal as numbers but differ in the sign bit,
    // and the hash sees bits.
    const Case cases[] = {
        {"same writes", [](auto& s) { s.writeValue(1.5); }, [](auto& s) { s.writeValue(1.5); }, true},
        {"epochs differ", [&](auto& s) { s.writeValue(time(0)); }, [&](auto& s) { s.writeValue(time(4)); }, true},
        {"data in two calls or one",
         [](auto& s) { const float f = 2.0f; s.writeData(&f, sizeof f); s.writeData(&f, sizeof f); },
         [](auto& s) { const float v[2] = {2.0f, 2.0f}; s.writeData(v, sizeof v); }, true},
        {"a float and its bytes", [](auto& s) { s.writeValue(2.0f); },
         [](auto& s) { const float f = 2.0f; s.writeData(&f, sizeof f); }, false},
        {"C string and KWString", [](auto& s) { s.writeValue("x"); }, [](auto& s) { s.writeValue(KWString("x")); },
         true},
        {"order", [](auto& s) { s.writeValue(std::int32_t(1)); s.writeValue(std::int32_t(2)); },
         [](auto& s) { s.writeValue(std::int32_t(2)); s.writeValue(std::int32_t(1)); }, false},
        {"width", [](auto& s) { s.writeValue(std::int32_t(1)); }, [](auto& s) { s.writeValue(std::uint16_t(1)); },
         false},
        {"string boundaries", [](auto& s) { s.writeValue("ab"); s.writeValue("c"); },
         [](auto& s) { s.writeValue("a"); s.writeValue("bc"); }, false},
        {"nesting", [](auto& s) { s.startElement(1); s.startElement(2); s.endElement(); s.endElement(); },
         [](auto& s) { s.startElement(1); s.endElement(); s.startElement(2); s.endElement(); }, false},
        {"negative zero", [](auto& s) { s.writeValue(0.0); }, [](auto& s) { s.writeValue(-0.0); }, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hashOf(c.a) == hashOf(c.b), c.equal) << c.what;
}

TEST(KWHashWriteStream, setHashResetAndContinuation)
{
    const KWHash128 h(0x11111111, 0x22222222, 0x33333333, 0x44444444);
    KWHashWriteStream stream;
    stream.writeValue(std::int32_t(9));
    // The preset replaces what was written before: the 9 leaves no trace in the hash, and close()
    // does not change it either.
    stream.setHash(h);
    EXPECT_EQ(stream.getHash(), h);
    stream.close();
    EXPECT_EQ(stream.getHash(), h);
    // Writing after a preset turns the preset into content. The hash now covers its four words as
    // 16 bytes, without the 0B type byte of a written hash, followed by 06 01 for the bool.
    stream.writeValue(true);
    const Bytes continued = {0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22, 0x33, 0x33, 0x33, 0x33,
                             0x44, 0x44, 0x44, 0x44, 0x06, 0x01};
    EXPECT_EQ(stream.getHash(), hashOfBytes(continued));
    stream.reset();
    EXPECT_EQ(stream.getHash(), hashOfBytes({}));

    EXPECT_THROW(stream.writeValue(static_cast<const char*>(nullptr)), KWNullPointerException);
    EXPECT_THROW(stream.writeData(nullptr, 1), KWNullPointerException);
    // Null is refused only together with a non-zero size; here an exception would fail the test.
    stream.writeData(nullptr, 0);

    // Even an empty write ends the preset: the hash is then that of its words.
    stream.setHash(h);
    stream.writeData(nullptr, 0);
    // The first 16 bytes of the list are the four words, without the 06 01 of the bool.
    EXPECT_EQ(stream.getHash(), hashOfBytes(Bytes(continued.begin(), continued.begin() + 16)));
}

TEST(KWHashWriteStream, isTheOnlyHashStream)
{
    KWHashWriteStream hash;
    KWSerializerWriteStream& stream = hash;
    EXPECT_TRUE(stream.isHashStream());
    // A reference cast throws std::bad_cast on the wrong type, so not throwing proves the dynamic
    // type. The cast to void discards the unused result.
    EXPECT_NO_THROW(static_cast<void>(dynamic_cast<KWHashWriteStream&>(stream)));
    // Hashing needs no scope: tags are hashed as numbers.
    EXPECT_NO_THROW(stream.startElement(12345));
}

TEST(KWHashWriteStreamRecycler, handsOutResetStreamsAndPoolsReturnedOnes)
{
    KWHashWriteStreamRecycler recycler;
    std::shared_ptr<KWHashWriteStream> stream = recycler.getWriteStream();
    // A raw pointer is kept for the identity check below, because a second shared_ptr would count
    // as another holder and keep the stream out of the pool.
    KWHashWriteStream* const first = stream.get();
    stream->writeValue(std::int32_t(1));
    // Moved, not copied, so that the recycler receives the sole reference.
    recycler.recycleStream(std::move(stream));
    EXPECT_EQ(recycler.getPooledCount(), 1u);

    // The same object comes back, but its hash is that of no input: the 1 written by the previous
    // user must be gone.
    std::shared_ptr<KWHashWriteStream> again = recycler.getWriteStream();
    EXPECT_EQ(again.get(), first);
    EXPECT_EQ(again->getHash(), hashOfBytes({}));
    EXPECT_EQ(recycler.getPooledCount(), 0u);

    // Still held elsewhere: pooling it would give one stream to two users.
    std::shared_ptr<KWHashWriteStream> keep = again;
    recycler.recycleStream(again);
    EXPECT_EQ(recycler.getPooledCount(), 0u);
    // A null pointer is ignored and takes no place in the pool.
    recycler.recycleStream(nullptr);
    EXPECT_EQ(recycler.getPooledCount(), 0u);
}

TEST(KWHashWriteStreamRecycler, isSharedBetweenThreads)
{
    KWHashWriteStreamRecycler recycler;
    const KWHash128 expected = hashOf([](auto& s) { s.writeValue(std::uint32_t(42)); });
    std::vector<std::thread> threads;
    // One counter per thread, so the threads need no lock to count. The main thread reads them
    // after the joins.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        // The index is captured by value because the loop goes on changing it; the rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                std::shared_ptr<KWHashWriteStream> stream = recycler.getWriteStream();
                stream->writeValue(std::uint32_t(42));
                // A stream with leftover content, or one given to two threads at once, would show
                // up here as a different hash.
                if (stream->getHash() != expected)
                    ++mismatches[t];
                recycler.recycleStream(std::move(stream));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
    // Each thread holds at most one stream at a time, so four are enough for all 2000 rounds; more
    // in the pool would mean returned streams were not reused.
    EXPECT_LE(recycler.getPooledCount(), 4u);
}

// Input longer than any internal buffering: every split of the same bytes,
// long strings and data among small writes, and a hash read half-way, give
// the hash of the whole encoding.
TEST(KWHashWriteStream, longInputHashesItsWholeEncoding)
{
    // The expected bytes, spelled out next to the writes.
    struct Recorder {
        // The stream and the byte list must advance together: value, text and data each write to
        // the stream and append the same encoding to the list.
        KWHashWriteStream stream;
        Bytes bytes;
        // Appends to the list alone. Shifting gives the lowest byte first on any host, so the
        // expected bytes do not depend on the machine's byte order.
        void u32(std::uint32_t v)
        {
            for (int i = 0; i < 4; ++i)
                bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
        void value(std::uint32_t v)
        {
            stream.writeValue(v);
            bytes.push_back(0x02);
            u32(v);
        }
        // Passes a C string, whose length ends at the first zero byte, so s must not contain one.
        // Adds 9 bytes plus the text: number, type byte, length.
        void text(std::uint32_t code, const std::string& s)
        {
            stream.writeAttribute(code, s.c_str());
            u32(code);
            bytes.push_back(0x09);
            u32(static_cast<std::uint32_t>(s.size()));
            bytes.insert(bytes.end(), s.begin(), s.end());
        }
        // The step of 7 runs through all 256 byte values before repeating, and the seed shifts the
        // pattern from round to round, so misplaced blocks are likely to change the hash.
        void data(std::size_t n, std::uint8_t seed)
        {
            Bytes d(n);
            for (std::size_t i = 0; i < n; ++i)
                d[i] = static_cast<std::uint8_t>(seed + i * 7);
            stream.writeData(d.data(), d.size());
            bytes.insert(bytes.end(), d.begin(), d.end());
        }
    };
    // Sizes just below, at and just above powers of two, where a block or buffer edge would be
    // likely, and some far larger.
    const std::size_t sizes[] = {0, 1, 15, 16, 255, 256, 1000, 2047, 2048, 2049, 4095, 4096, 4097,
                                 8191, 8192, 8193, 20000, 100000};
    for (const std::size_t size : sizes) {
        Recorder r;
        for (int round = 0; round < 5; ++round) {
            // These small writes add 2500 bytes, so the data that follows does not start on a
            // round offset. The product wraps modulo 2^32, which is defined for unsigned numbers
            // and gives varied bytes.
            for (std::uint32_t i = 0; i < 500; ++i)
                r.value(i * 2654435761u);
            r.data(size, static_cast<std::uint8_t>(round));
            r.text(9, std::string(size, char('a' + round)));
            // The hash is read in every round while the same stream goes on, so reading it must
            // neither finish the stream nor disturb later writes.
            EXPECT_EQ(r.stream.getHash(), hashOfBytes(r.bytes)) << size << " bytes, round " << round;
        }
    }
}

TEST(KWHashWriteStream, stringsHashTheirUTF8)
{
    // The UTF-16 literal is in two pieces because "b" is a hex digit and would otherwise be read
    // as part of the \xD800 escape. That unit is an unpaired surrogate; the expected bytes use
    // whatever toUTF8 makes of it.
    const KWString texts[] = {KWString(""), KWString("Opacity"), KWString("Layer \xC3\xA9"),
                              KWString("\xF0\x9F\x98\x80 x"), KWString::fromUTF16(u"a\xD800" "b"),
                              KWString(std::string(5000, 'q'))};
    for (const KWString& text : texts) {
        const std::string utf8 = text.toUTF8();
        Bytes bytes = {0x09};
        // The length counts UTF-8 bytes, not characters: "Layer é" has 7 characters but gives 8.
        // The 5000 letters give 88 13 00 00.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(utf8.size() >> (8 * i)));
        bytes.insert(bytes.end(), utf8.begin(), utf8.end());
        EXPECT_EQ(hashOf([&](auto& s) { s.writeValue(text); }), hashOfBytes(bytes)) << utf8.size();
        EXPECT_EQ(hashOf([&](auto& s) { s.writeValue(utf8.c_str()); }), hashOfBytes(bytes)) << utf8.size();
    }
}

// Values encoded into reserved room hash as the matching writes do.
TEST(KWHashWriteStream, encodedValuesMatchWrites)
{
    const KWHash128 h(0x01020304u, 0xA0B0C0D0u, 0u, 0xFFFFFFFFu);
    const CMTime t = CMTimeMake(-7, 600);
    const KWHash128 written = hashOf([&](KWHashWriteStream& s) {
        s.writeValue(std::int32_t(-3));
        s.writeValue(std::uint32_t(4000000000u));
        s.writeValue(std::int64_t(-5));
        s.writeValue(std::uint64_t(6));
        s.writeValue(std::uint16_t(7));
        s.writeValue(true);
        s.writeValue(0.25f);
        s.writeValue(-1.5);
        s.writeValue(t);
        s.writeValue(h);
    });
    const KWHash128 encoded = hashOf([&](KWHashWriteStream& s) {
        // The ten values below take 81 bytes: 5+5+9+9+3+2+5+9+17+17. The room has to be reserved
        // for all of them first, since encodeValue is given only a position and no end.
        std::uint8_t* p = s.reserve(128);
        // Each call returns the position after its value, and the next must start there; dropping
        // a result would overwrite the value just encoded.
        p = KWHashWriteStream::encodeValue(p, std::int32_t(-3));
        p = KWHashWriteStream::encodeValue(p, std::uint32_t(4000000000u));
        p = KWHashWriteStream::encodeValue(p, std::int64_t(-5));
        p = KWHashWriteStream::encodeValue(p, std::uint64_t(6));
        p = KWHashWriteStream::encodeValue(p, std::uint16_t(7));
        p = KWHashWriteStream::encodeValue(p, true);
        p = KWHashWriteStream::encodeValue(p, 0.25f);
        p = KWHashWriteStream::encodeValue(p, -1.5);
        p = KWHashWriteStream::encodeValue(p, t);
        p = KWHashWriteStream::encodeValue(p, h);
        // The end position tells the stream how much of the room was used. The 47 bytes left over
        // must stay out of the hash, or it would not match the plain writes.
        s.commit(p);
    });
    EXPECT_EQ(encoded, written);
}
