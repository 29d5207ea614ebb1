// Cache file names: the clip's file (a sequence's first), the footage's
// optical-flow settings and the estimator identifier give the hash; the
// cache folder preference decides where the file lies.

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/OpticalFlow/QVOpticalFlowNaming.h>

#include <paramlink/QVChannelEnum.h>

#include <footloom/FLTestClip.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

namespace qvopticalflownamingtest {

namespace {

// Checks how the motion vector cache file is named and where it is placed. Footage items over test
// clips, told apart by path and id, are compared for a match and asked for their file. The first
// test passes false to get the name beside the clip, and the second uses the default argument,
// which follows the cache preferences. Those preferences belong to a shared instance, so that test
// saves them, changes them and puts them back at the end.
std::unique_ptr<QVFootage> makeFootage(const std::string& path, std::uint32_t id)
{
    auto footage = std::make_unique<QVFootage>(nullptr, "clip", id);
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString(path)));
    clip->setVideo(8, 8, 12);
    footage->setClip(clip);
    return footage;
}

std::string text(const KWURL& url) { return url.getPath().toUTF8(); }

} // namespace

TEST(QVOpticalFlowNamingTest, HashAndNameBesideTheClip)
{
    EXPECT_EQ(QVOpticalFlow::GetMotionVectorFileExtension(), KWString("mv"));
    EXPECT_EQ(QVOpticalFlow::kMotionEstimatorID.getString().size(), 36u);

    auto a = makeFootage("/shots/take.mov", 9101);
    auto b = makeFootage("/shots/take.mov", 9102); // another item of the same clip
    // Same file name in another folder: the match depends on the whole path, not just the last
    // part.
    auto other = makeFootage("/other/take.mov", 9103);
    EXPECT_TRUE(QVOpticalFlow::Private::FootageMatches(a.get(), b.get()));
    EXPECT_FALSE(QVOpticalFlow::Private::FootageMatches(a.get(), other.get()));
    EXPECT_FALSE(QVOpticalFlow::Private::FootageMatches(a.get(), nullptr));

    const KWHash128 hash = QVOpticalFlow::GetMotionVectorFileHash(*a);
    EXPECT_EQ(text(QVOpticalFlow::GetMotionVectorFileForClip(*a, false)),
              "/shots/take.mov." + hash.getUTF8String() + ".mv");

    // A setting the optical-flow hash covers gives a new name.
    b->getFieldDominanceChannel().setValue(kCMTimeZero, 1.0);
    // The items matched until the field dominance changed, so a match needs equal settings as well
    // as the same clip.
    EXPECT_FALSE(QVOpticalFlow::Private::FootageMatches(a.get(), b.get()));
    EXPECT_NE(text(QVOpticalFlow::GetMotionVectorFileForClip(*b, false)),
              text(QVOpticalFlow::GetMotionVectorFileForClip(*a, false)));

    // Two items of one image sequence: the first file names the cache.
    auto sequence = makeFootage("/shots/frame[001-120].png", 9104);
    // The range in brackets collapses to its first number with the zero padding kept: [001-120]
    // becomes 001.
    EXPECT_EQ(QVOpticalFlow::GetMotionVectorBaseClipString(*sequence), KWString("/shots/frame001.png"));
    const std::string name = text(QVOpticalFlow::GetMotionVectorFileForClip(*sequence, false));
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(name.rfind("/shots/frame001.png.", 0), 0u) << name;
}

TEST(QVOpticalFlowNamingTest, CacheFolderPreference)
{
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    const KWString savedPath = prefs->getOpticalFlowCachePath();
    const auto savedMode = prefs->getOpticalFlowCacheMode();
    std::string pattern = (std::filesystem::temp_directory_path() / "plexa-flownames-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so from here on the string holds the real
    // folder's path. A failure ends the test before any preference has been changed.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // This subfolder does not exist yet; asking for a file name in on-disk mode has to create it.
    const std::string folder = pattern + "/Optical Flow";
    prefs->setOpticalFlowCachePath(KWString(folder));

    auto a = makeFootage("/shots/take.mov", 9111);
    auto b = makeFootage("/other/take.mov", 9112);
    prefs->setOpticalFlowCacheMode(QVPreferenceManager::kQVOpticalFlowCacheOnDisk);
    const std::string inFolder = text(QVOpticalFlow::GetMotionVectorFileForClip(*a));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(inFolder, folder + "/take.mov." + QVOpticalFlow::GetMotionVectorFileHash(*a).getUTF8String() + ".mv");
    // Same name, other folder: another file.
    EXPECT_NE(text(QVOpticalFlow::GetMotionVectorFileForClip(*b)), inFolder);

    prefs->setOpticalFlowCacheMode(QVPreferenceManager::kQVOpticalFlowCacheOff);
    // With the cache mode off the file falls back to lying beside the clip, even though a cache
    // path is still set.
    EXPECT_EQ(text(QVOpticalFlow::GetMotionVectorFileForClip(*a)).rfind("/shots/take.mov.", 0), 0u);

    prefs->setOpticalFlowCachePath(savedPath);
    prefs->setOpticalFlowCacheMode(savedMode);
    // Removes the temporary parent folder, and with it the subfolder made during the test.
    std::filesystem::remove_all(pattern);
}

} // namespace qvopticalflownamingtest
