#pragma once

// The strip that shows and edits a gradient channel: the colours along a
// track with colour tags under it and opacity tags over it.

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelGradient.h>
#include <ui/Geometry.h>
#include <ui/View.h>

#include <vector>

class QVChannelBase;
class QVViewController;

/// Render modes: 1 colour and opacity (both rows of tags), 2 colour only
/// (the strip opaque, colour tags), 3 opacity only (the opacity as grey,
/// opacity tags). A press on a tag drags it; a press beside the tags adds
/// one there (its value read from the gradient at that place) and drags
/// it; a tag dragged more than kTearOffPoints off its row goes away on
/// release. Each press to release is one capture of the controller. Without
/// a channel (a mixed selection) the strip draws its frame and ignores the
/// mouse.
class QV_EXPORT QVGradientView : public ui::View {
public:
    static constexpr double kInset = 8.0;
    static constexpr double kTagRow = 10.0;
    static constexpr double kPickPoints = 5.0;
    static constexpr double kTearOffPoints = 20.0;

    explicit QVGradientView(const ui::Rect& frame);
    ~QVGradientView() override;

    void setGradientChannel(QVChannelBase* channel);
    QVChannelGradient* gradientChannel() const { return _channel; }
    /// The controller whose edit order and captures the strip's edits use.
    void setViewController(QVViewController* controller) { _controller = controller; }
    QVViewController* viewController() const { return _controller; }
    void setRenderMode(int mode);
    int renderMode() const { return _mode; }
    /// Draws again from the channel.
    void update();

    bool showsColor() const { return _mode != 3; }
    bool showsOpacity() const { return _mode != 2; }
    /// The rectangle the colours are drawn in, and the rows of tags.
    ui::Rect stripRect() const;
    ui::Rect colorTagRow() const;
    ui::Rect opacityTagRow() const;
    double xForPosition(double position) const;
    /// The position under x, clamped to 0 … 1.
    double positionForX(double x) const;

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    /// What the mouse events do, in the strip's coordinates.
    void pressAt(ui::Point p);
    void dragTo(ui::Point p);
    void release();
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;

    /// The tag being dragged: colour (true) or opacity row and its index;
    /// −1 when none.
    int draggedTag() const { return _tag; }
    bool draggingColor() const { return _color; }
    bool isTagTornOff() const { return _torn; }

private:
    /// The stops of the press with the dragged tag at its new place (or
    /// gone), written to every channel of the controller (the strip's own
    /// without one) in the controller's edit order.
    void writeStops();

    QVChannelGradient* _channel = nullptr;
    QVViewController* _controller = nullptr;
    int _mode = 1;
    int _tag = -1;
    bool _color = true;
    bool _torn = false;
    double _position = 0.0;
    std::vector<QVChannelGradient::ColorStop> _pressColors;
    std::vector<QVChannelGradient::OpacityStop> _pressOpacities;
};
