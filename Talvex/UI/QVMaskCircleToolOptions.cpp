/*
 * Registers the circle mask panel as a tool options class and looks up its title in the localized
 * strings.
 */
#include <Talvex/UI/QVMaskCircleToolOptions.h>

#include <Talvex/UI/QVCanvasClassRegistry.h>

#include <Talvex/Application/QVLocalizedString.h>

QV_REGISTER_TOOL_OPTIONS_CLASS(QVMaskCircleToolOptions);

QVMaskCircleToolOptions::~QVMaskCircleToolOptions() = default;

std::string QVMaskCircleToolOptions::title() const { return QVLocalizedString(KWString("Mask Circle Tool Options Title")).toUTF8(); }
