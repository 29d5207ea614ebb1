// The media list's rows: the text of every column, the values the columns
// sort by, file sizes and dates from the files themselves, a file package's
// name, and the neutral answers of a row whose footage was deleted.

#include "QVMediaAudioTestDocument.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/UI/QVFootageListModule.h>
#include <Talvex/UI/QVFootageNodeWrapper.h>

#include <footloom/FLTestClip.h>
#include <runtime/UserDefaults.h>

#include <runtime/UndoManager.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

namespace qvfootagenodewrapper_test {

using qvmediaaudiotest::MediaAudioTestDocument;

/// Sound without a picture, of a given length (the test clip's length comes
/// from its frames).
class SoundOnlyClip : public FLTestClip {
public:
    // The length is handed in because no picture is set on this clip, so there are no frames to
    // derive one from.
    SoundOnlyClip(const KWURL& url, double seconds) : FLTestClip(url), _seconds(seconds) {}
    // At a timescale of 48000 the 3725.46 seconds used below are a whole 178822080 units, so the
    // conversion to CMTime does not shift the tenths the test expects.
    CMTime getDuration() const override { return CMTimeMakeWithSeconds(_seconds, 48000); }

private:
    double _seconds;
};

// Adds the media list to the document fixture, with helpers that make a file on disk, footage
// pointing at it and the row that shows it.
class QVFootageNodeWrapperTest : public MediaAudioTestDocument {
protected:
    // The member initializer of list has already run when this body starts, so the module exists
    // and can be tied to the document before a test wraps footage.
    QVFootageNodeWrapperTest() { list->setNSDocument(document.get()); }

    /// A file of n bytes (sparse) under the test folder.
    std::string file(const std::string& name, std::uint64_t n)
    {
        // The name may hold a subfolder, as in "Shots.rtfd/frame0001.png", which is why the parent
        // directories are created before the file.
        const std::string path = folder + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // resize_file needs an existing file, so an empty one is created and closed first. The
        // resize then sets the length without writing n bytes.
        std::ofstream(path).close();
        std::filesystem::resize_file(path, n);
        return path;
    }
    /// Footage bound to a test clip at path.
    std::pair<QVFootage*, std::shared_ptr<FLTestClip>> footageAt(const std::string& name, const std::string& path)
    {
        // The clip is returned without being bound. A test first describes its picture with
        // setVideo and then calls setClip itself; leaving setClip out gives the missing-media
        // case.
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString(path.c_str())));
        QVFootage* footage = addFootage(name.c_str());
        footage->setURL(KWURL(KWString(path.c_str())));
        return {footage, clip};
    }
    // Rows come from the list instead of being built directly, so they are the same wrappers the
    // list module hands out.
    std::shared_ptr<QVFootageNodeWrapper> row(QVFootage* footage) { return list->wrapObject(footage); }

    std::shared_ptr<QVFootageListModule> list = std::make_shared<QVFootageListModule>();
};

TEST_F(QVFootageNodeWrapperTest, FormatsSizesRatesDurationsAndChannelsAsTheirTablesSay)
{
    // Sizes: the boundaries of each unit.
    EXPECT_EQ(QVFootageNodeWrapper::fileSizeText(0), "0 bytes");
    EXPECT_EQ(QVFootageNodeWrapper::fileSizeText(1023), "1023 bytes");
    EXPECT_EQ(QVFootageNodeWrapper::fileSizeText(1024), "1 KB");
    // 1048575 / 1024 is 1023.999, and flooring keeps it at 1023, so "1024 KB" does not appear just
    // below the megabyte boundary.
    EXPECT_EQ(QVFootageNodeWrapper::fileSizeText(1048575), "1023 KB");
    EXPECT_EQ(QVFootageNodeWrapper::fileSizeText(1048576), "1.0 MB");
    // Floored, not rounded: 1.99 MB shows 1.9.
    EXPECT_EQ(QVFootageNodeWrapper::fileSizeText(2086666), "1.9 MB");
    // Precision grows with the unit: one decimal for MB, two for GB, three for TB and PB.
    EXPECT_EQ(QVFootageNodeWrapper::fileSizeText(1073741824), "1.00 GB");
    // The cast comes before the shift because shifting a plain 32-bit int by 40 or 50 bits would
    // be undefined.
    EXPECT_EQ(QVFootageNodeWrapper::fileSizeText(std::uint64_t(1) << 40), "1.000 TB");
    EXPECT_EQ(QVFootageNodeWrapper::fileSizeText(std::uint64_t(3) << 50), "3.000 PB");
    // Data rates.
    EXPECT_EQ(QVFootageNodeWrapper::dataRateText(1000), "1000 B/s");
    EXPECT_EQ(QVFootageNodeWrapper::dataRateText(1536), "1.5 KB/s");
    // Rates are floored like sizes: 2.99 shows as 2.9, where rounding would give 3.0.
    EXPECT_EQ(QVFootageNodeWrapper::dataRateText(1048576 * 2.99), "2.9 MB/s");
    // Sound-only durations in tenths, hours modulo 100.
    EXPECT_EQ(QVFootageNodeWrapper::audioDurationText(3725.46), "01:02:05.5");
    // Durations, unlike sizes, are rounded: 0.04 goes down to no tenths and 0.05 goes up to one.
    EXPECT_EQ(QVFootageNodeWrapper::audioDurationText(0.04), "00:00:00.0");
    EXPECT_EQ(QVFootageNodeWrapper::audioDurationText(0.05), "00:00:00.1");
    // Rounding has to happen before the split into fields. 59.96 becomes 600 tenths, which carries
    // into the minutes; splitting first could show 60 seconds.
    EXPECT_EQ(QVFootageNodeWrapper::audioDurationText(59.96), "00:01:00.0");
    // 360000 seconds are exactly 100 hours, so the two-digit hour field wraps to 00.
    EXPECT_EQ(QVFootageNodeWrapper::audioDurationText(360000.0), "00:00:00.0");
    // A negative length is shown as zero, without a sign.
    EXPECT_EQ(QVFootageNodeWrapper::audioDurationText(-3), "00:00:00.0");
    // Channel words, with the sample size when it is known.
    EXPECT_EQ(QVFootageNodeWrapper::audioFormatText(3, 6), "24-bit Multichannel");
    EXPECT_EQ(QVFootageNodeWrapper::audioFormatText(2, 2), "16-bit Stereo");
    EXPECT_EQ(QVFootageNodeWrapper::audioFormatText(1, 1), "8-bit Mono");
    // The first argument is bytes per sample, so 3 gives 24-bit. Zero means the size is unknown,
    // and the prefix is dropped.
    EXPECT_EQ(QVFootageNodeWrapper::audioFormatText(0, 2), "Stereo");
    // Zero channels get the same word as six: Multichannel is what remains when the count is
    // neither one nor two.
    EXPECT_EQ(QVFootageNodeWrapper::audioFormatText(0, 0), "Multichannel");
}

TEST_F(QVFootageNodeWrapperTest, AStillShowsItsSizeButNoRateAndSortsWithRateZero)
{
    const std::string path = file("still.png", 1024);
    auto [footage, clip] = footageAt("Still", path);
    // A single frame makes this a still. The rate text is then blank while the sort value stays a
    // number, 0.0, which puts stills below any positive rate.
    clip->setVideo(720, 480, 1);
    footage->setClip(clip);
    auto r = row(footage);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->hasVideo());
    EXPECT_FALSE(r->hasAudio());
    EXPECT_EQ(r->nodeName(), "still.png");
    EXPECT_EQ(r->frameSize(), "720 x 480");
    EXPECT_EQ(r->frameRate(), "");
    EXPECT_EQ(r->frameRateToCompare(), 0.0);
    EXPECT_EQ(r->audioRate(), "");
    EXPECT_EQ(r->audioFormat(), "");
    EXPECT_EQ(r->isInUse(), "");
    EXPECT_EQ(r->fileTotalSize(), "1 KB");
    EXPECT_EQ(r->fileTotalSizeToCompare(), 1024u);
    EXPECT_EQ(r->footageType(), footage->getKindName().toUTF8());
}

TEST_F(QVFootageNodeWrapperTest, AMovieShowsItsRateAndItsLengthInTheTimeDisplay)
{
    const std::string path = file("shot.mov", 1048576);
    auto [footage, clip] = footageAt("Shot", path);
    // 150 frames of 1/25 second last 6 seconds. The duration column shows that with a frame field
    // at the end, while the sort value is in plain seconds.
    clip->setVideo(1920, 1080, 150, CMTimeMake(1, 25));
    footage->setClip(clip);
    auto r = row(footage);
    EXPECT_EQ(r->frameSize(), "1920 x 1080");
    EXPECT_EQ(r->frameRate(), "25 fps");
    EXPECT_EQ(r->frameRateToCompare(), 25.0);
    EXPECT_EQ(r->duration(), "00:00:06:00");
    EXPECT_DOUBLE_EQ(r->durationToCompare(), 6.0);
    EXPECT_EQ(r->fileTotalSize(), "1.0 MB");
}

TEST_F(QVFootageNodeWrapperTest, ASoundFileShowsTenthsRateAndChannels)
{
    const std::string path = file("voice.wav", 1023);
    // footageAt is not used here because it makes a plain FLTestClip. No setURL is called either,
    // so the file size expected at the end must be found through the bound clip.
    auto clip = std::make_shared<SoundOnlyClip>(KWURL(KWString(path.c_str())), 3725.46);
    QVFootage* footage = addFootage("Voice");
    FLTestClip::AudioTrack track;
    track.channels.resize(6);
    track.sampleRate = 48000;
    track.bytesPerSample = 3;
    track.sampleCount = static_cast<std::uint64_t>(3725.46 * 48000);
    clip->setAudioTracks({track});
    footage->setClip(clip);
    auto r = row(footage);
    EXPECT_FALSE(r->hasVideo());
    EXPECT_TRUE(r->hasAudio());
    // With no picture there is no frame rate to count in, so the length is shown in tenths:
    // 3725.46 is 1 h, 2 min and 5.46 s, rounded to 5.5.
    EXPECT_EQ(r->duration(), "01:02:05.5");
    EXPECT_EQ(r->audioRate(), "48.00 kHz");
    // The text is in kHz, but the column sorts by the raw value in Hz.
    EXPECT_EQ(r->audioRateToCompare(), 48000.0);
    EXPECT_EQ(r->audioFormat(), "24-bit Multichannel");
    EXPECT_EQ(r->frameSize(), "");
    EXPECT_EQ(r->frameRate(), "");
    EXPECT_EQ(r->fileTotalSize(), "1023 bytes");
}

TEST_F(QVFootageNodeWrapperTest, DatesComeFromTheFileInTheUsersFormat)
{
    const std::string path = file("dated.png", 10);
    // 2026-12-20 12:00 UTC: the same day in every time zone within 11 hours.
    const timespec times[2] = {{1797768000, 0}, {1797768000, 0}};
    // The two entries are the access time and the modification time, in that order. They are set
    // before the row exists, so it cannot have read an earlier date.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    auto [footage, clip] = footageAt("Dated", path);
    clip->setVideo(10, 10, 1);
    footage->setClip(clip);
    // User defaults are shared by the whole process, so the key is removed again below to keep the
    // format out of later tests.
    rt::UserDefaults::standard().setString("NSShortTimeDateFormatString", "%Y-%m-%d");
    auto r = row(footage);
    EXPECT_EQ(r->fileModified(), "2026-12-20");
    // The value is an optional, and this assertion must hold before the next line dereferences it.
    ASSERT_TRUE(r->fileModifiedToCompare());
    EXPECT_DOUBLE_EQ(*r->fileModifiedToCompare(), 1797768000.0);
    // The creation date is the file system's birth time, or at the latest the
    // modification time.
    ASSERT_TRUE(r->fileCreatedToCompare());
    // Only presence is checked, because utimensat cannot set a creation time and its exact value
    // is not known here.
    EXPECT_FALSE(r->fileCreated().empty());
    rt::UserDefaults::standard().removeObject("NSShortTimeDateFormatString");
    // Unset, the locale's short date and time.
    EXPECT_FALSE(r->fileModified().empty());
}

TEST_F(QVFootageNodeWrapperTest, AFileInsideAPackageIsNamedAfterThePackage)
{
    // Both files have the same name and differ only in their folder, so the .rtfd extension alone
    // decides whether the row takes the folder's name.
    const std::string path = file("Shots.rtfd/frame0001.png", 100);
    const std::string plain = file("Shots/frame0001.png", 100);
    auto [packaged, clip] = footageAt("Sequence", path);
    clip->setVideo(10, 10, 1);
    packaged->setClip(clip);
    auto [loose, clip2] = footageAt("Loose", plain);
    clip2->setVideo(10, 10, 1);
    loose->setClip(clip2);
    EXPECT_EQ(row(packaged)->nodeName(), "Shots.rtfd");
    EXPECT_EQ(row(loose)->nodeName(), "frame0001.png");
    EXPECT_TRUE(QVFootageNodeWrapper::isFilePackageAtPath(folder + "/Shots.rtfd"));
    EXPECT_FALSE(QVFootageNodeWrapper::isFilePackageAtPath(folder + "/Shots"));
    // Being inside a package does not make a file one; the question is about the path itself, not
    // its parents.
    EXPECT_FALSE(QVFootageNodeWrapper::isFilePackageAtPath(path));
}

TEST_F(QVFootageNodeWrapperTest, AMissingFileEmptiesTheFileAndMediaColumns)
{
    auto [footage, clip] = footageAt("Gone", folder + "/gone.mov");
    // Never bound: the file counts as missing.
    auto r = row(footage);
    EXPECT_FALSE(r->hasVideo());
    EXPECT_FALSE(r->hasAudio());
    EXPECT_EQ(r->fileTotalSize(), "");
    EXPECT_EQ(r->fileTotalSizeToCompare(), 0u);
    EXPECT_EQ(r->fileModified(), "");
    // A missing date is an empty optional and not 0, which would be a real date in 1970.
    EXPECT_FALSE(r->fileModifiedToCompare());
    EXPECT_FALSE(r->fileCreatedToCompare());
    EXPECT_EQ(r->duration(), "");
    EXPECT_EQ(r->frameRate(), "");
    EXPECT_EQ(r->audioFormat(), "");
    EXPECT_EQ(r->durationToCompare(), 0.0);
    // The row hands out the list's own missing image, so comparing the two for identity is enough.
    EXPECT_EQ(r->nodeImage(), list->missingImage());
}

TEST_F(QVFootageNodeWrapperTest, ARowOfDeletedFootageAnswersNeutrally)
{
    const std::string path = file("brief.mov", 4096);
    auto [footage, clip] = footageAt("Brief", path);
    clip->setVideo(640, 360, 48, CMTimeMake(1, 24));
    footage->setClip(clip);
    auto r = row(footage);
    // Shows that the row gave real data while the footage lived, so the blank answers below come
    // from the deletion.
    ASSERT_EQ(r->frameSize(), "640 x 360");
    // The id is taken while the footage still exists, since it is needed afterwards to look up
    // both the node and its row.
    const std::uint32_t id = r->nodeID();
    scene->deleteNodes({id}, 0, KWString("Delete"), 0, false);
    ASSERT_EQ(scene->getNode(id), nullptr);
    // The test still holds the row after the deletion, so a row can outlive its footage. Its other
    // methods must cope with this null.
    EXPECT_EQ(r->footage(), nullptr);
    for (const std::string& text : {r->nodeName(), r->footageType(), r->duration(), r->isInUse(), r->frameSize(),
                                    r->encodra(), r->frameDepth(), r->frameRate(), r->dataRate(), r->audioRate(),
                                    r->audioFormat(), r->fileTotalSize(), r->fileCreated(), r->fileModified()})
        EXPECT_EQ(text, "");
    EXPECT_EQ(r->durationToCompare(), 0.0);
    EXPECT_EQ(r->dataRateToCompare(), 0.0);
    EXPECT_EQ(r->fileTotalSizeToCompare(), 0u);
    EXPECT_FALSE(r->fileModifiedToCompare());
    EXPECT_FALSE(r->isSelected());
    EXPECT_EQ(r->numberOfChildren(), 0u);
    // Deleted footage has no image at all, unlike footage whose file is missing, which gets the
    // missing image.
    EXPECT_EQ(r->nodeImage(), nullptr);
    // Nothing is checked on this call itself: selecting a row without footage just has to return
    // without failing.
    r->select(true);
    EXPECT_EQ(list->wrapObjectID(id), nullptr);
}

TEST_F(QVFootageNodeWrapperTest, RenamingIsOneUndoStepAndAnEmptyNameIsRefused)
{
    app.setCurrentDoc(doc);
    QVFootage* footage = addFootage("clip.mov");
    rt::UndoManager& undo = *document->undoManager();
    // Closes the group that adding the footage may have opened, so that the rename gets its own
    // and a single undo takes back just the name.
    undo.closeEventGroup();
    std::shared_ptr<QVFootageNodeWrapper> r = row(footage);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->setNodeName("Interview"));
    // The rename's group must be closed before the undo manager is asked for the step's name and
    // told to undo it.
    undo.closeEventGroup();
    EXPECT_EQ(footage->getName().toUTF8(), "Interview");
    EXPECT_EQ(undo.undoActionName(), QVLocalizedString("Undo Name Change").toUTF8());
    undo.undo();
    EXPECT_EQ(footage->getName().toUTF8(), "clip.mov");
    EXPECT_FALSE(r->setNodeName(""));
    // Blanks and tabs count as an empty name too. A refusal returns false and leaves the old name
    // in place.
    EXPECT_FALSE(r->setNodeName(" \t"));
    EXPECT_EQ(footage->getName().toUTF8(), "clip.mov");
    app.setCurrentDoc(nullptr);
}

} // namespace qvfootagenodewrapper_test
