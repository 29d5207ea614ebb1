// A shape behaviour dropped on a rectangle shape of samples/hello, in the real
// Qt window under an X server of the test's own: the add-shape-behaviour
// question comes up as a window of its own over the project window, with
// its message and its two buttons, and the button pressed (a QTest click)
// or closing the window decides: Add makes the rectangle a Bézier shape and
// adds the behaviour, Cancel and closing leave both as they were.

#include "HelloWindowFixture.h"

#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVShapeBehavior.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Contourkit/QVShape.h>
#include <Talvex/UI/QVAddShapeBehaviorSheetController.h>
#include <cmtime/CMTime.h>
#include <ui-offscreen/Offscreen.h>
#include <ui-qt/QtBackend.h>
#include <ui/Application.h>
#include <ui/View.h>
#include <ui/Window.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGTextField.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cstdlib>
#include <string>

namespace addshapebehaviorsheetwindow_test {

class AddShapeBehaviorSheetWindowTest : public uitest::HelloWindowFixture {
protected:
    void afterShown() override { QVAddShapeBehaviorSheetController::install(); }
    void beforeClosing() override { QVShapeBehavior::setGeometricShapeDropQuestion(nullptr); }

    static KWUUID classOf(const char* factory)
    {
        for (const QVFactoryRow& row : QVBuiltInFactoryRows())
            if (std::string(row.factoryName) == factory)
                return row.classID;
        return KWUUID();
    }

    /// The question's window on the screen, or null.
    static ui::Window* questionWindow()
    {
        ui::Application* app = ui::Application::shared();
        const std::string title = QVLocalizedUTF8("Add Shape Behavior Sheet Title");
        if (app)
            for (ui::Window* w : app->windows())
                if (w->title() == title && w->isVisible())
                    return w;
        return nullptr;
    }
    static WGButton* buttonTitled(ui::Window& w, const char* key)
    {
        const std::string title = QVLocalizedUTF8(key);
        for (const auto& v : w.contentView()->subviews())
            if (auto* b = dynamic_cast<WGButton*>(v.get()); b && b->title() == title)
                return b;
        return nullptr;
    }

    /// What the question showed when it came up.
    struct Seen {
        bool shown = false;
        bool overProject = false;
        std::string message;
        bool add = false, cancel = false;
        bool messageFits = false, titlesFit = false;
    };
    /// Whether a title shows whole in a button of `width` points.
    static bool titleFits(const std::string& title, double width)
    {
        WGTextField measure;
        measure.setStringValue(title);
        return measure.fittingSize(1e6).width <= width;
    }
    /// Drops a new shape behaviour on `shape` while, once the question shows,
    /// `answer` is given: "add" or "cancel" (a QTest click on that button) or
    /// "close" (the window closed). Answers whether the drop was taken.
    bool dropAnswering(QVRotoshape& shape, const std::string& answer, Seen& seen, const char* picture = nullptr)
    {
        QVBehavior* behavior = app.createBehavior(classOf("QVShapeBehavior_Factory"), KWString("Wave"), 0);
        EXPECT_NE(dynamic_cast<QVShapeBehavior*>(behavior), nullptr);
        if (!behavior)
            return false;
        loop.post([&] {
            ui::Window* q = questionWindow();
            ASSERT_NE(q, nullptr) << "no question on the screen";
            ASSERT_TRUE(ui::qt::waitUntilDrawn(*q));
            seen.shown = true;
            QWidget* shown = ui::qt::widgetOf(*q);
            ASSERT_NE(shown, nullptr);
            seen.overProject = shown->isVisible() && shown->isWindow() && shown != widget;
            for (const auto& v : q->contentView()->subviews())
                if (auto* text = dynamic_cast<WGTextField*>(v.get())) {
                    seen.message = text->stringValue();
                    // The whole message shows, on as many lines as it needs.
                    seen.messageFits = text->wraps() && text->fittingSize(text->bounds().width()).height <=
                                                            text->bounds().height();
                }
            WGButton* add = buttonTitled(*q, "Add Shape Behavior Sheet Add");
            WGButton* cancel = buttonTitled(*q, "Add Shape Behavior Sheet Cancel");
            seen.add = add != nullptr;
            seen.cancel = cancel != nullptr;
            seen.titlesFit = add && cancel && titleFits(add->title(), add->bounds().width()) &&
                             titleFits(cancel->title(), cancel->bounds().width()) &&
                             cancel->frame().maxX() <= add->frame().minX();
            if (picture)
                if (const char* folder = std::getenv("PLEXA_UI_SCREENSHOTS"))
                    ui::offscreen::writePNG(ui::qt::grabWindow(*q), std::string(folder) + "/" + picture);
            if (answer == "close") {
                shown->close();
                return;
            }
            WGButton* pressed = answer == "add" ? add : cancel;
            ASSERT_NE(pressed, nullptr);
            QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier, centreOf(*pressed, pressed->bounds()));
        });
        const bool taken = shape.performDragOperation(behavior, nullptr, 0, 1, 1, 0, kCMTimeZero);
        if (!taken)
            delete behavior;
        settle();
        return taken;
    }
};

TEST_F(AddShapeBehaviorSheetWindowTest, TheQuestionOverTheWindowDecidesWhetherTheRectangleBecomesBezier)
{
    auto* shape = dynamic_cast<QVRotoshape*>(app.createSceneNode(classOf("QVRotoshape_Factory"), KWString("Box"), 0));
    ASSERT_NE(shape, nullptr);
    scene->addRootNode(shape);
    for (const auto& [x, y] : {std::pair{-80.0, -60.0}, {80.0, -60.0}, {80.0, 60.0}, {-80.0, 60.0}})
        shape->addVertex(shape->getNumberOfVertices(), x, y);
    shape->getClosedChannel().setValue(kCMTimeZero, 1);
    shape->getInterpolationModeChannel().setValue(kCMTimeZero, QVShape::kRectangle);
    settle();
    auto kind = [&] { return shape->getInterpolationModeChannel().getValueAsInt(kCMTimeZero); };

    struct Case {
        const char* answer;
        bool taken;
        int kindAfter;
    };
    const Case cases[] = {
        {"cancel", false, QVShape::kRectangle},
        {"close", false, QVShape::kRectangle},
        {"add", true, QVShape::kLinear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const std::size_t before = shape->getBehaviors().size();
        Seen seen;
        const bool taken =
            dropAnswering(*shape, c.answer, seen, std::string(c.answer) == "cancel" ? "add-shape-behavior-question.png" : nullptr);
        ASSERT_TRUE(seen.shown);
        EXPECT_TRUE(seen.overProject) << "a window of its own over the project window";
        EXPECT_EQ(seen.message, QVLocalizedUTF8("Add Shape Behavior Sheet Message"));
        EXPECT_TRUE(seen.add && seen.cancel);
        EXPECT_TRUE(seen.messageFits) << "the message is cut";
        EXPECT_TRUE(seen.titlesFit) << "a button's title is cut";
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(shape->getBehaviors().size(), before + (c.taken ? 1u : 0u));
        EXPECT_EQ(kind(), c.kindAfter);
        EXPECT_EQ(questionWindow(), nullptr) << "the question went";
    }
}

} // namespace addshapebehaviorsheetwindow_test
