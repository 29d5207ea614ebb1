#pragma once

#include <Talvex/Viewer/Tools/QVTool.h>

#include <kernwell/KWColor.h>

#include <widgetry/WGCursor.h>

#include <memory>

class QVCanvasModule;
class QVEyeDropperTool;

/// What a pick of the eyedropper writes into (an inspector's colour row):
/// a pick is start, one or more colours, end.
class QV_EXPORT QVEyeDropperTarget {
public:
    virtual ~QVEyeDropperTarget() = default;
    virtual void startSettingPickedColor() = 0;
    virtual void setPickedColor(const KWColor& color) = 0;
    virtual void endSettingPickedColor() = 0;
    /// The tool goes away: the target forgets it.
    virtual void willDeleteEyeDropperTool(QVEyeDropperTool* tool) = 0;
};

/// The eyedropper: a one-shot canvas tool working for a target (the colour
/// row that made it current). A pick hands the colour to the target; going
/// back to the previous tool ends it.
class QV_EXPORT QVEyeDropperTool : public QVTool {
public:
    /// The tool's interface component identifier.
    static constexpr KWUUID kClassID{0x192A0CF8u, 0xBEEB4631u, 0xA37EF470u, 0x3C40CB58u};

    using QVTool::QVTool;
    ~QVEyeDropperTool() override;

    KWUUID getClassID() const override { return kClassID; }
    std::string getName() const override;
    std::string getTooltip() const override;
    bool isOneShotTool() override { return true; }
    std::string getDefaultCursor() override { return WGCursor::JXCursorWithName(JXCursorEyeDropper); }
    /// The selection keeps its controls on the canvas while a colour is picked.
    bool displayDefaultOnScreenControls() override { return true; }

    QVEyeDropperTarget* target() const { return _target; }
    /// A different target replaces the old one, which is told the tool
    /// goes (willDeleteEyeDropperTool).
    void setTarget(QVEyeDropperTarget* target);
    QVChannelBase* associatedChannel() const { return _pAssociatedChan; }
    bool isHUD() const { return _isHUD; }
    void setAssociatedChannel(QVChannelBase* channel, bool isHUD);

    /// Makes tool the canvas's current tool, working for target. The tool
    /// remembers the canvas's current and last tools, to give both back.
    static void becomeCurrentForCanvas(const std::shared_ptr<QVEyeDropperTool>& tool, QVCanvasModule* canvas,
                                       QVEyeDropperTarget* target);
    /// The remembered current tool becomes current again (which ends this
    /// one and clears its target) and the remembered last tool is the
    /// canvas's last tool again; the tool then forgets both.
    void revertToPreviousTool();
    QVCanvasModule* canvas() const { return _canvas; }
    /// The tools remembered when the eyedropper took over (null once given back).
    QVTool* previousTool() const { return _pPrevTool.get(); }
    QVTool* previousLastTool() const { return _pPrevLastTool.get(); }
    /// Clears the target, then ends as any tool.
    void endWithDocument(QVDocument* document) override;

    /// One pick of colour: the target's start, the colour, its end.
    void pickColor(const KWColor& color);

    /// The colour the canvas shows at a film point (the project's background
    /// under a transparent picture); false when the viewer has no picture.
    bool colorAtFilmPoint(double x, double y, KWColor& color);
    /// A pick with the pointer: the press starts it with the colour under
    /// the pointer, each drag step takes the colour then under it, the
    /// release ends it and the previous tool comes back. The film-point
    /// forms are what the mouse events call.
    void pressAtFilmPoint(double x, double y);
    void dragToFilmPoint(double x, double y);
    void releaseAtFilmPoint(double x, double y);
    /// One sample under the event's pointer for a pick under way.
    void sampleColor(const ui::Event& e);
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    bool isPicking() const { return _picking; }

private:
    QVEyeDropperTarget* _target = nullptr;
    QVChannelBase* _pAssociatedChan = nullptr;
    bool _isHUD = false;
    QVCanvasModule* _canvas = nullptr;
    std::shared_ptr<QVTool> _pPrevTool;
    std::shared_ptr<QVTool> _pPrevLastTool;
    bool _picking = false;
};
