/*
 * Registers the B-spline mask tool's options class and answers its title, looked up as localized
 * text on each call.
 */
#include <Talvex/UI/QVBSplineMaskToolOptions.h>

#include <Talvex/UI/QVCanvasClassRegistry.h>

#include <Talvex/Application/QVLocalizedString.h>

QV_REGISTER_TOOL_OPTIONS_CLASS(QVBSplineMaskToolOptions);

QVBSplineMaskToolOptions::~QVBSplineMaskToolOptions() = default;

std::string QVBSplineMaskToolOptions::title() const { return QVLocalizedString(KWString("Mask BSpline Tool Options Title")).toUTF8(); }
