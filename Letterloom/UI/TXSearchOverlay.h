#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <handlewick/HKOnScreenControl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QVSceneNode;
class TXTextLayout;
class TXTextTool;
struct RBTextSearchResult;
namespace rt {
class RunLoopTimer;
}

/// What the search highlight asks the find-and-replace service of: whether
/// it is in use and its results. Whoever owns the search registers one
/// (the application's find-and-replace; a host's when one exists).
class TXUI_EXPORT TXSearchDelegate {
public:
    virtual ~TXSearchDelegate();
    virtual bool active() = 0;
    virtual std::vector<RBTextSearchResult> results() = 0;

    /// The registered delegate, or none (nothing is highlighted).
    static TXSearchDelegate* current();
    static void setCurrent(TXSearchDelegate* delegate);
};

/// The results of the text search on the edited layer: a translucent
/// yellow box on every matched glyph, and on the current match (the
/// layer's selection) a rounded highlight that swells open and fades over
/// 41 frames of 0.02 s each time the search selects a result (one
/// animation for all search overlays).
class TXUI_EXPORT TXSearchOverlay : public HKOnScreenControl {
public:
    TXSearchOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~TXSearchOverlay() override;

    /// The notification after the search selected a result.
    static constexpr const char* kSelectionChangedNotification = "kTextSearchSelectionChanged";

    void setText(TXTextLayout* layer) { _text = layer; }
    void setTextTool(TXTextTool* tool) { _textTool = tool; }
    TXTextLayout* getTextLayout();
    void setNewObjectDelegateForSceneNode(QVSceneNode* node);
    int getDrawingOrder() override { return 200; }
    void draw() override;

    /// Restarts the animation at frame 0 with full opacity (one timer).
    static void selectionDidChange();
    /// One tick: the next frame, or past frame 40 the end (opacity 0).
    static void animate();
    static void stopAnimating();
    static int animationFrame();
    static float highlightAlpha();
    static bool animating();
    /// The swell margin of frame n (12 · sin(n · 12.56 / 40) up to frame 8,
    /// then 8.4) and the opacity after frame n's fade (1 − (t − 0.7) / 0.3
    /// from t = n / 40 ≥ 0.7, else alpha as it was).
    static double marginForFrame(int n);
    static float alphaForFrame(int n, float alpha);

    /// The glyph-space quads of the current match's glyph with box
    /// (x, y, w, h) and margin e: side strips, caps with quarter-circle
    /// fans (five triangles as quads), then the box.
    struct Point2 {
        double x, y;
    };
    using Quad2 = std::array<Point2, 4>;
    static void highlightQuads(double x, double y, double w, double h, double e, bool vertical, bool startCap,
                               bool endCap, std::vector<Quad2>& out);

private:
    TXTextLayout* _text = nullptr;
    TXTextTool* _textTool = nullptr;
    std::uint64_t _observer = 0;
};
