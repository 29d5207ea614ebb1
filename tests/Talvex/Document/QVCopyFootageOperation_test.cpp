/*
 * These tests run a copy operation over a map of records and check the files, the progress reports
 * and the final status. Recorder runs the operation on the test's own thread and collects its
 * callbacks, so all results are there when run returns. The operation reports after each file or
 * sequence frame and looks for a cancel between them, and a failure ends the run. The last test
 * calls copyFile directly for the rules of a single copy: replacing, permissions and errors.
 */
#include <Talvex/Document/QVCopyFootageOperation.h>

#include "CopyFootageTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace qvcopyfootageoperation_test {

using namespace copytest;

namespace {

struct Progress {
    // Bytes copied since the start of the run, not the size of the latest file.
    std::uint64_t copied;
    std::uint64_t total;
};

struct Completion {
    std::uint64_t copied = 0;
    std::uint64_t total = 0;
    int status = -1;
    std::optional<QVCopyFootageError> error;
};

// Runs an operation on the calling thread; its callbacks run at once, in
// order, where the main loop would run them.
struct Recorder {
    std::vector<Progress> progress;
    std::vector<Completion> completions;
    // Called after the report has been stored, so a hook that reads progress.size() already counts
    // the current one.
    std::function<void(QVCopyFootageOperation&)> onProgress;

    // Takes its own copy of the map, so a test can run the same records twice.
    void run(QVCopyFootageMap map)
    {
        // The progress callback needs the operation, but it is passed to the constructor before
        // the operation exists. The pointer is set right after construction, and the callbacks run
        // only inside main, so they do not see it null.
        QVCopyFootageOperation* running = nullptr;
        QVCopyFootageOperation operation(
            std::move(map),
            [&](std::uint64_t copied, std::uint64_t total, double elapsed) {
                EXPECT_GE(elapsed, 0.0);
                progress.push_back({copied, total});
                if (onProgress)
                    onProgress(*running);
            },
            [&](std::uint64_t copied, std::uint64_t total, int status, const std::optional<QVCopyFootageError>& error,
                double) { completions.push_back({copied, total, status, error}); });
        running = &operation;
        // Must come before main: the posted calls then run on the spot, and the vectors are filled
        // by the time main returns.
        operation.setPoster([](std::function<void()> call) { call(); });
        operation.main();
        EXPECT_TRUE(operation.isFinished());
        ASSERT_EQ(completions.size(), 1u) << "exactly one completion";
    }
};

// Files a.bin (1000 bytes), b.bin (2000) and c.bin (3000) in src, to be
// copied into dst.
struct ThreeFiles {
    ScratchFolder folder;
    QVCopyFootageMap map;
    ThreeFiles()
    {
        // The seed sets both the content and the size: 1000 x 1, 1000 x 2 and 1000 x 3 bytes.
        std::uint32_t seed = 1;
        for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
            writeFile(folder / (std::string("src/") + name), randomBytes(1000 * seed, seed));
            ++seed;
        }
        // copyFile does not create a missing destination folder but fails with ENOENT, so dst has
        // to exist before the run.
        std::filesystem::create_directories(folder / "dst");
        // Records are added once the files exist, so that their sizes can be measured and the
        // total comes to 6000.
        for (const char* name : {"a.bin", "b.bin", "c.bin"})
            addRecord(map, folder / (std::string("src/") + name), folder / (std::string("dst/") + name));
    }
};

} // namespace

TEST(QVCopyFootageOperation, CopiesEveryFileWithProgressAfterEachAndFinishesWithStatus0)
{
    ThreeFiles files;
    Recorder recorder;
    recorder.run(files.map);
    const Completion& done = recorder.completions.front();
    EXPECT_EQ(done.status, kQVCopyFootageFinished);
    EXPECT_FALSE(done.error.has_value());
    EXPECT_EQ(done.copied, 6000u);
    EXPECT_EQ(done.total, 6000u);
    ASSERT_EQ(recorder.progress.size(), 3u);
    // The steps are running sums: 1000, then 1000 + 2000, then 3000 + 3000. They also fix the
    // order a, b, c, since any other order would give different values.
    EXPECT_EQ(recorder.progress[0].copied, 1000u);
    EXPECT_EQ(recorder.progress[1].copied, 3000u);
    EXPECT_EQ(recorder.progress[2].copied, 6000u);
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
        EXPECT_EQ(readFile(files.folder / (std::string("dst/") + name)),
                  readFile(files.folder / (std::string("src/") + name)));
}

TEST(QVCopyFootageOperation, EmptyListFinishesAtOnceWithNothingCopied)
{
    Recorder recorder;
    // Even with no files the completion must be called once, or a caller waiting for the end would
    // never hear of it.
    recorder.run({});
    EXPECT_TRUE(recorder.progress.empty());
    EXPECT_EQ(recorder.completions.front().status, kQVCopyFootageFinished);
    EXPECT_EQ(recorder.completions.front().copied, 0u);
    EXPECT_EQ(recorder.completions.front().total, 0u);
}

TEST(QVCopyFootageOperation, FailureOfTheSecondFileStopsWithStatus2NamingBothPaths)
{
    ThreeFiles files;
    // b.bin cannot be read (gone since the list was made).
    std::filesystem::remove(files.folder / "src/b.bin");
    Recorder recorder;
    recorder.run(files.map);
    const Completion& done = recorder.completions.front();
    EXPECT_EQ(done.status, kQVCopyFootageFailed);
    ASSERT_TRUE(done.error.has_value());
    EXPECT_EQ(done.error->domain, "NSPOSIXErrorDomain");
    EXPECT_EQ(done.error->code, ENOENT);
    EXPECT_EQ(done.error->sourcePath(), files.folder / "src/b.bin");
    EXPECT_EQ(done.error->destinationPath(), files.folder / "dst/b.bin");
    EXPECT_EQ(done.error->userInfo.at(QVCopyFootageOperationSourcePathKey), files.folder / "src/b.bin");
    // Only a.bin counts. The 2000 bytes of the failed file are not added.
    EXPECT_EQ(done.copied, 1000u);
    EXPECT_TRUE(exists(files.folder / "dst/a.bin")) << "files copied before the failure stay";
    EXPECT_FALSE(exists(files.folder / "dst/c.bin")) << "nothing after the failure is copied";
    // No temporary file is left in the destination.
    std::vector<std::string> left;
    // Listing the whole folder finds a leftover whatever its name, so the test need not know how
    // temporary files are called.
    for (const auto& entry : std::filesystem::directory_iterator(files.folder / "dst"))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"a.bin"});
}

TEST(QVCopyFootageOperation, CancelMidwayKeepsWhatWasCopiedAndEndsWithStatus1)
{
    ThreeFiles files;
    Recorder recorder;
    // The hook cancels at the first report, when a.bin is complete. The operation must notice
    // before it starts b.bin, which leaves 1000 bytes copied while the total stays at 6000.
    recorder.onProgress = [](QVCopyFootageOperation& operation) { operation.cancel(); };
    recorder.run(files.map);
    const Completion& done = recorder.completions.front();
    EXPECT_EQ(done.status, kQVCopyFootageCancelled);
    EXPECT_FALSE(done.error.has_value());
    EXPECT_EQ(done.copied, 1000u);
    EXPECT_EQ(done.total, 6000u);
    EXPECT_TRUE(exists(files.folder / "dst/a.bin"));
    EXPECT_FALSE(exists(files.folder / "dst/b.bin"));
    EXPECT_FALSE(exists(files.folder / "dst/c.bin"));
}

TEST(QVCopyFootageOperation, ImageSequenceCopiesFrameByFrameAndCancelsBetweenFrames)
{
    ScratchFolder folder;
    for (int i = 1; i <= 100; ++i) {
        char name[32];
        // %03d pads to the three digits of the range: frame 7 becomes take007.png, as
        // take[001-100].png expects.
        std::snprintf(name, sizeof name, "src/take%03d.png", i);
        writeFile(folder / name, randomBytes(10, std::uint32_t(i)));
    }
    std::filesystem::create_directories(folder / "dst");
    QVCopyFootageMap map;
    // The destination has its own stem but the same range, so take007.png is copied to
    // take(1)007.png.
    addRecord(map, folder / "src/take[001-100].png", folder / "dst/take(1)[001-100].png");
    EXPECT_EQ(QVCopyFootageInfo::fileCount(map), 100u);
    EXPECT_EQ(map.begin()->second.sizeInBytes(), 1000u);

    Recorder all;
    all.run(map);
    EXPECT_EQ(all.completions.front().status, kQVCopyFootageFinished);
    ASSERT_EQ(all.progress.size(), 100u) << "the bar advances frame by frame";
    // Index 49 is the fiftieth report: 50 frames of 10 bytes each.
    EXPECT_EQ(all.progress[49].copied, 500u);
    EXPECT_EQ(readFile(folder / "dst/take(1)100.png"), readFile(folder / "src/take100.png"));

    // The first run left all 100 frames here. Without clearing them, the check that frame 011 is
    // absent would fail however well the cancel worked.
    std::filesystem::remove_all(folder / "dst");
    std::filesystem::create_directories(folder / "dst");
    Recorder cancelled;
    cancelled.onProgress = [&](QVCopyFootageOperation& operation) {
        // Cancels during the report for frame 010. Ten frames of 10 bytes give the 100 copied
        // bytes, and frame 011 must not be started.
        if (cancelled.progress.size() == 10)
            operation.cancel();
    };
    cancelled.run(map);
    EXPECT_EQ(cancelled.completions.front().status, kQVCopyFootageCancelled);
    EXPECT_EQ(cancelled.completions.front().copied, 100u);
    EXPECT_TRUE(exists(folder / "dst/take(1)010.png"));
    EXPECT_FALSE(exists(folder / "dst/take(1)011.png"));
}

TEST(QVCopyFootageOperation, OneFileUnderTwoPathsIsLeftAloneAndCountsAsCopied)
{
    // Each case reaches the source again through another path; copying "over"
    // it must neither fail nor destroy it.
    struct Case {
        const char* name;
        std::function<std::string(const ScratchFolder&)> otherPath;
    };
    const Case cases[] = {
        {"the same path", [](const ScratchFolder& f) { return f / "media/clip.mov"; }},
        {"a hard link",
         [](const ScratchFolder& f) {
             std::filesystem::create_directories(f / "Media");
             // A hard link is a second name for the same file, and resolving either path does not
             // reveal the other. Comparing paths is not enough here; the identity of the file
             // itself has to be compared.
             std::filesystem::create_hard_link(f / "media/clip.mov", f / "Media/clip.mov");
             return f / "Media/clip.mov";
         }},
        {"a linked folder",
         [](const ScratchFolder& f) {
             std::filesystem::create_directory_symlink(f / "media", f / "linked");
             return f / "linked/clip.mov";
         }},
        {"a link to the file",
         [](const ScratchFolder& f) {
             std::filesystem::create_directories(f / "Media");
             std::filesystem::create_symlink(f / "media/clip.mov", f / "Media/clip.mov");
             return f / "Media/clip.mov";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string content = randomBytes(5000, 7);
        writeFile(folder / "media/clip.mov", content);
        // The source has to be written first, because a hard link can only be made to an existing
        // file.
        const std::string destination = c.otherPath(folder);
        QVCopyFootageMap map;
        addRecord(map, folder / "media/clip.mov", destination);
        Recorder recorder;
        recorder.run(map);
        EXPECT_EQ(recorder.completions.front().status, kQVCopyFootageFinished);
        // The full 5000 bytes count although the file is left alone, so the copied amount still
        // reaches the total.
        EXPECT_EQ(recorder.completions.front().copied, 5000u);
        EXPECT_EQ(readFile(folder / "media/clip.mov"), content) << "the source survives";
        EXPECT_EQ(readFile(destination), content);
    }
}

TEST(QVCopyFootageOperation, CopyFileReplacesThroughATemporaryAndKeepsTheOldFileOnFailure)
{
    ScratchFolder folder;
    writeFile(folder / "new.bin", randomBytes(3000, 1));
    writeFile(folder / "out/old.bin", "old content");
    ::chmod((folder / "new.bin").c_str(), 0640);

    QVCopyFootageError error;
    // With replacing off, an existing destination is an error and its content stays untouched.
    EXPECT_FALSE(QVCopyFootageOperation::copyFile(folder / "new.bin", folder / "out/old.bin", false, &error));
    EXPECT_EQ(error.code, EEXIST);
    EXPECT_EQ(readFile(folder / "out/old.bin"), "old content");

    // The error argument may be null when the caller does not want the details.
    ASSERT_TRUE(QVCopyFootageOperation::copyFile(folder / "new.bin", folder / "out/old.bin", true, nullptr));
    EXPECT_EQ(readFile(folder / "out/old.bin"), readFile(folder / "new.bin"));
    struct stat status {};
    ASSERT_EQ(::stat((folder / "out/old.bin").c_str(), &status), 0);
    // The mask drops the file type bits that st_mode also holds. Mode 0640 differs from the 0644 a
    // new file gets under the common umask of 022, so a match shows that the mode was carried
    // over.
    EXPECT_EQ(status.st_mode & 0777, 0640u) << "the copy keeps the source's permissions";

    // A folder in the way, a missing destination folder and a folder as the
    // source all fail and leave nothing behind.
    std::filesystem::create_directories(folder / "out/dir.bin");
    // Replacing is allowed in this call, but that covers files only: a folder at the destination
    // is refused with EISDIR.
    EXPECT_FALSE(QVCopyFootageOperation::copyFile(folder / "new.bin", folder / "out/dir.bin", true, &error));
    EXPECT_EQ(error.code, EISDIR);
    EXPECT_FALSE(QVCopyFootageOperation::copyFile(folder / "new.bin", folder / "missing/x.bin", true, &error));
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_FALSE(QVCopyFootageOperation::copyFile(folder / "out", folder / "out/x.bin", true, &error));
    EXPECT_EQ(error.code, EISDIR);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "out"))
        left.push_back(entry.path().filename().string());
    // directory_iterator gives entries in no fixed order, so the names are sorted before
    // comparing.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"dir.bin", "old.bin"}));
}

} // namespace qvcopyfootageoperation_test
