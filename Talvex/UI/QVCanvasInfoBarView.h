#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVCanvasModule.h>

#include <ui/Color.h>
#include <ui/View.h>

#include <string>
#include <vector>

/// The canvas module's info bar: one line of status along the foot of the
/// canvas. It draws the parts the module has placed (the colour under the
/// pointer with its swatch, the pointer's position, the frame rate, or an
/// onscreen control's status text in its own colours) at their x positions,
/// and is hidden while the module shows no part.
class QV_EXPORT QVCanvasInfoBarView : public ui::View {
public:
    static constexpr double kHeight = 18.0;
    static constexpr double kTextSize = 10.0;
    static constexpr double kSwatchSize = 12.0;

    /// A stretch of text in one colour; consecutive stretches are drawn one
    /// after the other.
    struct Stretch {
        std::string text;
        ui::Color color;
        bool operator==(const Stretch&) const = default;
    };

    explicit QVCanvasInfoBarView(const QVCanvasModule* module) : _module(module) {}

    /// What a part shows, left to right: labels in the strip's colour, the
    /// values in it too (or in the warning colour when the colour lies out
    /// of the view's gamut); the status text in its runs' colours.
    static std::vector<Stretch> stretchesOf(QVCanvasModule::InfoBarPart part,
                                            const QVCanvasModule::InfoBarContent& content);
    /// Whether the part ends in the colour swatch.
    static bool hasSwatch(QVCanvasModule::InfoBarPart part);
    static ui::Color textColor();
    static ui::Color warningColor();
    static ui::Color backgroundColor();

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    const QVCanvasModule* _module = nullptr;
};
