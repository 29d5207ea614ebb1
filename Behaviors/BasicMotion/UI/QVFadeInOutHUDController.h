#pragma once

// The Fade In/Fade Out heads-up display: the opacity envelope of the
// selected fade behaviours as a bar with a rising ramp on the left and a
// falling ramp on the right, the two fade lengths in frames under it, and a
// drag of either ramp's inner edge to change that length (30 frames per 102
// points). The lengths are read and written at the scene's current time.

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/UI/QVHUDController.h>

#include <ui/Geometry.h>
#include <ui/View.h>

#include <cstdint>
#include <memory>
#include <vector>

class QVFadeInOutBehavior;
class QVScene;

class QVFadeInOutHUDController;

class BH_EXPORT QVFadeInOutHUDView : public ui::View {
public:
    static constexpr double kMaxRampWidth = 102;
    static constexpr double kRampHeight = 84;
    static constexpr double kTotalBarWidth = 248;
    /// A fade of this many frames fills a whole ramp.
    static constexpr double kFullRampFrames = 30;

    QVFadeInOutHUDView(const ui::Rect& frame, const std::vector<QVFadeInOutBehavior*>& behaviors,
                       QVFadeInOutHUDController* controller);
    ~QVFadeInOutHUDView() override;

    bool isFlipped() const override { return false; }
    bool isOpaque() const override { return false; }
    bool mouseDownCanMoveWindow() const { return false; }

    /// The bar's lower left corner, centred across the view, 66 points up.
    ui::Point rampOrigin() const;
    static void maxRampWidth(double& maxWidth, double& rampHeight, double& totalBarWidth);
    ui::Rect fadeInRect() const;
    ui::Rect fadeOutRect() const;

    /// Reads the behaviours' lengths at the scene's current time: their
    /// common pair, or (0, 0) when they differ or there are none.
    void updateFadeInOut();
    /// Writes both lengths into every shown behaviour at the current time.
    void setFadeInOut(int fadeInDur, int fadeOutDur);
    /// Records both lengths of every shown behaviour for undo.
    void saveUndo();

    int fadeInDur() const { return _fadeInDur; }
    int fadeOutDur() const { return _fadeOutDur; }
    bool isSettingFadeIn() const { return _isSettingFadeIn; }
    bool isSettingFadeOut() const { return _isSettingFadeOut; }

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;

private:
    void didEdit();

    std::vector<QVFadeInOutBehavior*> _pBehaviors;
    QVScene* _pScene = nullptr;
    bool _isSettingFadeIn = false;
    bool _isSettingFadeOut = false;
    double _mouseDownX = 0;
    double _mouseDownValue = 0;
    int _fadeInDur = 0;
    int _fadeOutDur = 0;
};

class BH_EXPORT QVFadeInOutHUDController : public QVHUDController {
public:
    /// Keeps the objects of the list that are fade behaviours, in order.
    explicit QVFadeInOutHUDController(const std::vector<QVObjectManipulator*>& objects);
    ~QVFadeInOutHUDController() override;
    const char* moduleClassName() const override { return "QVFadeInOutHUDController"; }

    const std::vector<QVFadeInOutBehavior*>& behaviors() const { return _pBehaviors; }
    /// The view once loaded (null before).
    QVFadeInOutHUDView* fadeView() const { return _fadeView; }
    void notify(std::uint32_t flags) override;

protected:
    std::shared_ptr<ui::View> loadView() override;

private:
    std::vector<QVFadeInOutBehavior*> _pBehaviors;
    QVFadeInOutHUDView* _fadeView = nullptr;
};
