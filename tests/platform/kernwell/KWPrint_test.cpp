/*
 * Checks console printing by capturing stdout, running the print calls and comparing the captured
 * text. The tests look at the formatted text itself, at output from several threads at once, and
 * at a block of lines kept together by the lock that KWConsoleLock returns. Threads are joined
 * before the capture is read, so the text is complete by then.
 */
#include <kernwell/KWPrint.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

TEST(KWPrint, FormatsIndentsAndWritesWholeTexts)
{
    const std::string longText(3000, 'x');
    testing::internal::CaptureStdout();
    KWPrint("%s %u %lx\n", "Layer", 10015u, 0xabcUL);
    KWPrintIndent(0, "top\n");
    KWPrintIndent(2, "%d\n", 42);
    KWPrintIndent(-3, "negative\n");
    KWPrint("%s\n", longText.c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Layer 10015 abc\ntop\n    42\nnegative\n" + longText + "\n");
}

TEST(KWPrint, LinesFromSeveralThreadsDoNotInterleave)
{
    testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                KWPrintIndent(1, "thread %d line %03d ................................\n", t, i);
        });
    for (std::thread& th : threads)
        th.join();
    const std::string out = testing::internal::GetCapturedStdout();
    std::size_t lines = 0;
    for (std::size_t start = 0; start < out.size();) {
        const std::size_t end = out.find('\n', start);
        // Stops the test if the last line lacks its newline: npos + 1 wraps to 0, so the loop
        // would otherwise start over without end.
        ASSERT_NE(end, std::string::npos);
        const std::string line = out.substr(start, end - start);
        // Two spaces of indent, 18 characters up to the dots and 32 dots make 52; a line split by
        // another thread would have a different length.
        EXPECT_EQ(line.size(), 52u) << line;
        EXPECT_EQ(line.rfind("  thread ", 0), 0u) << line;
        ++lines;
        start = end + 1;
    }
    EXPECT_EQ(lines, 800u);
}

TEST(KWPrint, ConsoleLockMayBeTakenAgainByItsHolder)
{
    // A block of lines held together while nested traces print under the
    // same lock, and another thread waits for the whole block.
    testing::internal::CaptureStdout();
    std::thread other;
    {
        std::lock_guard<std::recursive_mutex> outer(KWConsoleLock());
        other = std::thread([] { KWPrint("other\n"); });
        KWPrint("first\n");
        {
            std::lock_guard<std::recursive_mutex> inner(KWConsoleLock());
            KWPrintIndent(1, "nested\n");
        }
        KWPrint("last\n");
    }
    // Joined after the lock is released; a join inside the block would wait for a thread that
    // itself waits for the lock.
    other.join();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "first\n  nested\nlast\nother\n");
}
