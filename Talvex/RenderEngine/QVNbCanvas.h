#pragma once

#include <Talvex/RenderEngine/Nodes/NbcCanvas.h>

#include <kernwell/KWRect.h>

/// The canvas node of the view painter: defined over the whole plane, with
/// the view gate as its canvas rectangle (`SetBound`) and the drawing area
/// as the rectangle of its second input (`SetRect`).
class QV_EXPORT QVNbCanvas : public NbcCanvas {
public:
    QVNbCanvas();
    ~QVNbCanvas() override;
    const char* GetClassName() const override { return "QVNbCanvas"; }
    /// The infinite rectangle.
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    /// Input 1: the stored rectangle; any other: the rectangle asked for.
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    /// Parameter 4 = (x, y, x + w, y + h).
    void SetBound(const KWRect<int>& bound);
    /// Stores (x, y, x + w, y + h) as the rectangle of input 1.
    void SetRect(const KWRect<int>& rect);
    NBRect GetRect() const { return _rect; }

private:
    NBRect _rect = NBRectNull();
};
