/*
 * Paints a fixed set of shapes, text and images straight through the painter it is given, ignoring
 * the rectangle passed in, so every call issues the same drawing. The pieces occupy separate
 * areas, except the caption, which sits inside its stroked frame. Painter settings carry over from
 * one piece to the next, so the order of the calls matters.
 */
#pragma once

// The picture the interface drawing tests compare between back-ends and
// against tests/data/ui/drawing.png (240 x 170 points).

#include <ui/Painter.h>
#include <ui/View.h>

namespace uitest {

using namespace ui;

// A picture of every kind of drawing: fills, a gradient of each kind,
// strokes with dashes, caps and joins, an arc, text clipped and truncated,
// and images (plain, scaled, template-tinted, flipped).
struct DrawingScene : View {
    using View::View;
    void draw(Painter& p, const Rect&) override
    {
        p.setFillColor(Color::bytes(200, 40, 40));
        p.fillRect(Rect(10, 10, 60, 40));

        // The axis runs from x = 80 to 80 + 140 = 220, so the gradient spans exactly the
        // rectangle's width.
        p.fillLinearGradient(Path::rect(Rect(80, 10, 140, 40)), Gradient::between(Color::white(0), Color::white(1)),
                             {80, 0}, {220, 0});

        p.fillRadialGradient(Path::oval(Rect(180, 60, 50, 50)),
                             Gradient::between(Color::bytes(255, 220, 0), Color::bytes(0, 90, 255)), {205, 85}, 25);

        p.setStrokeColor(Color::white(1));
        p.setLineWidth(1);
        p.setLineDash({4, 4});
        // Centred on y = 65.5, the one-point line covers 65 to 66 instead of straddling two rows.
        p.strokeLine({10, 65.5}, {110, 65.5});
        // Without this reset the arc and the frame below would be dashed too.
        p.setLineDash({});

        p.save();
        p.setStrokeColor(Color::bytes(60, 200, 90));
        p.setLineWidth(3);
        p.setLineJoin(LineJoin::round);
        p.setLineCap(LineCap::round);
        Path arc;
        // Angle pi on radius 25 starts at (145 - 25, 100), the current point, so no joining
        // segment appears.
        arc.moveTo({120, 100}).arc({145, 100}, 25, 3.14159265358979, 0, false);
        p.stroke(arc);
        p.restore();

        p.setStrokeColor(Color::bytes(90, 160, 255));
        p.strokeRect(Rect(10.5, 75.5, 100, 24));
        TextAttributes t;
        t.font.size = 13;
        t.color = Color::white(1);
        t.lineBreak = LineBreak::truncateTail;
        p.drawText("A long caption that does not fit", Rect(14, 80, 80, 18), t);
        TextAttributes clipped = t;
        clipped.lineBreak = LineBreak::clip;
        clipped.alignment = TextAlignment::right;
        p.drawText("Clipped at the box", Rect(14, 120, 60, 10), clipped);

        Image checker(4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                if ((x + y) % 2)
                    checker.setPixel(x, y, 255, 255, 255, 255);
                else
                    checker.setPixel(x, y, 0, 0, 0, 255);
        p.setAntialiased(false);
        p.drawImage(checker, Rect(120, 130, 32, 32));
        Image mask(8, 8);
        mask.fill(0, 0, 0, 255);
        mask.setTemplate(true);
        p.drawImage(mask, Rect(160, 130, 16, 16), Rect(), 0.5, false, Color::bytes(255, 0, 255));
        Image stripes(2, 2);
        stripes.setPixel(0, 0, 255, 0, 0, 255);
        stripes.setPixel(1, 0, 255, 0, 0, 255);
        stripes.setPixel(0, 1, 0, 0, 255, 255);
        stripes.setPixel(1, 1, 0, 0, 255, 255);
        // Rows differ but columns do not, so only a vertical flip shows.
        p.drawImage(stripes, Rect(190, 130, 20, 20), Rect(), 1, true);
        p.setAntialiased(true);
    }
};

} // namespace uitest
