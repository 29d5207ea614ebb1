/*
 * Overrides the custom-text hook with an empty body, adding no rows.
 */
#include <Letterloom/UI/TXTextFromFileGeneratorFormatController.h>

void TXTextFromFileGeneratorFormatController::appendCustomTextUI(QVSceneNode*, YNBuildContext*) {}
