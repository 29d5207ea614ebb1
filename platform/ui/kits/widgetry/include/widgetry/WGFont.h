#pragma once

#include <widgetry/WidgetryExport.h>

#include <ui/TextStyle.h>

/// The widget kit's fonts: the system font in its sizes and weights.
class WG_EXPORT WGFont {
public:
    /// The family the interface draws its text in.
    static const char* systemFontFamily() { return "DejaVu Sans"; }
    /// The regular and the small size of the system font.
    static constexpr double systemFontSize() { return 13; }
    static constexpr double smallSystemFontSize() { return 11; }

    static ui::Font systemFontOfSize(double size);
    static ui::Font boldSystemFontOfSize(double size);
    static ui::Font italicSystemFontOfSize(double size);
};
