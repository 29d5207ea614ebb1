/*
 * Registers the panel class for the free-hand mask tool's options and supplies its title from the
 * localized strings.
 */
#include <Talvex/UI/QVFreehandMaskToolOptions.h>

#include <Talvex/UI/QVCanvasClassRegistry.h>

#include <Talvex/Application/QVLocalizedString.h>

QV_REGISTER_TOOL_OPTIONS_CLASS(QVFreehandMaskToolOptions);

QVFreehandMaskToolOptions::~QVFreehandMaskToolOptions() = default;

std::string QVFreehandMaskToolOptions::title() const { return QVLocalizedString(KWString("Mask Freehand Tool Options Title")).toUTF8(); }
