/*
 * Checks the footage copier in two layers: the static text helpers against tables of input and
 * expected text, and real copies of random files between scratch folders. The blocking copies run
 * a modal run on a main loop that the test installs first; the copier works on its own queue and
 * reports through a progress block and a completion block. All tests share the one copier
 * instance, so what a test hands it by reference has to be cleared or delivered before that test's
 * locals go away. The last test mixes blocking copies, cancels and copies started by a timer.
 */
#include <Talvex/Document/QVCopyFootage.h>

#include <Talvex/Application/QVLocalizedString.h>

#include "CopyFootageTestSupport.h"

#include <runtime/ManualLoop.h>
#include <runtime/PollLoop.h>

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvcopyfootage_test {

using namespace copytest;

namespace {

using Text = QVCopyFootage::Text;

// The constructor body runs after loop is built and the destructor body before loop is destroyed,
// so the address given to MainLoop never outlives the loop. Leaving the scope also puts back the
// state without a main loop, which the test of the missing loop depends on.
template <class Loop>
struct InstalledLoop {
    InstalledLoop() { rt::MainLoop::install(&loop); }
    ~InstalledLoop() { rt::MainLoop::install(nullptr); }
    Loop loop;
};

// What a completion block reported. Tests hold it in an optional, so that a completion that has
// not run yet differs from one that reported a status.
struct Outcome {
    int status = -1;
    std::uint64_t copied = 0;
    std::uint64_t total = 0;
    std::optional<QVCopyFootageError> error;
};

// `count` random files of `size` bytes in src, listed for a copy into dst.
QVCopyFootageMap makeFiles(const ScratchFolder& folder, int count, std::size_t size, std::uint32_t seed = 1)
{
    QVCopyFootageMap map;
    // Made even for a count of 0, when no file would bring the folder into being.
    std::filesystem::create_directories(folder / "dst");
    for (int i = 0; i < count; ++i) {
        // Counting from 1000 keeps the names equally long, so they sort by index: i = 1 gives
        // f1001.bin, the file the failure case removes as the second one.
        const std::string name = "f" + std::to_string(1000 + i) + ".bin";
        // Each file gets its own seed, so comparing contents can also notice a file that ended up
        // under another file's name.
        writeFile(folder / ("src/" + name), randomBytes(size, seed + std::uint32_t(i)));
        addRecord(map, folder / ("src/" + name), folder / ("dst/" + name));
    }
    return map;
}

} // namespace

TEST(QVCopyFootage, SizeTexts)
{
    struct Case {
        std::uint64_t bytes;
        Text expected;
    };
    // The rows sit on both sides of each power of 1024. Bytes and KB carry no decimals, MB one, GB
    // two, TB and PB three, all cut off: 1610612735 bytes are 1.4999 GB and give 1.49. PB is the
    // largest unit, so its number may pass 1023, as 16383.999 does for the largest 64-bit value.
    const Case cases[] = {
        {0, {"Collect Media Filesize Bytes", {"0"}}},
        {1023, {"Collect Media Filesize Bytes", {"1023"}}},
        {1024, {"Collect Media Filesize KB", {"1"}}},
        {1048575, {"Collect Media Filesize KB", {"1023"}}},
        {1048576, {"Collect Media Filesize MB", {"1.0"}}},
        // 1.99 MB: truncated to 1.9, never rounded up to 2.0.
        {2086666, {"Collect Media Filesize MB", {"1.9"}}},
        {1073741823, {"Collect Media Filesize MB", {"1023.9"}}},
        {1073741824, {"Collect Media Filesize GB", {"1.00"}}},
        {1073741824ull * 3 / 2 - 1, {"Collect Media Filesize GB", {"1.49"}}},
        {(1ull << 40) - 1, {"Collect Media Filesize GB", {"1023.99"}}},
        {1ull << 40, {"Collect Media Filesize TB", {"1.000"}}},
        {(1ull << 50) - 1, {"Collect Media Filesize TB", {"1023.999"}}},
        {1ull << 50, {"Collect Media Filesize PB", {"1.000"}}},
        {~0ull, {"Collect Media Filesize PB", {"16383.999"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(QVCopyFootage::fileSizeText(c.bytes), c.expected);
    }
    EXPECT_EQ(QVCopyFootage::fileSizeStringFromNumBytes(2086666),
              QVCopyFootage::fillFormat(QVLocalizedString("Collect Media Filesize MB").toUTF8(), {"1.9"}));
    // The comparison above would still hold if the localized format had no placeholder, as both
    // sides would lose the number alike. This one makes sure the number really reaches the text.
    EXPECT_NE(QVCopyFootage::fileSizeStringFromNumBytes(2086666).find("1.9"), std::string::npos);
}

TEST(QVCopyFootage, TimeTexts)
{
    struct Case {
        double elapsed;
        std::uint64_t copied;
        std::uint64_t total;
        Text expected;
    };
    // The time left is elapsed * (total - copied) / copied: 10 s for 50 of 100 gives 10 * 50 / 50
    // = 10 s. The plural texts take two values, the singular ones just the smaller unit: 60 s left
    // is one minute and 0 seconds, so Minute gets 0, and 3,700 s is one hour and 1 full minute, so
    // Hour gets 1. The wrap row has 360,120 s left, 100 h 2 min, and loses its hours.
    const Case cases[] = {
        {10, 0, 100, {}},          // nothing copied yet
        {10, 100, 100, {}},        // nothing left
        {10, 200, 100, {}},        // more copied than the total
        {10, 50, 100, {"Collect Media About Seconds", {"10"}}},
        {1, 1, 3701, {"Collect Media About Hour", {"1"}}},        // 3,700 s left
        {1, 1, 60, {"Collect Media About Seconds", {"59"}}},
        {1, 1, 61, {"Collect Media About Minute", {"0"}}},
        {1, 1, 126, {"Collect Media About Minutes", {"2", "5"}}},
        {1, 1, 7201 + 61 * 60, {"Collect Media About Hours", {"3", "1"}}},
        // Hours wrap at 100, as the sheet only has room for two digits.
        {1, 1, 100 * 3600 + 121, {"Collect Media About Minutes", {"2", "0"}}},
        // Tenths round half up: 0.05 s left gives 1 tenth, 0 whole seconds.
        {0.1, 2, 3, {"Collect Media About Seconds", {"0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.elapsed) + " " + std::to_string(c.copied) + "/" + std::to_string(c.total));
        EXPECT_EQ(QVCopyFootage::timeRemainingText(c.elapsed, c.copied, c.total), c.expected);
    }
    // With no estimate the text has no key, and the string made from it must be empty.
    EXPECT_EQ(QVCopyFootage::timeRemainingStringFromElapsedTime(10, 0, 100), "");
}

TEST(QVCopyFootage, ProgressLinesAndFormats)
{
    struct Case {
        const char* format;
        std::vector<std::string> values;
        const char* expected;
    };
    // Placeholders take the values in order. A placeholder without a value vanishes, a doubled
    // percent sign becomes one, and any other percent sign stays as written, even at the very end.
    const Case cases[] = {
        {"%@ of %@", {"1", "2"}, "1 of 2"},
        {"%@ of %@", {"1"}, "1 of "},
        {"100%% %@", {"done"}, "100% done"},
        {"%d %s %@", {"x"}, "%d %s x"}, // no printf conversions
        {"trailing %", {}, "trailing %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QVCopyFootage::fillFormat(c.format, c.values), c.expected);

    EXPECT_EQ(QVCopyFootage::progressActionStringWithFormat("%@ files to %@", 100, "/m/Media"), "100 files to /m/Media");
    const std::string start = "starting";
    EXPECT_EQ(QVCopyFootage::progressStringWithFormat("%@|%@|%@", start, 0, 0, 2048),
              QVCopyFootage::fileSizeStringFromNumBytes(0) + "|" + QVCopyFootage::fileSizeStringFromNumBytes(2048)
                  + "|starting");
    // The third placeholder is the start text in the call above, where nothing is copied yet. Here
    // it is the time left: 1024 of 2048 bytes in 10 s leave another 10 s.
    EXPECT_EQ(QVCopyFootage::progressStringWithFormat("%@|%@|%@", "", 10, 1024, 2048),
              QVCopyFootage::fileSizeStringFromNumBytes(1024) + "|" + QVCopyFootage::fileSizeStringFromNumBytes(2048)
                  + "|" + QVCopyFootage::timeRemainingStringFromElapsedTime(10, 1024, 2048));
    // An empty copy has a total of 0 and must give 0 percent instead of dividing by it.
    EXPECT_EQ(QVCopyFootage::progressPercent(0, 0), 0);
    EXPECT_EQ(QVCopyFootage::progressPercent(512, 2048), 25);
}

TEST(QVCopyFootage, CompletionEndsTheModalRunWithStatusAndPaths)
{
    InstalledLoop<rt::ManualLoop> installed;
    QVCopyFootage& copier = QVCopyFootage::sharedInstance();

    struct Case {
        const char* name;
        int files;
        bool breakSecond;
        int expectedStatus;
    };
    const Case cases[] = {
        {"three files", 3, false, kQVCopyFootageFinished},
        {"empty list", 0, false, kQVCopyFootageFinished},
        {"second file gone", 3, true, kQVCopyFootageFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        QVCopyFootageMap map = makeFiles(folder, c.files, 4096);
        // Removed only after makeFiles listed it, so the record stays in the map. The total is
        // therefore still 3 * 4096 = 12288, while the copied count stops at 4096.
        if (c.breakSecond)
            std::filesystem::remove(folder / "src/f1001.bin");
        std::vector<QVCopyFootage::Display> shown;
        copier.setDisplayHandler([&](const QVCopyFootage::Display& display) { shown.push_back(display); });
        std::optional<Outcome> outcome;
        int progressCalls = 0;
        const int code = copier.copyFootage(
            map, folder / "dst", [&](std::uint64_t, std::uint64_t, double) { ++progressCalls; },
            [&](std::uint64_t copied, std::uint64_t total, int status, const std::optional<QVCopyFootageError>& error,
                double) { outcome = Outcome{status, copied, total, error}; });
        // The handler holds a reference to shown, which ends with this round, while the copier
        // lives on. It is cleared before the first ASSERT, which could leave the test early.
        copier.setDisplayHandler(nullptr);
        // A completion ends the modal run with the abort code for success and failure alike. Only
        // the status tells the two apart; the stop code belongs to a cancel.
        EXPECT_EQ(code, rt::kModalResponseAbort);
        ASSERT_TRUE(outcome.has_value()) << "the completion ran before the copy returned";
        EXPECT_EQ(outcome->status, c.expectedStatus);
        EXPECT_EQ(outcome->total, std::uint64_t(c.files) * 4096);
        // Displays sent before the sheet came up are passed over; the first visible one is what
        // the user sees first.
        auto up = std::find_if(shown.begin(), shown.end(), [](const auto& d) { return d.visible; });
        ASSERT_NE(up, shown.end()) << "the sheet was shown";
        EXPECT_NE(up->remainingText.find(QVLocalizedString("Copy Media Progress Start").toUTF8()), std::string::npos)
            << "before the first file the sheet shows the start text";
        EXPECT_EQ(up->actionText,
                  QVCopyFootage::progressActionStringWithFormat(
                      QVLocalizedString("Copy Media Progress Title").toUTF8(), std::uint64_t(c.files), folder / "dst"));
        EXPECT_FALSE(shown.back().visible) << "the sheet is down after the copy";
        if (c.expectedStatus == kQVCopyFootageFailed) {
            ASSERT_TRUE(outcome->error.has_value());
            EXPECT_EQ(outcome->error->sourcePath(), folder / "src/f1001.bin");
            EXPECT_EQ(outcome->error->destinationPath(), folder / "dst/f1001.bin");
            EXPECT_EQ(outcome->copied, 4096u);
            // The copy ends at the first failure, so the third file must not be there although its
            // source is fine.
            EXPECT_FALSE(exists(folder / "dst/f1002.bin"));
        } else {
            EXPECT_FALSE(outcome->error.has_value());
            EXPECT_EQ(outcome->copied, outcome->total);
            // An empty list finishes with a total of 0, so its last percentage is 0 and not 100.
            EXPECT_EQ(shown.back().percent, c.files ? 100.0 : 0.0);
        }
        // These posts hold a reference to progressCalls, so they also have to run before the round
        // ends.
        installed.loop.runUntilIdle(); // progress posts left behind by the run
        // One call comes for each file copied. In the failing case that is just the first file,
        // before the missing second one.
        EXPECT_EQ(progressCalls, c.expectedStatus == kQVCopyFootageFailed ? 1 : c.files);
    }
}

TEST(QVCopyFootage, CancelStopsTheModalRunAndTheCompletionFollowsOnTheMainLoop)
{
    InstalledLoop<rt::ManualLoop> installed;
    QVCopyFootage& copier = QVCopyFootage::sharedInstance();
    ScratchFolder folder;
    // Many small files make it likely that the cancel, sent from the first progress call, arrives
    // while files are still waiting.
    QVCopyFootageMap map = makeFiles(folder, 300, 16384);
    std::optional<Outcome> outcome;
    bool cancelled = false;
    const int code = copier.copyFootage(
        map, folder / "dst",
        [&](std::uint64_t, std::uint64_t, double) {
            // Progress already posted may still arrive after the cancel, so the flag keeps the
            // cancel to a single call.
            if (!cancelled) {
                cancelled = true;
                copier.cancelCopy();
            }
        },
        [&](std::uint64_t copied, std::uint64_t total, int status, const std::optional<QVCopyFootageError>& error,
            double) { outcome = Outcome{status, copied, total, error}; });
    EXPECT_EQ(code, rt::kModalResponseStop);
    EXPECT_FALSE(outcome.has_value()) << "after a cancel the completion comes later";
    EXPECT_FALSE(copier.display().visible);
    installed.loop.runUntilIdle();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->error.has_value());
    // The queue may have finished the list before the cancel reached it; a
    // cancelled copy leaves exactly the files it reported.
    if (outcome->status == kQVCopyFootageCancelled) {
        EXPECT_LT(outcome->copied, outcome->total);
        // The sizes of the files in dst are added up, so a partly written file left behind by the
        // cancel would show as a difference.
        std::uint64_t present = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder / "dst"))
            present += std::uint64_t(entry.file_size());
        EXPECT_EQ(present, outcome->copied);
    } else {
        EXPECT_EQ(outcome->status, kQVCopyFootageFinished);
    }
    // The late completion must not end a later modal run.
    installed.loop.post([&] { installed.loop.stopModal(42); });
    // The run has to end with the 42 of the posted block; another code would mean that a stop from
    // the cancelled copy was still pending.
    EXPECT_EQ(installed.loop.runModal(rt::kModalPanelMode), 42);
}

TEST(QVCopyFootage, CallbacksAreRequiredAndAMainLoopIsNeeded)
{
    QVCopyFootage& copier = QVCopyFootage::sharedInstance();
    auto completion = [](std::uint64_t, std::uint64_t, int, const std::optional<QVCopyFootageError>&, double) {};
    // No loop is installed here, yet the missing progress block is what gets reported: the
    // arguments are checked before the main loop.
    EXPECT_THROW(copier.copyFootage({}, "/tmp", {}, completion), KWIllegalArgumentException);
    EXPECT_THROW(copier.copyFootage({}, "/tmp", [](std::uint64_t, std::uint64_t, double) {}, completion),
                 KWUnsupportedOperationException);
}

// Run under the thread sanitizer: blocking copies and cancels on the main
// thread against the copier's queue, with a default-mode timer that starts
// copies of its own and must never fire inside a copy's modal run.
TEST(QVCopyFootage, ConcurrentCopiesAgainstTheMainLoop)
{
    InstalledLoop<rt::PollLoop> installed;
    rt::PollLoop& loop = installed.loop;
    QVCopyFootage& copier = QVCopyFootage::sharedInstance();
    ScratchFolder folder;
    QVCopyFootageMap map = makeFiles(folder, 40, 8192);

    int timerFirings = 0;
    int firingsInModalRun = 0;
    int timerCopiesDone = 0;
    auto timer = rt::RunLoopTimer::create(0.001, true, [&](rt::RunLoopTimer&) {
        ++timerFirings;
        // The timer belongs to the default mode only, so a firing in another mode, or with the
        // sheet up, means the modal run let it through.
        if (loop.currentMode() != rt::kDefaultMode || copier.display().visible)
            ++firingsInModalRun;
        copier.startCopy(
            map, [](std::uint64_t, std::uint64_t, double) {},
            [&](std::uint64_t, std::uint64_t, int status, const std::optional<QVCopyFootageError>&, double) {
                EXPECT_NE(status, kQVCopyFootageFailed);
                ++timerCopiesDone;
            });
    });
    loop.addTimer(timer, rt::kDefaultMode);

    std::vector<int> statuses;
    for (int round = 0; round < 6; ++round) {
        loop.runFor(0.005); // lets the timer start copies of its own
        // A cancelled copy's last progress can arrive after this round:
        // the block owns what it counts.
        struct Round {
            bool cancel = false;
            int progress = 0;
        };
        auto state = std::make_shared<Round>();
        state->cancel = round % 2 == 1;
        copier.copyFootage(
            map, folder / "dst",
            [state, &copier](std::uint64_t, std::uint64_t, double) {
                // The count goes up only while cancel is set. Rounds 1, 3 and 5 cancel at their
                // third progress call, and clearing the flag keeps later calls from cancelling
                // again.
                if (state->cancel && ++state->progress == 3) {
                    state->cancel = false;
                    copier.cancelCopy();
                }
            },
            [&](std::uint64_t, std::uint64_t, int status, const std::optional<QVCopyFootageError>&, double) {
                // After a cancel this can run later than its round, so statuses lives outside the
                // loop.
                statuses.push_back(status);
            });
    }
    // The order matters: first no new copies can start, then the queue finishes its work, then the
    // loop delivers the completions still posted. Only after that can the counts agree.
    timer->invalidate();
    copier.waitUntilFinished();
    loop.runFor(0.05);
    EXPECT_GT(timerFirings, 0);
    EXPECT_EQ(firingsInModalRun, 0);
    EXPECT_EQ(timerCopiesDone, timerFirings) << "every copy a timer started completed";
    ASSERT_EQ(statuses.size(), 6u);
    for (int status : statuses)
        EXPECT_NE(status, kQVCopyFootageFailed);
    // Cancelled rounds and repeated copies over the same files must not leave a missing, shortened
    // or mixed destination.
    for (const auto& [source, info] : map)
        EXPECT_EQ(readFile(info.destinationPath()), readFile(source));
}

} // namespace qvcopyfootage_test
