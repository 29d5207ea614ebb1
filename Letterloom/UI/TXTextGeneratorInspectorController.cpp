/*
 * Chooses and creates the inspector for a text generator, and holds the pane number that
 * inspectors share. initWithSceneNodes tests the first node's type, constructs the matching
 * subclass with a root context and returns it only if init succeeds. The pane number lives in one
 * file-level variable: rememberPane writes it and rememberedPane reads it back with a range check.
 */
#include <Letterloom/UI/TXTextGeneratorInspectorController.h>

#include <Letterloom/UI/QVAutoTextInspectorController.h>
#include <Letterloom/UI/TXNumberGeneratorController.h>
#include <Letterloom/UI/TXTextFromFileGeneratorController.h>
#include <Letterloom/UI/TXTimeDateGeneratorController.h>
#include <Letterloom/UI/TXTimecodeGeneratorController.h>

#include <Letterloom/TXNumberGenerator.h>
#include <Letterloom/TXTextFromFileGenerator.h>
#include <Letterloom/TXTimeDateGenerator.h>
#include <Letterloom/TXTimecodeGenerator.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <paneline/YNBuildContext.h>

namespace {

int gTXLastGeneratorPane = QVTextInspectorController::kGeneratorPane;

} // namespace

int TXTextGeneratorInspectorController::lastGeneratorPane() { return gTXLastGeneratorPane; }
void TXTextGeneratorInspectorController::setLastGeneratorPane(int pane) { gTXLastGeneratorPane = pane; }

int TXTextGeneratorInspectorController::rememberedPane() const
{
    // Checked on reading, because the setters store what they are given. A value below kFormatPane
    // is replaced as well as one above kGeneratorPane, so kGeneratorPane + 1 opens kFormatPane.
    return gTXLastGeneratorPane < kFormatPane || gTXLastGeneratorPane > kGeneratorPane ? kFormatPane
                                                                                       : gTXLastGeneratorPane;
}

void TXTextGeneratorInspectorController::rememberPane(int pane) { gTXLastGeneratorPane = pane; }

std::unique_ptr<QVAutoTextInspectorController>
TXTextGeneratorInspectorController::newGeneratorControllerWithSceneNode(QVSceneNode*)
{
    return nullptr;
}

std::unique_ptr<TXTextGeneratorInspectorController>
TXTextGeneratorInspectorController::initWithSceneNodes(const std::vector<QVSceneNode*>& nodes,
                                                       QVViewCtlrDelegate* delegate)
{
    if (nodes.empty())
        return nullptr;
    auto context = std::make_shared<YNBuildContext>(false, KWString(QVTalvexBundleID()));
    context->setIsRoot(true);
    // Later nodes do not affect the choice; they go to init with the rest.
    QVSceneNode* first = nodes.front();
    std::unique_ptr<TXTextGeneratorInspectorController> controller;
    // TXTextFromFileGeneratorController names this class a friend for construction, a right that
    // std::make_unique would not share, hence the plain new.
    if (dynamic_cast<TXTextFromFileGenerator*>(first))
        controller.reset(new TXTextFromFileGeneratorController(std::move(context)));
    else if (dynamic_cast<TXNumberGenerator*>(first))
        controller.reset(new TXNumberGeneratorController(std::move(context)));
    else if (dynamic_cast<TXTimecodeGenerator*>(first))
        controller.reset(new TXTimecodeGeneratorController(std::move(context)));
    else if (dynamic_cast<TXTimeDateGenerator*>(first))
        controller.reset(new TXTimeDateGeneratorController(std::move(context)));
    else
        return nullptr;
    // On failure the unique_ptr destroys the new controller.
    if (!controller->init(nodes, delegate))
        return nullptr;
    return controller;
}
