/*
 * Checks when QVConvertSceneTo3DController asks whether to switch a scene to 3D, which texts it
 * shows and what it returns. The tests work through a ScriptedFrame, which takes the place of the
 * user: button presses are queued on it and the questions asked are read back from it. The
 * controller asks only for a scene whose document has a window, so tests that expect a question
 * attach windowDocument() and detach it before the local document ends. Two routes are covered:
 * getAnswer() on a controller, which asks directly, and the static checkFor3DScene(), which looks
 * at the scene's groups first and may answer without a question.
 */
#include <Talvex/CompositorObject/QVConvertSceneTo3DController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>

#include <runtime/Interaction.h>
#include <widgetry/WGColor.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace {

// Installs a scripted interaction for one test.
struct ScriptedFrame {
    // install() is given the address of this member, so it must stay alive while installed; the
    // destructor body runs before the member is destroyed.
    rt::ScriptedInteraction interaction;
    ScriptedFrame() { rt::Interaction::install(&interaction); }
    // Leaves nothing installed instead of restoring an earlier interaction, so two frames must not
    // be nested.
    ~ScriptedFrame() { rt::Interaction::install(nullptr); }
};

// Stands for the window document: only its presence is tested (a document
// window without a project of its own).
QVObjCDocument& windowDocument()
{
    // Built on first use and kept until the program ends, so it outlives each local document that
    // points to it.
    static QVObjCDocument window(nullptr);
    return window;
}

TEST(QVConvertSceneTo3DController, ASceneWithoutWindowIsNotAsked)
{
    ScriptedFrame frame;
    // If the controller did ask, it would return this 2 and not 0, so the answer would give it
    // away as well as the question list.
    frame.interaction.queueQuestionAnswer(2);
    QVScene scene(nullptr);
    QVConvertSceneTo3DController controller(&scene, 0);
    EXPECT_EQ(controller.getAnswer(), 0);
    QVDocument document(false);
    scene.setDocument(&document);
    EXPECT_EQ(controller.getAnswer(), 0) << "a document without window";
    EXPECT_TRUE(frame.interaction.questions().empty());
    // The document was declared after the scene and is destroyed first, so the scene has to let go
    // of it here.
    scene.setDocument(nullptr);
}

TEST(QVConvertSceneTo3DController, AnswersTheButtonPressed)
{
    ScriptedFrame frame;
    QVDocument document(false);
    document.setObjCDocument(&windowDocument());
    QVScene scene(&document);
    // Buttons 0, 1 and 2 answer with their own number; 7 is outside that range and falls back to
    // 0.
    const struct {
        int pressed;
        int answer;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {7, 0}};
    for (const auto& c : cases) {
        frame.interaction.queueQuestionAnswer(c.pressed);
        QVConvertSceneTo3DController controller(&scene, 1);
        EXPECT_EQ(controller.getAnswer(), c.answer) << "pressed " << c.pressed;
    }
    // Each of the four passes queues one press and asks once, so a skipped or repeated question
    // shows up in the total.
    EXPECT_EQ(frame.interaction.questions().size(), 4u);
    document.setObjCDocument(nullptr);
}

TEST(QVConvertSceneTo3DController, CameraAndLightTexts)
{
    ScriptedFrame frame;
    QVDocument document(false);
    document.setObjCDocument(&windowDocument());
    QVScene scene(&document);
    // Type 0 takes the camera texts; 5 shows that a number other than 0 and 1 is given the light
    // texts.
    const struct {
        int type;
        const char* question;
        const char* message;
    } cases[] = {
        {0, "Convert To 3D Panel For Camera Question", "Convert To 3D Panel For Camera Message"},
        {1, "Convert To 3D Panel For Light Question", "Convert To 3D Panel For Light Message"},
        {5, "Convert To 3D Panel For Light Question", "Convert To 3D Panel For Light Message"},
    };
    for (const auto& c : cases) {
        QVConvertSceneTo3DController controller(&scene, c.type);
        EXPECT_EQ(controller.getQuestion(), QVLocalizedString(c.question)) << "type " << c.type;
        // No press is queued and the result is dropped, because the call is made just to have the
        // question recorded.
        controller.getAnswer();
        ASSERT_FALSE(frame.interaction.questions().empty());
        EXPECT_EQ(frame.interaction.questions().back().message, QVLocalizedString(c.message).toUTF8());
    }
    document.setObjCDocument(nullptr);
}

TEST(QVConvertSceneTo3DController, TheQuestionSitsOnTheKitsWindowBackground)
{
    ScriptedFrame frame;
    QVDocument document(false);
    document.setObjCDocument(&windowDocument());
    QVScene scene(&document);
    QVConvertSceneTo3DController controller(&scene, 0);
    controller.getAnswer();
    ASSERT_EQ(frame.interaction.questions().size(), 1u);
    const auto& background = frame.interaction.questions().back().backgroundColor;
    ASSERT_TRUE(background.has_value());
    const ui::Color kit = WGColor::windowBackgroundColor();
    // The components are compared exactly and in the order red, green, blue, alpha.
    EXPECT_EQ(*background, (std::array<double, 4>{kit.red, kit.green, kit.blue, kit.alpha}));
    document.setObjCDocument(nullptr);
}

// Returns a raw pointer that the caller must place in a scene; without a layer the group stays
// empty, which the check treats differently from a 2D group with content.
QVGroup* groupOf(int dimension, bool holdsALayer)
{
    auto* group = new QVGroup(nullptr, KWString("Group"), 0);
    group->setDimensionType(dimension, false);
    if (holdsALayer)
        group->addDescendantAfter(new QVElement(nullptr, KWString("Layer"), 0), nullptr);
    return group;
}

TEST(QVConvertSceneTo3DController, WhatTheSceneAlreadyTellsIsAnsweredWithoutAsking)
{
    // Each scene is checked for a camera and for a light, with a window and
    // an answer of "switch to 3D" queued: only the scene whose groups hold
    // layers and include a 2D one is asked.
    struct Case {
        const char* what;
        std::vector<std::pair<int, bool>> groups; // dimension, holds a layer
        bool project360;
        int answer;
        bool asked;
    };
    const Case cases[] = {
        {"a 3D group among 2D ones keeps 2D", {{QVGroup::kDimension2D, true}, {QVGroup::kDimension3D, true}}, false, 1,
         false},
        {"a 360 project keeps 2D", {{QVGroup::kDimension2D, true}}, true, 1, false},
        {"only empty groups switch to 3D", {{QVGroup::kDimension2D, false}, {QVGroup::kDimension2D, false}}, false, 2,
         false},
        {"no groups at all switch to 3D", {}, false, 2, false},
        {"no 2D group cancels", {{QVGroup::kDimension360, true}}, false, 0, false},
        {"2D groups with layers ask", {{QVGroup::kDimension2D, true}, {QVGroup::kDimension2D, false}}, false, 2,
         true},
    };
    for (const Case& c : cases) {
        for (const int type : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + (type == 0 ? " (camera)" : " (light)"));
            ScriptedFrame frame;
            // The row with only empty groups also expects 2, so its answer looks like this queued
            // press; the number of questions tells the two apart.
            frame.interaction.queueQuestionAnswer(2);
            QVDocument document(false);
            // With a window attached, a question that is not asked can only be put down to the
            // groups or the project mode.
            document.setObjCDocument(&windowDocument());
            QVScene scene(&document);
            scene.getSettings().set360ProjectMode(c.project360 ? QV360ProjectMode(1) : QV360ProjectMode(0));
            for (const auto& [dimension, holdsALayer] : c.groups)
                scene.addRootNodeBefore(groupOf(dimension, holdsALayer), nullptr);
            EXPECT_EQ(QVConvertSceneTo3DController::checkFor3DScene(&scene, type), c.answer);
            EXPECT_EQ(frame.interaction.questions().size(), c.asked ? 1u : 0u);
            document.setObjCDocument(nullptr);
        }
    }
    // A null scene is answered with 0 too, and no scripted interaction is installed at this point.
    EXPECT_EQ(QVConvertSceneTo3DController::checkFor3DScene(nullptr, 0), 0);
}

} // namespace
