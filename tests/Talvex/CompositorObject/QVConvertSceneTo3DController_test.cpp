#include <Talvex/CompositorObject/QVConvertSceneTo3DController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

#include <runtime/Interaction.h>

#include <gtest/gtest.h>

namespace {

// Installs a scripted interaction for one test.
struct ScriptedFrame {
    rt::ScriptedInteraction interaction;
    ScriptedFrame() { rt::Interaction::install(&interaction); }
    ~ScriptedFrame() { rt::Interaction::install(nullptr); }
};

// Stands for the window document: only its presence is tested.
int gWindowDocument;

TEST(QVConvertSceneTo3DController, ASceneWithoutWindowIsNotAsked)
{
    ScriptedFrame frame;
    frame.interaction.queueQuestionAnswer(2);
    QVScene scene(nullptr);
    QVConvertSceneTo3DController controller(&scene, 0);
    EXPECT_EQ(controller.getAnswer(), 0);
    QVDocument document(false);
    scene.setDocument(&document);
    EXPECT_EQ(controller.getAnswer(), 0) << "a document without window";
    EXPECT_TRUE(frame.interaction.questions().empty());
    scene.setDocument(nullptr);
}

TEST(QVConvertSceneTo3DController, AnswersTheButtonPressed)
{
    ScriptedFrame frame;
    QVDocument document(false);
    document.setObjCDocument(reinterpret_cast<QVObjCDocument*>(&gWindowDocument));
    QVScene scene(&document);
    const struct {
        int pressed;
        int answer;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {7, 0}};
    for (const auto& c : cases) {
        frame.interaction.queueQuestionAnswer(c.pressed);
        QVConvertSceneTo3DController controller(&scene, 1);
        EXPECT_EQ(controller.getAnswer(), c.answer) << "pressed " << c.pressed;
    }
    EXPECT_EQ(frame.interaction.questions().size(), 4u);
    document.setObjCDocument(nullptr);
}

TEST(QVConvertSceneTo3DController, CameraAndLightTexts)
{
    ScriptedFrame frame;
    QVDocument document(false);
    document.setObjCDocument(reinterpret_cast<QVObjCDocument*>(&gWindowDocument));
    QVScene scene(&document);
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
        controller.getAnswer();
        ASSERT_FALSE(frame.interaction.questions().empty());
        EXPECT_EQ(frame.interaction.questions().back().message, QVLocalizedString(c.message).toUTF8());
    }
    document.setObjCDocument(nullptr);
}

} // namespace
