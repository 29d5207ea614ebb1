// The kit's cursors by name: each shared name answers itself, anything else
// the arrow; the window layer's own cursors are not in the shared set.

#include <widgetry/WGCursor.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace wgcursor_test {

TEST(WGCursor, ASharedNameAnswersItselfAndAnyOtherTheArrow)
{
    const auto& names = WGCursor::sharedCursorNames();
    EXPECT_EQ(names.size(), 20u);
    // A set drops duplicates, so equal sizes mean that no name is listed twice.
    EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), names.size());
    for (std::string_view name : names) {
        SCOPED_TRACE(std::string(name));
        EXPECT_EQ(WGCursor::JXCursorWithName(name), name);
        EXPECT_TRUE(WGCursor::isSharedCursorName(name));
    }
    struct Case {
        const char* name;
        std::string expected;
    };
    // Names are matched exactly: wrong case, a trailing blank, a missing prefix and the empty name
    // each fall back to the arrow.
    const Case cases[] = {
        {JXCursorWalkCamera, "JXCursorWalkCamera"},
        {JXCursorEyeDropper, "JXCursorEyeDropper"},
        {"", WGCursor::arrowCursor()},
        {"JXCursorWalkcamera", WGCursor::arrowCursor()},
        {"JXCursorPen ", WGCursor::arrowCursor()},
        {"walkCamera", WGCursor::arrowCursor()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WGCursor::JXCursorWithName(c.name), c.expected);
    }
    // The arrow is not a shared name itself, so a lookup that answers it has fallen back, not
    // matched. The list's strings live until the loop ends, so the reference stays valid.
    for (const std::string& own : {WGCursor::arrowCursor(), WGCursor::openHandCursor(), WGCursor::zoomInCursor(),
                                   WGCursor::zoomOutCursor(), WGCursor::IBeamCursor()})
        EXPECT_FALSE(WGCursor::isSharedCursorName(own)) << own;
}

} // namespace wgcursor_test
