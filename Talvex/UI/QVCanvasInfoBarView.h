#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVCanvasModule.h>

#include <ui/Color.h>
#include <ui/View.h>

#include <memory>
#include <string>
#include <vector>

class RSDrawableTexture;

/// The canvas module's info bar: one line of status along the foot of the
/// canvas. It draws the parts the module has placed (the colour under the
/// pointer with its swatch, the pointer's position, the frame rate, or an
/// onscreen control's status text in its own colours) at their x positions,
/// and is hidden while the module shows no part. The canvas's picture is a
/// GL surface that window views cannot lie over, so the active viewer draws
/// the strip along its own foot in its GL pass (drawInGL).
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

    explicit QVCanvasInfoBarView(const QVCanvasModule* module);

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

    QVCanvasInfoBarView(const QVCanvasInfoBarView&) = delete;
    QVCanvasInfoBarView& operator=(const QVCanvasInfoBarView&) = delete;
    ~QVCanvasInfoBarView() override;

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    /// The strip in r: its ground and the parts at their x positions.
    static void paintStrip(ui::Painter& painter, const ui::Rect& r, const QVCanvasModule& module);
    /// The strip, width points wide at scale pixels a point, drawn in the
    /// current GL space (view pixels, y up) with its bottom-left corner at
    /// the origin. Nothing while hidden.
    void drawInGL(double width, double scale);

private:
    const QVCanvasModule* _module = nullptr;
    std::unique_ptr<RSDrawableTexture> _texture;
};
