/*
 * Registers the B-spline tool's options class and looks up its title as localized text whenever it
 * is asked.
 */
#include <Talvex/UI/QVBSplineToolOptions.h>

#include <Talvex/UI/QVCanvasClassRegistry.h>

#include <Talvex/Application/QVLocalizedString.h>

QV_REGISTER_TOOL_OPTIONS_CLASS(QVBSplineToolOptions);

QVBSplineToolOptions::~QVBSplineToolOptions() = default;

std::string QVBSplineToolOptions::title() const { return QVLocalizedString(KWString("BSpline Tool Options Title")).toUTF8(); }
