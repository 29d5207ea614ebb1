// The compressed image file: round trips, the header checks, truncated and
// lying files, and writes that fail.

#include <Vantrix/VxCompressedImage.h>

#include <kernwell/KWColorSpaceCache.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Gives each test its own folder, so that a test can count the files left in it.
class VxCompressedImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name together keep tests apart when several processes run at the
        // same time.
        dir = fs::temp_directory_path() / ("vxcompressed-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    // Runs after a failed ASSERT too, so the folder does not outlive the test.
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const char* name) const { return (dir / name).string(); }

    // A file that can't be opened reads as an empty vector, not as an error.
    static std::vector<unsigned char> readAll(const std::string& p)
    {
        std::ifstream f(p, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
    }
    static void writeAll(const std::string& p, const std::vector<unsigned char>& bytes)
    {
        // Truncating matters when a name is reused: a shorter file must not keep the tail of the
        // one before.
        std::ofstream f(p, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    /// A valid file of a small image, as bytes.
    std::vector<unsigned char> smallFile()
    {
        std::vector<unsigned char> pixels(4096);
        // The pattern repeats every 256 bytes, because 7 is odd and the value wraps at 256.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<unsigned char>(i * 7);
        VxCompressedImage image(64, 64, pixels.size(), pixels.data(),
                                KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB),
                                static_cast<VxCompressedImage::CompressionType>(3));
        // EXPECT and not ASSERT, since ASSERT returns without a value and so needs a void
        // function.
        EXPECT_EQ(writeCompressedImage(path("small.dxt"), image), 0);
        return readAll(path("small.dxt"));
    }

    fs::path dir;
};

TEST_F(VxCompressedImageTest, RoundTripOfThreeMebibytes)
{
    // 1024 * 768 pixels at 4 bytes each are exactly 3 MiB.
    std::vector<unsigned char> pixels(3u << 20);
    std::mt19937 rng(5);
    // The largest value is 250 + 3 = 253, so nothing wraps. The fixed seed gives the same bytes on
    // every run.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>((i / 64) % 251 + (rng() % 4)); // compressible
    VxCompressedImage image(1024, 768, pixels.size(), pixels.data(),
                            KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kRec709),
                            static_cast<VxCompressedImage::CompressionType>(1));
    ASSERT_EQ(writeCompressedImage(path("big.dxt"), image), 0);
    const std::vector<unsigned char> file = readAll(path("big.dxt"));
    // Stops the test here if the header is short, because the loop below reads up to index 30.
    ASSERT_GE(file.size(), 31u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "dxt1");
    uint64_t length = 0;
    // The stream length is stored low byte first in bytes 23 to 30. The stream starts at 31 and
    // runs to the end of the file, hence length + 31.
    for (int i = 0; i < 8; ++i)
        length |= static_cast<uint64_t>(file[23 + i]) << (8 * i);
    EXPECT_EQ(length + 31, file.size());
    EXPECT_LT(length, pixels.size());

    const VxCompressedImage back = loadCompressedImage(path("big.dxt"));
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.width, 1024u);
    EXPECT_EQ(back.height, 768u);
    EXPECT_EQ(back.compression, 1);
    EXPECT_EQ(KWColorSpaceCache::identifyColorSpace(back.colorSpace), KWColorSpaceCache::kRec709);
    // Must be an ASSERT: memcmp below reads pixels.size() bytes from the loaded data.
    ASSERT_EQ(back.bytes, pixels.size());
    EXPECT_EQ(std::memcmp(back.data.get(), pixels.data(), pixels.size()), 0);
}

// The round trip is lossy here: Adobe RGB is not preserved, and the image still loads, with linear
// Rec. 709 in its place.
TEST_F(VxCompressedImageTest, UnusualColourSpaceReadsAsLinear)
{
    unsigned char pixels[16] = {1, 2, 3};
    VxCompressedImage image(2, 2, sizeof pixels, pixels,
                            KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kAdobeRGB1998),
                            static_cast<VxCompressedImage::CompressionType>(6));
    ASSERT_EQ(writeCompressedImage(path("a.dxt"), image), 0);
    const VxCompressedImage back = loadCompressedImage(path("a.dxt"));
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(KWColorSpaceCache::identifyColorSpace(back.colorSpace), KWColorSpaceCache::kLinearRec709);
}

TEST_F(VxCompressedImageTest, BadFilesReadAsEmpty)
{
    const std::vector<unsigned char> good = smallFile();
    // The untouched file must load, so that each refusal below can be put down to the one changed
    // byte or the cut.
    ASSERT_FALSE(loadCompressedImage(path("small.dxt")).empty());
    struct Case {
        const char* what;
        // Offsets used here: signature at 0, version at 4, compression at 13, colour code at 14.
        // The cut to 40 leaves 9 bytes of the stream after the 31 byte header; the cut to 20 ends
        // inside the byte count that starts at 15.
        std::size_t at; // byte to change, or the length to cut to
        int value;      // -1: cut
    } cases[] = {
        {"version 1", 4, 1},
        {"compression 0", 13, 0},
        {"compression 7", 13, 7},
        {"colour code 3", 14, 3},
        {"signature", 0, 'D'},
        {"cut inside the stream", 40, -1},
        {"cut inside the header", 20, -1},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bad = good;
        if (c.value < 0)
            bad.resize(c.at);
        else
            bad[c.at] = static_cast<unsigned char>(c.value);
        writeAll(path("bad.dxt"), bad);
        EXPECT_TRUE(loadCompressedImage(path("bad.dxt")).empty()) << c.what;
    }
    // A missing file gives the same empty image as a damaged one, not an exception.
    EXPECT_TRUE(loadCompressedImage(path("missing.dxt")).empty());
}

TEST_F(VxCompressedImageTest, LyingSizesAreRefusedBeforeAllocating)
{
    const std::vector<unsigned char> good = smallFile();
    // Overwrites one 8 byte header field, low byte first, in a fresh copy, so that the rest of the
    // file stays valid. Field 15 is the uncompressed byte count and field 23 the stream length.
    auto withField = [&](std::size_t at, uint64_t v) {
        std::vector<unsigned char> bad = good;
        for (int i = 0; i < 8; ++i)
            bad[at + i] = static_cast<unsigned char>(v >> (8 * i));
        return bad;
    };
    const struct {
        const char* what;
        std::size_t at;
        uint64_t value;
    } cases[] = {
        {"zero bytes", 15, 0},
        {"more bytes than the stream can hold", 15, uint64_t(1) << 40},
        {"the largest count", 15, ~uint64_t(0)},
        {"a stream longer than the file", 23, uint64_t(1) << 20},
        {"an empty stream", 23, 0},
    };
    // A refusal has to come back as an empty image: an exception escaping from the loader would
    // fail the test as well.
    for (const auto& c : cases) {
        writeAll(path("lying.dxt"), withField(c.at, c.value));
        EXPECT_TRUE(loadCompressedImage(path("lying.dxt")).empty()) << c.what;
    }
}

TEST_F(VxCompressedImageTest, FailedWritesLeaveTheOldFile)
{
    const std::vector<unsigned char> good = smallFile();
    EXPECT_NE(writeCompressedImage(path("small.dxt"), VxCompressedImage()), 0); // nothing to write
    // The name already holds a good file, so a writer that opened the target before checking the
    // image would show up here as lost bytes.
    EXPECT_EQ(readAll(path("small.dxt")), good);
    unsigned char pixels[4] = {};
    // A valid image, so that the failure below comes from the folder that does not exist.
    VxCompressedImage image(1, 1, 4, pixels, KWColorSpaceHandle(), static_cast<VxCompressedImage::CompressionType>(1));
    EXPECT_NE(writeCompressedImage(path("no-such-folder/x.dxt"), image), 0);
    // An image can't be built from zero bytes and a null pointer; the empty state comes from the
    // default constructor.
    EXPECT_THROW(VxCompressedImage(1, 1, 0, nullptr, KWColorSpaceHandle(), VxCompressedImage::kNone),
                 KWIllegalArgumentException);
    // No temporary files are left behind.
    int files = 0;
    // Folders count as entries too, so the 1 also shows that the failed write did not create its
    // folder; only small.dxt remains.
    for (const auto& e : fs::directory_iterator(dir)) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

} // namespace
