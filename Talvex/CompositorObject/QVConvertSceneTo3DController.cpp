/*
 * Decides whether a scene's 2D groups should become 3D when a camera or a light is added.
 * checkFor3DScene settles the plain cases from the scene's state and only otherwise builds a
 * controller on the stack, whose constructor loads the localized texts and whose getAnswer shows
 * the modal question. The chosen button runs one of three small actions that store the result in
 * _answer.
 */
#include <Talvex/CompositorObject/QVConvertSceneTo3DController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

#include <runtime/Interaction.h>
#include <widgetry/WGColor.h>

#include <array>

QVConvertSceneTo3DController::QVConvertSceneTo3DController(QVScene* scene, int type) : _type(type), _pScene(scene)
{
    awakeFromNib();
}

QVConvertSceneTo3DController::~QVConvertSceneTo3DController() = default;

void QVConvertSceneTo3DController::awakeFromNib()
{
    if (_type == 0) {
        _question = QVLocalizedString("Convert To 3D Panel For Camera Question");
        _message = QVLocalizedString("Convert To 3D Panel For Camera Message");
    } else {
        _question = QVLocalizedString("Convert To 3D Panel For Light Question");
        _message = QVLocalizedString("Convert To 3D Panel For Light Message");
    }
}

int QVConvertSceneTo3DController::checkFor3DScene(QVScene* scene, int type)
{
    if (!scene)
        return kCancel;
    if (scene->has3DGroups() || scene->getSettings().is360Project())
        return kKeep2D;
    // Tested before has2DGroups, so that a scene whose groups are all empty switches without a
    // question.
    if (scene->hasOnlyEmptyGroups())
        return kSwitchTo3D;
    if (!scene->has2DGroups())
        return kCancel;
    QVConvertSceneTo3DController question(scene, type);
    return question.getAnswer();
}

int QVConvertSceneTo3DController::getAnswer()
{
    // Reset first, so a scene without a document window yields cancel even if an earlier run
    // stored another answer.
    _answer = kCancel;
    QVDocument* document = _pScene ? _pScene->getDocument() : nullptr;
    if (document == nullptr || document->getObjCDocument() == nullptr)
        return _answer;
    rt::Question question;
    const ui::Color background = WGColor::windowBackgroundColor();
    question.backgroundColor = std::array<double, 4>{background.red, background.green, background.blue, background.alpha};
    question.question = _question.toUTF8();
    question.message = _message.toUTF8();
    // The order fixes the meaning: the second button ends in keep2D and the third in switchTo3D.
    question.buttons = {QVLocalizedString("Convert To 3D Panel Cancel").toUTF8(),
                        QVLocalizedString("Convert To 3D Panel Keep 2D").toUTF8(),
                        QVLocalizedString("Convert To 3D Panel Switch To 3D").toUTF8()};
    switch (rt::Interaction::current().runModalQuestion(question)) {
    case rt::kQuestionSecondChoice:
        keep2D();
        break;
    case rt::kQuestionThirdChoice:
        switchTo3D();
        break;
    // The first button and any other outcome of the run count as cancel.
    default:
        cancel();
        break;
    }
    return _answer;
}

void QVConvertSceneTo3DController::cancel() { _answer = kCancel; }

void QVConvertSceneTo3DController::keep2D() { _answer = kKeep2D; }

void QVConvertSceneTo3DController::switchTo3D() { _answer = kSwitchTo3D; }
