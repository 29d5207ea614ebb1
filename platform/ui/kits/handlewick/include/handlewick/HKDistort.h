#pragma once

#include <handlewick/HKOnScreenControl.h>

#include <kernwell/KWVector2.h>

/// The four-corner control: a handle at each corner of the element's
/// outline and the outline between them, drawn in film space. Parts 1 the
/// bottom left, 2 the bottom right, 3 the top right, 4 the top left corner;
/// a drag moves that corner by the pointer's film offset from the press.
/// A subclass gives the corners (getCorners) and moves one (beginCornerMove,
/// moveCorner, endCornerMove).
class HK_EXPORT HKDistort : public HKOnScreenControl {
public:
    enum Part : std::int32_t { kBottomLeft = 1, kBottomRight = 2, kTopRight = 3, kTopLeft = 4 };

    HKDistort(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~HKDistort() override;

    /// The corners in film space, in part order; NO (the base) for none.
    virtual bool getCorners(KWVector2<double> corners[4]);
    virtual bool beginCornerMove(std::int32_t part);
    /// Corner part to the film point at (its press point + offset).
    virtual void moveCorner(std::int32_t part, const KWVector2<double>& to);
    virtual void endCornerMove(std::int32_t part);

    void draw() override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    bool postRedisplayOnActivePartChange() override { return true; }

    /// The event's pointer in film space; NO without a drawing space.
    bool filmPointOfEvent(const ui::Event& e, KWVector2<double>& out);
    std::int32_t movingCorner() const { return _moving; }

protected:
    std::int32_t _moving = 0;
    KWVector2<double> _pressPointer;
    KWVector2<double> _pressCorner;
};
