#pragma once

// Compares a rendered frame with a golden image in the test data
// (tests/data/Talvex/RenderEngine); PLEXA_UPDATE_GOLDEN=1 writes the frame
// as the new golden image first.

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWString.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace goldenimage {

inline std::string renderEnginePath(const std::string& name)
{
    return std::string(PLEXA_TEST_DATA_DIR) + "/Talvex/RenderEngine/" + name;
}

/// Every channel of `got` within 2/255 of the golden image `name`; a failure
/// names the worst pixel.
inline void expectGolden(const std::shared_ptr<KWBitmap>& got, const std::string& name, const std::string& what)
{
    ASSERT_TRUE(got) << what << ": no image";
    const std::string path = renderEnginePath(name);
    if (std::getenv("PLEXA_UPDATE_GOLDEN"))
        KWImageIO::writePNG(*got, KWURL(KWString(path)));
    std::shared_ptr<KWBitmap> want = KWImageIO::readPNG(KWURL(KWString(path)));
    ASSERT_TRUE(want) << path;
    ASSERT_EQ(got->getWidth(), want->getWidth()) << what;
    ASSERT_EQ(got->getHeight(), want->getHeight()) << what;
    int worst = 0, worstX = 0, worstY = 0;
    for (int y = 0; y < got->getHeight(); ++y) {
        const auto* a = static_cast<const unsigned char*>(got->getData()) + y * got->getBytesPerRow();
        const auto* b = static_cast<const unsigned char*>(want->getData()) + y * want->getBytesPerRow();
        for (int i = 0; i < 4 * got->getWidth(); ++i) {
            const int d = std::abs(int(a[i]) - int(b[i]));
            if (d > worst) {
                worst = d;
                worstX = i / 4;
                worstY = y;
            }
        }
    }
    EXPECT_LE(worst, 2) << what << ": worst channel difference at " << worstX << ", " << worstY;
}

} // namespace goldenimage
