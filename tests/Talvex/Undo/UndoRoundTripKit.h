#pragma once
// Undo round trips in a window document: a change is done, undone, redone
// and undone again, and the project as written after each step must be byte
// for byte the project before or after the change; the words posted and the
// undo titles are checked on the way. Test-only.

#include "Talvex/CompositorObject/QVSceneEditTestKit.h"

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Document/QVDocument.h>

#include <kernwell/KWXMLWriteStream.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>

namespace qvcommandtest {

/// Empty when the two texts are equal; else the first line where they
/// differ, from each.
inline std::string firstDifference(const std::string& a, const std::string& b)
{
    if (a == b)
        return {};
    std::istringstream ia(a), ib(b);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool moreA = bool(std::getline(ia, la));
        const bool moreB = bool(std::getline(ib, lb));
        if (!moreA && !moreB)
            return "equal lines, other bytes";
        if (!moreA || !moreB || la != lb)
            return "line " + std::to_string(line) + ": " + (moreA ? la : "(end)") + " | " + (moreB ? lb : "(end)");
    }
}

class UndoRoundTripTest : public SceneCommandTest {
protected:
    QVDocument* doc() { return window.getDocument(); }

    std::string xml()
    {
        std::ostringstream out;
        KWXMLWriteStream stream(out, int(QVDocument::kCurrentMajorVersion), int(QVDocument::kCurrentMinorVersion));
        doc()->writeTo(stream);
        stream.close();
        return out.str();
    }

    /// Delivers what is pending, so that the next read shows only new words.
    void flush()
    {
        if (QVNotificationManager* manager = doc()->getNotificationManager())
            manager->processNotifications();
    }
    std::uint32_t pending()
    {
        QVNotificationManager* manager = doc()->getNotificationManager();
        return manager ? manager->getPendingFlags() : 0;
    }

    /// Does, undoes, redoes and undoes again, comparing the written project
    /// with the one before and after the change; `words` must be among the
    /// words posted by the undo and by the redo. A null `title` is not
    /// checked (records with an empty description take a name of the
    /// undo manager's).
    void roundTrip(const char* what, const std::function<void()>& change, const char* title,
                   std::uint32_t words)
    {
        SCOPED_TRACE(what);
        undo().closeEventGroup();
        const std::string before = xml();
        const std::size_t steps = undo().undoCount();
        change();
        undo().closeEventGroup();
        const std::string after = xml();
        EXPECT_NE(firstDifference(before, after), "") << "the change changed nothing";
        EXPECT_EQ(undo().undoCount(), steps + 1) << "one step";
        if (title) {
            EXPECT_EQ(undo().undoActionName(), title);
        }
        flush();
        undo().undo();
        EXPECT_EQ(firstDifference(xml(), before), "") << "undo";
        EXPECT_EQ(pending() & words, words) << std::hex << pending();
        if (title) {
            EXPECT_EQ(undo().redoActionName(), title);
        }
        flush();
        undo().redo();
        EXPECT_EQ(firstDifference(xml(), after), "") << "redo";
        EXPECT_EQ(pending() & words, words) << std::hex << pending();
        if (title) {
            EXPECT_EQ(undo().undoActionName(), title);
        }
        undo().undo();
        EXPECT_EQ(firstDifference(xml(), before), "") << "undo again";
    }
};

} // namespace qvcommandtest
