#pragma once

// The base of the tests that open real Qt windows: the program's X server
// (support/XvfbServer.h), the toolkit's application and the helpers every
// window test uses.
//
// The server is started once per test program, by the first suite that
// asks, and lives until the program ends: the toolkit's application lives
// as long as the process (ui::qt::startApplication) and stays on the
// display it opened, so a server of each suite's own would leave the later
// suites of a whole-program run on a display that is gone. A suite that
// asks for another screen size gets the running server (ctest runs each
// suite in its own process, where the first ask decides).
//
// At a suite's end the process's interface component registry is emptied,
// so each suite of a whole-program run starts with the registry a process
// of its own would have: the next start-up (or the fixture) fills it again.

#include "support/XvfbServer.h"

#include <paneline/QVUIComponents.h>
#include <runtime/ManualLoop.h>
#include <ui-qt/QtBackend.h>
#include <ui/Geometry.h>
#include <ui/View.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QMimeData>
#include <QtCore/QPoint>
#include <QtCore/QTimer>
#include <QtGui/QDrag>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace uitest {

class QtWindowFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startXvfb(); }
    static void TearDownTestSuite() { QVUIComponents::getInstance().removeAllForTesting(); }

    /// The program's X server (a suite whose windows need a larger screen
    /// calls it from its own SetUpTestSuite with "WIDTHxHEIGHT").
    static void startXvfb(const std::string& screen = {})
    {
        std::string error;
        ASSERT_TRUE(startProgramXvfb(error, screen)) << error;
    }

    /// Starts the toolkit's application once per program (call with
    /// ASSERT_NO_FATAL_FAILURE).
    static void startToolkit()
    {
        static int argc = 1;
        static char name[] = "ui-qt_tests";
        static char* argv[] = {name, nullptr};
        const ui::qt::StartError error = ui::qt::startApplication(argc, argv);
        ASSERT_FALSE(error) << error.message;
    }

    /// The toolkit's point at the centre of r, a rectangle of view.
    static QPoint centreOf(const ui::View& view, const ui::Rect& r)
    {
        const ui::Rect w = view.convertRectToWindow(r);
        return QPoint(static_cast<int>(w.minX() + w.width() / 2), static_cast<int>(w.minY() + w.height() / 2));
    }

    /// What a drag made with the toolkit did.
    struct ToolkitDrag {
        bool started = false; // the press and moves began the toolkit's own drag
        bool entered = false; // the destination at `to` accepted it
    };
    /// Presses at `from` in widget, moves right until the toolkit's drag
    /// begins and, inside its loop, enters, moves over and drops at `to`,
    /// then ends the loop and releases. `whileDragging`, when given, runs
    /// inside the loop once the drag has begun, before it enters; the keys
    /// in `modifiers` are held throughout.
    static ToolkitDrag dragWithToolkit(QWidget* widget, QPoint from, QPoint to,
                                       const std::function<void()>& whileDragging = {},
                                       Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        ToolkitDrag result;
        // The polls hold this frame by reference: once the call returns (a
        // drag that never began), the ones still queued do nothing.
        auto live = std::make_shared<bool>(true);
        std::function<void()> deliver;
        deliver = [&, live] {
            if (!*live)
                return;
            QDrag* drag = widget->findChild<QDrag*>();
            if (!drag) {
                QTimer::singleShot(0, deliver);
                return;
            }
            result.started = true;
            if (whileDragging)
                whileDragging();
            QMimeData* mime = drag->mimeData();
            const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
            QDragEnterEvent enter(to, actions, mime, Qt::LeftButton, modifiers);
            QCoreApplication::sendEvent(widget, &enter);
            QDragMoveEvent move(to, actions, mime, Qt::LeftButton, modifiers);
            QCoreApplication::sendEvent(widget, &move);
            result.entered = move.isAccepted();
            QDropEvent drop(QPointF(to), actions, mime, Qt::LeftButton, modifiers);
            QCoreApplication::sendEvent(widget, &drop);
            QDrag::cancel();
        };
        QTimer::singleShot(0, deliver);
        QTest::mousePress(widget, Qt::LeftButton, modifiers, from);
        for (int dx : {6, 14, 30}) {
            const QPoint at = from + QPoint(dx, 2);
            QMouseEvent moved(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                              Qt::LeftButton, modifiers);
            QCoreApplication::sendEvent(widget, &moved);
        }
        QTest::mouseRelease(widget, Qt::LeftButton, modifiers, from + QPoint(30, 2));
        *live = false;
        return result;
    }

    /// A drag another program runs (files from a file manager): its data
    /// enters, moves over, leaves and drops on the application's window
    /// widgets as the toolkit delivers those events, one window at a time.
    struct IncomingDrag {
        QMimeData mime;
        Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

        /// Whether the window took the enter.
        bool enter(QWidget* window, QPoint at)
        {
            QDragEnterEvent e(at, actions, &mime, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &e);
            return e.isAccepted();
        }
        /// Whether the window would take a drop there.
        bool move(QWidget* window, QPoint at)
        {
            QDragMoveEvent e(at, actions, &mime, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &e);
            return e.isAccepted() && e.dropAction() != Qt::IgnoreAction;
        }
        void leave(QWidget* window)
        {
            QDragLeaveEvent e;
            QCoreApplication::sendEvent(window, &e);
        }
        /// Whether the window took the drop.
        bool drop(QWidget* window, QPoint at)
        {
            QDropEvent e(QPointF(at), actions, &mime, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &e);
            return e.isAccepted();
        }
    };

    /// Handles the toolkit's pending events (five passes, for the events
    /// the first ones post), then runs loop until it has nothing to do.
    static void settleToolkit(rt::ManualLoop& loop)
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        loop.runUntilIdle();
    }
};

} // namespace uitest
