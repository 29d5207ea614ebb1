/*
 * Captures standard error around calls to KWDiagnostics::write and checks where the text goes,
 * first with no handler and then with one. The handler fills a list that is emptied before it is
 * installed, and the handler is removed at the end.
 */
#include <kernwell/KWDiagnostics.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string>& received()
{
    static std::vector<std::string> messages;
    return messages;
}

void keep(const std::string& message) { received().push_back(message); }

} // namespace

TEST(KWDiagnostics, TheEngineLineGoesToStandardErrorUnlessAHandlerTakesTheMessage)
{
    ::testing::internal::CaptureStderr();
    KWDiagnostics::write("frame 3: not rendered: memory ran out", "render queue: a render threw: std::bad_alloc");
    KWDiagnostics::write("a message alone");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "render queue: a render threw: std::bad_alloc\na message alone\n");

    received().clear();
    EXPECT_EQ(KWDiagnostics::setHandler(&keep), nullptr);
    ::testing::internal::CaptureStderr();
    KWDiagnostics::write("frame 3: not rendered: memory ran out", "render queue: a render threw: std::bad_alloc");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(received(), (std::vector<std::string>{"frame 3: not rendered: memory ran out"}));
    // setHandler returns the handler it replaces. Passing null takes keep out, so tests run later
    // in this process do not add to its list.
    EXPECT_EQ(KWDiagnostics::setHandler(nullptr), &keep);
}
