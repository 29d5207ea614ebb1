// The C test host against the command line: the frames a plain C program
// gets through the host render interface (QVXGetFrameAsBitmap: processor,
// depth 0, draft, sRGB output) equal what `plexa render --cpu --quality
// draft --depth 8` writes for the same frames, within 1/255 once the host's
// premultiplied colours are unpremultiplied (plexa's default depth renders in
// float, whose edges differ by a few levels from an 8-bit render).

#include <support/GoldenImage.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWPixelFormat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace qvxtesthost_test {

namespace fs = std::filesystem;

std::string sample(const std::string& name)
{
    return std::string(PLEXA_TEST_DATA_DIR "/../../samples/").append(name);
}

/// Runs a command line; answers its exit status (-1 when it did not exit).
int run(const std::string& command)
{
    const int status = std::system((command + " 2>/dev/null >/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

/// The PAM file the C host writes, as a straight (unpremultiplied) RGBA
/// bitmap; null when the file is not one.
std::shared_ptr<KWBitmap> readHostFrame(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string line, magic;
    int width = -1, height = -1, depth = 0, maxval = 0;
    std::getline(in, magic);
    if (magic != "P7")
        return nullptr;
    while (std::getline(in, line) && line != "ENDHDR") {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "WIDTH")
            fields >> width;
        else if (key == "HEIGHT")
            fields >> height;
        else if (key == "DEPTH")
            fields >> depth;
        else if (key == "MAXVAL")
            fields >> maxval;
    }
    if (width <= 0 || height <= 0 || depth != 4 || maxval != 255)
        return nullptr;
    auto bitmap = std::make_shared<KWBitmap>(width, height, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
    for (int y = 0; y < height; ++y) {
        unsigned char* row = bitmap->getRowAddress(y);
        if (!in.read(reinterpret_cast<char*>(row), 4 * width))
            return nullptr;
        for (int x = 0; x < width; ++x) {
            unsigned char* p = row + 4 * x;
            const int alpha = p[3];
            for (int c = 0; c < 3; ++c)
                p[c] = alpha == 0 ? 0 : static_cast<unsigned char>(std::min(255, (p[c] * 255 + alpha / 2) / alpha));
        }
    }
    return bitmap;
}

class QVXTestHostTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "qvx-test-host-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _folder = pattern;
    }
    void TearDown() override { fs::remove_all(_folder); }

    std::string _folder;
};

TEST_P(QVXTestHostTest, TheHostsFramesAreThoseOfTheCommandLine)
{
    const std::string project = sample(GetParam());
    // Frames 0 and 15 (half a second at 30 frames a second).
    ASSERT_EQ(run(quoted(PLEXA_HOST_TEST_PLEXA) + " render " + quoted(project) + " -o " +
                  quoted(_folder + "/plexa-%d.png") + " --frames 0-15:15 --cpu --quality draft --depth 8"),
              0);
    ASSERT_EQ(run(quoted(PLEXA_QVX_TEST_HOST) + " " + quoted(project) + " " + quoted(_folder + "/host-0.pam") +
                  " 0 30 0 3 " + quoted(_folder + "/host-15.pam") + " 15 30"),
              0);
    for (const char* frame : {"0", "15"}) {
        const std::shared_ptr<KWBitmap> host = readHostFrame(_folder + "/host-" + frame + ".pam");
        const std::shared_ptr<KWBitmap> plexa = plexa::test::readGoldenImage(_folder + "/plexa-" + frame + ".png");
        ASSERT_TRUE(host) << "the host wrote no frame " << frame;
        ASSERT_TRUE(plexa) << "plexa wrote no frame " << frame;
        ASSERT_EQ(host->getWidth(), plexa->getWidth());
        ASSERT_EQ(host->getHeight(), plexa->getHeight());
        const plexa::test::ImageDifference difference = plexa::test::imageDifference(*host, *plexa);
        EXPECT_LE(difference.worst, 1) << GetParam() << " frame " << frame << ": " << difference.worst << " at ("
                                       << difference.worstX << ", " << difference.worstY << ") channel "
                                       << difference.worstChannel;
    }
}

TEST_F(QVXTestHostTest, TheHostReportsWhatItReadsOfATemplate)
{
    const std::string project = sample("hello/hello.plxn");
    FILE* pipe = popen((quoted(PLEXA_QVX_TEST_HOST) + " " + quoted(project) + " " + quoted(_folder + "/f.pam") +
                        " 0 30 2>/dev/null")
                           .c_str(),
                       "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, count);
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(output, "peek 640x360 300 frames at 30 fps\n"
                      "document 640x360 300 frames at 30 fps, audio 0\n"
                      "markers 0\n"
                      "drop zones 0\n");
}

INSTANTIATE_TEST_SUITE_P(Samples, QVXTestHostTest, ::testing::Values("hello/hello.plxn", "render/layers2d.plxn"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(0, std::string(info.param).find('/'));
                         });

} // namespace qvxtesthost_test
