/*
 * Registers the panel under its own class name, before any lookup by name, and gives it a
 * localised title.
 */
#include <Talvex/UI/QVBezierMaskToolOptions.h>

#include <Talvex/UI/QVCanvasClassRegistry.h>

#include <Talvex/Application/QVLocalizedString.h>

QV_REGISTER_TOOL_OPTIONS_CLASS(QVBezierMaskToolOptions);

QVBezierMaskToolOptions::~QVBezierMaskToolOptions() = default;

std::string QVBezierMaskToolOptions::title() const { return QVLocalizedString(KWString("Mask Bezier Tool Options Title")).toUTF8(); }
