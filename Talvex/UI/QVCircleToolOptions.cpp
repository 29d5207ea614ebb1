/*
 * Hands the panel's class to the canvas class registry's macro and looks the title up afresh at
 * each call.
 */
#include <Talvex/UI/QVCircleToolOptions.h>

#include <Talvex/UI/QVCanvasClassRegistry.h>

#include <Talvex/Application/QVLocalizedString.h>

QV_REGISTER_TOOL_OPTIONS_CLASS(QVCircleToolOptions);

QVCircleToolOptions::~QVCircleToolOptions() = default;

std::string QVCircleToolOptions::title() const { return QVLocalizedString(KWString("Circle Tool Options Title")).toUTF8(); }
