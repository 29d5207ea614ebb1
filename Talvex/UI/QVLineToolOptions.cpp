/*
 * Registers the line tool's options panel with the canvas class registry and supplies its
 * localised title.
 */
#include <Talvex/UI/QVLineToolOptions.h>

#include <Talvex/UI/QVCanvasClassRegistry.h>

#include <Talvex/Application/QVLocalizedString.h>

QV_REGISTER_TOOL_OPTIONS_CLASS(QVLineToolOptions);

QVLineToolOptions::~QVLineToolOptions() = default;

std::string QVLineToolOptions::title() const { return QVLocalizedString(KWString("Line Tool Options Title")).toUTF8(); }
