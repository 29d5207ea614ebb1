// plexa render of a still of 16384 x 16384 pixels (a megabyte of file, a
// gigabyte decoded whole) shown small in a 1080-row frame: the still is
// decoded at the size the frame needs, so the render takes well under the
// gigabyte its whole picture would. Its fixed size is held to the largest,
// 8192 x 8192, and the picture is fitted to it: shown at twice that size,
// at its own pixels, it would be decoded whole and is refused with the
// reason.

#include "PlexaTestRun.h"

#include "support/ZeroStill.h"

#include <imageio/KWImageIO.h>
#include <imageio/KWImageReader.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace renderlargestilltest {

class RenderLargeStillTest : public plexatest::ScratchFolderTest {
protected:
    RenderLargeStillTest() : ScratchFolderTest("plexa-large-still") {}

    static void write(const std::string& path, const std::vector<unsigned char>& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    /// A 1920 x 1080 project of one layer showing still.png at `scale`:
    /// imported from a small picture, then the file is replaced by the
    /// large one and the item takes the large one's fixed size.
    std::string project(const std::string& name, const char* scale)
    {
        const std::string still = _folder + "/still.png";
        KWBitmap small(64, 64, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
        std::memset(small.getData(), 0xff, small.getBytesPerRow() * 64);
        write(still, KWImageIO::encodePNG(small));
        const std::string imported = _folder + "/imported-" + name + ".plxn";
        EXPECT_EQ(plexatest::runPlexa("import " + quoted(still) + " -o " + quoted(imported)).exitCode, 0);
        std::string text = plexatest::contents(imported);
        auto replaceFirst = [&](const std::string& from, const std::string& to, std::size_t at = 0) {
            const std::size_t where = text.find(from, at);
            EXPECT_NE(where, std::string::npos) << from;
            if (where != std::string::npos)
                text.replace(where, from.size(), to);
            return where;
        };
        const std::size_t settings = text.find("<sceneSettings>");
        replaceFirst("<width>720</width>", "<width>1920</width>", settings);
        replaceFirst("<height>480</height>", "<height>1080</height>", settings);
        // The layer's scale, X then Y.
        const std::size_t scaleAt = text.find("<parameter name=\"Scale\" id=\"105\"", text.find("factoryID=\"22\""));
        EXPECT_NE(scaleAt, std::string::npos);
        const std::string one = "value=\"1\" default=\"1\"";
        const std::string scaled = std::string("value=\"") + scale + "\" default=\"1\"";
        replaceFirst(one, scaled, replaceFirst(one, scaled, scaleAt));
        // The item's fixed size is the large picture's as importing it gives
        // it: its sides held to the largest fixed size, 8192, so that the
        // picture shows at half its pixels' size.
        for (const char* id : {"id=\"114\"", "id=\"115\""})
            replaceFirst("value=\"64\" default=\"64\"", "value=\"8192\" default=\"8192\"", text.find(id));
        const std::string path = _folder + "/" + name + ".plxn";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    struct Run {
        long peakKiB = 0;
        int exitCode = -1;
        std::string errors;
    };

    /// One render in a process of its own, with its peak resident memory.
    Run render(const std::string& project, const std::string& out)
    {
        const std::string errors = _folder + "/errors.txt";
        const std::string command = std::string("exec '" PLEXA_PROGRAM "' render ") + quoted(project) + " -o " +
                                    quoted(out) + " --frames 0 --cpu --quiet >/dev/null 2>" + quoted(errors);
        Run run;
        const pid_t child = fork();
        if (child == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (child > 0 && wait4(child, &status, 0, &usage) == child) {
            run.peakKiB = usage.ru_maxrss;
            run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        run.errors = plexatest::contents(errors);
        return run;
    }
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer's shadow memory (and the address sanitizer's quarantine of
// freed blocks) about double what the program holds.
constexpr long kPeakLimitKiB = 2048L * 1024;
#else
constexpr long kPeakLimitKiB = 768L * 1024;
#endif

TEST_F(RenderLargeStillTest, ShownSmallItRendersInAFractionOfItsDecodedSizeAndShownAtItsOwnPixelsItIsRefused)
{
    // The item is 8192 units high: 1080 / 8192; 2 shows its own pixels.
    const std::string fitted = project("fitted", "0.1318");
    const std::string whole = project("whole", "2");
    write(_folder + "/still.png", plexa::test::zeroPNG(16384));

    const Run small = render(fitted, _folder + "/fitted.%04d.png");
    ASSERT_EQ(small.exitCode, 0) << small.errors;
    // The whole picture alone would be 1048576 KiB, and renders once took
    // six times that.
    EXPECT_LT(small.peakKiB, kPeakLimitKiB) << "peak resident memory in KiB";
    const std::vector<unsigned char> bytes = KWImageReader::readFile(_folder + "/fitted.0000.png", KWImageLimits());
    const std::shared_ptr<KWBitmap> frame = KWImageReader::decode(bytes.data(), bytes.size());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->getWidth(), 1920);
    EXPECT_EQ(frame->getHeight(), 1080);

    // At its own pixels it is decoded whole: more than the 512 MiB a still
    // may take, so the render is refused before the pixels are decoded.
    const Run large = render(whole, _folder + "/whole.%04d.png");
    EXPECT_EQ(large.exitCode, 1);
    EXPECT_NE(large.errors.find("(16384 x 16384, 8 bits a component) would take 1024 MiB decoded at the size the "
                                "frame shows it, more than the 512 MiB a still may take"),
              std::string::npos)
        << large.errors;
    EXPECT_LT(large.peakKiB, kPeakLimitKiB) << "peak resident memory in KiB";
}

} // namespace renderlargestilltest
