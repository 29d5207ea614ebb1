// The assertion hook: an installed handler receives the failure.

#include <roofline/AssertHandler.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace asserthandler_test {

// Throwing carries the failure's details out to the test and keeps control from returning to the
// code that asserted.
class Throwing : public roofline::AssertHandler {
public:
    void assertFailed(const char* file, int line, const char* expression) override
    {
        throw std::runtime_error(std::string("Roofline -- ") + expression + " " + file + ":" + std::to_string(line));
    }
};

TEST(AssertHandler, InstalledHandlerReceivesFailures)
{
    // Kept to show later that setting null brings this same handler back.
    roofline::AssertHandler* const before = roofline::AssertHandler::getHandler();
    ASSERT_NE(before, nullptr);
    Throwing handler;
    roofline::AssertHandler::setHandler(&handler);
    EXPECT_EQ(roofline::AssertHandler::getHandler(), &handler);
    try {
        roofline::AssertHandler::callAssertFailed("Skeleton.cpp", 12, "a < b");
        // Reached only if the handler was not called or did not throw.
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Roofline -- a < b Skeleton.cpp:12");
    }
    // The installed pointer refers to a local, so it must be replaced before that object goes out
    // of scope.
    roofline::AssertHandler::setHandler(nullptr);
    EXPECT_EQ(roofline::AssertHandler::getHandler(), before);
}

} // namespace asserthandler_test
