#include <footloom/FLClip.h>
#include <footloom/FLFrameRequest.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLResult.h>

#include <kernwell/KWBitmap.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The placeholders new drop zones show are stills in the framework's bundle
// that the media layer opens like any other file.
TEST(DropZonePlaceholders, EachOpensAsAStill)
{
    for (const char* name : {"Drop Zone", "Drop Zone Transition A", "Drop Zone Transition B"}) {
        const std::string path = std::string(PLEXA_TALVEX_BUNDLE_DIR "/Resources/").append(name).append(".tiff");
        std::shared_ptr<FLClip> clip;
        std::string reason;
        ASSERT_EQ(FLMediaManager::getInstance().open(KWURL(KWString(path)), clip, nullptr, true, &reason), kFLNoErr)
            << name << ": " << reason;
        EXPECT_EQ(clip->getWidth(), 640u) << name;
        EXPECT_EQ(clip->getHeight(), 360u) << name;
        EXPECT_EQ(clip->getLayerCount(), 1u) << name;
        EXPECT_EQ(clip->getFrameCount(), 1u) << name;
        std::shared_ptr<KWBitmap> frame;
        EXPECT_EQ(clip->getFrameAsBitmap(kCMTimeZero, FLFrameRequest{}, frame), kFLNoErr) << clip->getLastError();
    }
}

} // namespace
