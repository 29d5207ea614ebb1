#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/Color.h>

class KWColor;

/// Registers the builders of the tool option panels' seven interface files
/// ("QVShapeToolOptions", "QVRectToolOptions", "QVCircleToolOptions",
/// "QVLineToolOptions", "QVMaskToolOptions", "QVMaskRectToolOptions",
/// "QVMaskCircleToolOptions"), once.
QV_EXPORT void QVRegisterToolOptionsNibs();

/// A preference colour as a colour well shows it, and back (sRGB).
ui::Color QVToolOptionsColor(const KWColor& colour);
KWColor QVToolOptionsKWColor(const ui::Color& colour);
