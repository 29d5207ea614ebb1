/*
 * Checks how media problems noted during rendering are collected, grouped and handed back, and how
 * the reason text for an unreadable path is chosen. Notes go through static calls, so what files
 * them under a frame or layer is the scope object alive on the calling thread. Taking a time range
 * removes what it returns, so the order of the take calls in a test matters. The fixture switches
 * collecting on and off around the tests that depend on it.
 */
#include <Talvex/CompositorObject/QVMediaRenderReport.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Problem = QVMediaRenderReport::Problem;

// The name is the same for each problem, so two of them differ here only by file, reason or layer.
// The layer stays unset, leaving it to the scopes.
Problem problem(const std::string& file, const std::string& reason)
{
    Problem p;
    p.file = file;
    p.name = "item";
    p.reason = reason;
    return p;
}

std::vector<std::string> files(const std::vector<Problem>& problems)
{
    std::vector<std::string> out;
    for (const Problem& p : problems)
        out.push_back(p.file + ": " + p.reason);
    return out;
}

/// Collecting on for the test's life.
class QVMediaRenderReportTest : public ::testing::Test {
protected:
    void SetUp() override { QVMediaRenderReport::setCollecting(true); }
    // Switching off also drops unread notes, so a leftover cannot show up in the next test.
    void TearDown() override { QVMediaRenderReport::setCollecting(false); }
};

} // namespace

TEST_F(QVMediaRenderReportTest, NotesAreKeptUnderTheFrameTheThreadRenders)
{
    {
        const QVMediaRenderReport::FrameScope frame(CMTimeMake(2, 30));
        QVMediaRenderReport::note(problem("/m/a.png", "missing"));
        QVMediaRenderReport::note(problem("/m/a.png", "missing")); // read twice in the frame
        {
            // A render nested in the frame's build belongs to the frame.
            const QVMediaRenderReport::FrameScope nested(CMTimeMake(7, 30));
            QVMediaRenderReport::note(problem("/m/b.mov", "cut short"));
        }
        QVMediaRenderReport::note(problem("/m/c.png", "empty"));
    }
    // Another thread's frame is its own; a note outside any frame is apart.
    std::thread other([] {
        // CMTimeCompare orders by epoch first, so a plain comparison would put this time after
        // 4/30 in epoch 0. The take from 3/30 to 4/30 below still has to find it.
        const QVMediaRenderReport::FrameScope frame(CMTimeMakeWithEpoch(3, 30, 2)); // a loop's later pass
        QVMediaRenderReport::note(problem("/m/a.png", "missing"));
    });
    // Joining first makes sure the other thread's note has landed before anything is taken.
    other.join();
    QVMediaRenderReport::note(problem("/m/tone.wav", "missing"));

    // The end of the range is exclusive: the frame at 2/30 is not in 0/30 to 2/30, but is in 2/30
    // to 3/30.
    EXPECT_TRUE(QVMediaRenderReport::take(CMTimeMake(0, 30), CMTimeMake(2, 30)).empty());
    // Four notes give three entries: the repeated a.png collapses, and b.mov is filed under 2/30,
    // not the nested 7/30.
    EXPECT_EQ(files(QVMediaRenderReport::take(CMTimeMake(2, 30), CMTimeMake(3, 30))),
              (std::vector<std::string>{"/m/a.png: missing", "/m/b.mov: cut short", "/m/c.png: empty"}));
    EXPECT_TRUE(QVMediaRenderReport::take(CMTimeMake(2, 30), CMTimeMake(3, 30)).empty()) << "taken once";
    EXPECT_EQ(files(QVMediaRenderReport::take(CMTimeMake(3, 30), CMTimeMake(4, 30))),
              (std::vector<std::string>{"/m/a.png: missing"}));
    EXPECT_EQ(files(QVMediaRenderReport::takeOutsideFrames()), (std::vector<std::string>{"/m/tone.wav: missing"}));
    EXPECT_TRUE(QVMediaRenderReport::takeOutsideFrames().empty());
}

TEST_F(QVMediaRenderReportTest, ANoteNamesTheLayerWhosePictureTheThreadBuilds)
{
    auto layersOf = [](const std::vector<Problem>& problems) {
        std::vector<std::string> out;
        for (const Problem& p : problems)
            out.push_back(p.file + " in " + p.layer);
        return out;
    };
    {
        const QVMediaRenderReport::FrameScope frame(CMTimeMake(1, 30));
        QVMediaRenderReport::note(problem("/m/a.png", "missing")); // no layer named
        {
            const QVMediaRenderReport::LayerScope group("Group");
            {
                // The innermost layer holds; the outer one comes back after it.
                const QVMediaRenderReport::LayerScope layer("Background");
                QVMediaRenderReport::note(problem("/m/a.png", "missing"));
            }
            QVMediaRenderReport::note(problem("/m/a.png", "missing"));
            Problem own = problem("/m/b.png", "empty");
            own.layer = "Track 1"; // a note that names its own layer keeps it
            QVMediaRenderReport::note(own);
        }
        // Two layers showing the same missing file are two problems.
        const QVMediaRenderReport::LayerScope other("Foreground");
        QVMediaRenderReport::note(problem("/m/a.png", "missing"));
        QVMediaRenderReport::note(problem("/m/a.png", "missing"));
    }
    // Six notes give five entries in the order first noted. Only the second Foreground note is a
    // repeat; the a.png notes under other layers stay separate.
    EXPECT_EQ(layersOf(QVMediaRenderReport::take(CMTimeMake(1, 30), CMTimeMake(2, 30))),
              (std::vector<std::string>{"/m/a.png in ", "/m/a.png in Background", "/m/a.png in Group",
                                        "/m/b.png in Track 1", "/m/a.png in Foreground"}));
}

TEST_F(QVMediaRenderReportTest, NothingIsKeptWhileNotCollecting)
{
    QVMediaRenderReport::setCollecting(false);
    QVMediaRenderReport::note(problem("/m/a.png", "missing"));
    // Collecting is back on before the take, so an empty result shows the note was dropped when
    // made, not just hidden.
    QVMediaRenderReport::setCollecting(true);
    EXPECT_TRUE(QVMediaRenderReport::takeOutsideFrames().empty());
    // Stopping forgets what was noted.
    QVMediaRenderReport::note(problem("/m/a.png", "missing"));
    QVMediaRenderReport::setCollecting(false);
    QVMediaRenderReport::setCollecting(true);
    EXPECT_TRUE(QVMediaRenderReport::takeOutsideFrames().empty());
}

// Plain TEST, since choosing a reason needs no collecting. GoogleTest does not allow TEST and
// TEST_F to share a suite name, hence one without the fixture's suffix.
TEST(QVMediaRenderReport, TheReasonSaysMissingEmptyOrWhatTheReaderSaid)
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/media-report-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string empty = folder + "/empty.png", full = folder + "/full.png";
    std::ofstream(empty).close();
    std::ofstream(full) << "not a picture";
    // The state of the path outranks the reader's text, which counts only for a regular file with
    // content. A leading path and colon are cut from that text, and an empty text falls back to a
    // general reason.
    const struct {
        std::string path;
        std::string readerReason;
        std::string reason;
    } cases[] = {
        {folder + "/none.png", "anything", "missing"},
        {"", "", "missing"},
        {empty, full + ": not a PNG", "empty"},
        {folder, "", "not a regular file"},
        {full, full + ": not a PNG file", "not a PNG file"},
        {full, "the data ends early", "the data ends early"},
        {full, "", "cannot be read as media"},
    };
    // EXPECT rather than ASSERT, so a failing case does not return before the folder is removed.
    for (const auto& c : cases)
        EXPECT_EQ(QVMediaRenderReport::reasonFor(c.path, c.readerReason), c.reason) << c.path << " / " << c.readerReason;
    std::filesystem::remove_all(folder);
}
