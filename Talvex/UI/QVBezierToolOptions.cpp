/*
 * Registers the panel under its own class name as the framework loads and gives it a localised
 * title.
 */
#include <Talvex/UI/QVBezierToolOptions.h>

#include <Talvex/UI/QVCanvasClassRegistry.h>

#include <Talvex/Application/QVLocalizedString.h>

QV_REGISTER_TOOL_OPTIONS_CLASS(QVBezierToolOptions);

QVBezierToolOptions::~QVBezierToolOptions() = default;

std::string QVBezierToolOptions::title() const { return QVLocalizedString(KWString("Bezier Tool Options Title")).toUTF8(); }
