#pragma once

// The one comparison of a rendered picture with its golden image, used by the
// tests of every layer. A picture matches when every channel of every pixel
// is within 2/255 of the golden image and at most 0.1 % of the pixels
// differ by more than 1/255 in any channel; both renderers are held to the
// same image. With PLEXA_UPDATE_GOLDEN=1 the picture is written as the new
// golden image and not compared (the test says so on its output); look at
// it, and update the note in tests/data that says how it was made.
//
// Pictures are 8-bit RGBA, compared byte for byte as they are held
// (premultiplied or not), rows from the top. The colour of a pixel that is
// fully transparent in both pictures is not compared: it shows nothing, and
// the colour an image writer keeps under alpha 0 follows rounding noise.

#include "support/GoldenUpdate.h"

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWString.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

namespace plexa::test {

/// Each channel may differ by this much from the golden image.
inline constexpr int kGoldenWorstChannel = 2;
/// Pixels beyond 1/255 in some channel, per thousand pixels, at most.
inline constexpr int kGoldenBeyondOnePerMille = 1;

/// How two pictures of the same size differ.
struct ImageDifference {
    int pixels = 0;
    /// The largest difference of one channel, and where it is (the first
    /// pixel and channel that reach it).
    int worst = 0;
    int worstX = 0, worstY = 0, worstChannel = 0;
    /// Pixels with some channel more than 1/255 off.
    int beyondOne = 0;

    bool withinGoldenBounds() const
    {
        return worst <= kGoldenWorstChannel &&
               static_cast<long long>(beyondOne) * 1000 <= static_cast<long long>(pixels) * kGoldenBeyondOnePerMille;
    }
};

/// The difference of two 8-bit RGBA pictures of the same size.
inline ImageDifference imageDifference(const KWBitmap& got, const KWBitmap& want)
{
    ImageDifference d;
    d.pixels = got.getWidth() * got.getHeight();
    for (int y = 0; y < got.getHeight(); ++y) {
        const unsigned char* a = got.getRowAddress(y);
        const unsigned char* b = want.getRowAddress(y);
        for (int x = 0; x < got.getWidth(); ++x) {
            int pixel = 0;
            const bool bothClear = a[4 * x + 3] == 0 && b[4 * x + 3] == 0;
            for (int c = bothClear ? 3 : 0; c < 4; ++c) {
                const int diff = std::abs(int(a[4 * x + c]) - int(b[4 * x + c]));
                pixel = std::max(pixel, diff);
                if (diff > d.worst) {
                    d.worst = diff;
                    d.worstX = x;
                    d.worstY = y;
                    d.worstChannel = c;
                }
            }
            d.beyondOne += pixel > 1;
        }
    }
    return d;
}

/// The PNG at `path`, or null when it cannot be read.
inline std::shared_ptr<KWBitmap> readGoldenImage(const std::string& path)
{
    try {
        return KWImageIO::readPNG(KWURL(KWString::fromUTF8(path)));
    } catch (const std::exception&) {
        return nullptr;
    }
}

/// Whether `got` matches the golden image at `path`; a failure says by how
/// much, where, and writes the picture into the temporary folder for a look
/// (named after the golden image, `what` and the process).
inline ::testing::AssertionResult matchesGoldenImage(const KWBitmap& got, const std::string& path,
                                                     const std::string& what = std::string())
{
    if (got.getChannelOrder() != KWPixelFormat::kRGBA8)
        return ::testing::AssertionFailure() << "the picture compared with " << path << " is not 8-bit RGBA";
    const std::shared_ptr<KWBitmap> want = readGoldenImage(path);
    if (!want)
        return ::testing::AssertionFailure() << "cannot read the golden image " << path;
    if (want->getChannelOrder() != KWPixelFormat::kRGBA8)
        return ::testing::AssertionFailure() << "the golden image " << path << " is not 8-bit RGBA";
    if (want->getWidth() != got.getWidth() || want->getHeight() != got.getHeight())
        return ::testing::AssertionFailure() << "the picture is " << got.getWidth() << " x " << got.getHeight()
                                             << ", the golden image " << path << " " << want->getWidth() << " x "
                                             << want->getHeight();
    const ImageDifference d = imageDifference(got, *want);
    if (d.withinGoldenBounds())
        return ::testing::AssertionSuccess();
    std::string stem = std::filesystem::path(path).stem().string();
    if (!what.empty())
        stem += "-" + what;
    for (char& c : stem)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            c = '_';
    const std::string written =
        (std::filesystem::temp_directory_path() / ("plexa-golden-" + stem + "-" + std::to_string(::getpid()) + ".png"))
            .string();
    std::string saved = "; the picture is in " + written;
    try {
        KWImageIO::writePNG(got, KWURL(KWString::fromUTF8(written)));
    } catch (const std::exception& e) {
        saved = std::string("; the picture could not be written: ") + e.what();
    }
    const char* channels = "RGBA";
    return ::testing::AssertionFailure() << "the picture differs from " << path << ": largest difference " << d.worst
                                         << "/255 (channel " << channels[d.worstChannel] << " at " << d.worstX << ", "
                                         << d.worstY << "; at most " << kGoldenWorstChannel << "), " << d.beyondOne
                                         << " of " << d.pixels << " pixels beyond 1/255 (at most "
                                         << static_cast<long long>(d.pixels) * kGoldenBeyondOnePerMille / 1000 << ")"
                                         << saved;
}

/// Expects `got` to match the golden image at `path` (`what` names the
/// render in a failure). With PLEXA_UPDATE_GOLDEN=1 writes `got` there
/// instead and compares nothing.
inline void expectGoldenImage(const KWBitmap& got, const std::string& path, const std::string& what = std::string())
{
    if (updatingGoldenImages()) {
        KWImageIO::writePNG(got, KWURL(KWString::fromUTF8(path)));
        std::cout << "PLEXA_UPDATE_GOLDEN=1: wrote the golden image " << path << (what.empty() ? "" : " from ")
                  << what << " without comparing it" << std::endl;
        return;
    }
    EXPECT_TRUE(matchesGoldenImage(got, path, what)) << what;
}

inline void expectGoldenImage(const std::shared_ptr<KWBitmap>& got, const std::string& path,
                              const std::string& what = std::string())
{
    ASSERT_TRUE(got) << (what.empty() ? path : what) << ": no picture to compare";
    expectGoldenImage(*got, path, what);
}

} // namespace plexa::test
