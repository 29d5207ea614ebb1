#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <handlewick/HKOnScreenControl.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector3.h>

#include <cstdint>
#include <functional>
#include <memory>

class QVSceneNode;
class TXTextLayout;
namespace rt {
class RunLoopTimer;
}

/// The base of the overlays drawn around a paragraph text layer while it is
/// edited (the rulers, the scroll bars): the layer behind the object
/// delegate, an on/off switch a subclass may define, the fade in and out
/// when that switch changes (alpha grows by the time since the fade began
/// over 0.75 s, redrawn every 0.0375 s), and the factor that turns view
/// units into the layer's units at a point.
class TXUI_EXPORT TXParagraphOverlay : public HKOnScreenControl {
public:
    TXParagraphOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~TXParagraphOverlay() override;

    enum FadeState : std::uint32_t { start = 0, fadingOut = 1, fadingIn = 2, settled = 3 };

    /// Restarts the overlay as switched on (the channel is not kept).
    void setOverlayChan(QVChannelBase* channel);
    virtual void setText(TXTextLayout* layer);
    void setNewObjectDelegateForSceneNode(QVSceneNode* node);
    /// The text layer of the object delegate, or none.
    TXTextLayout* getTextLayout();
    /// The switch the fade goes toward (the base: on).
    virtual bool getOverlayIsOn();
    int getDrawingOrder() override { return 200; }
    /// One step of the fade, at the start of every draw.
    void setAlphaOfElements();
    void startAlphaTimer();
    void stopAlphaTimer();

    /// Object units per view unit at an object-space point through the
    /// object-to-view matrix; 0 when the point lies on the camera plane
    /// (|W| within 1e-7) or the transform is degenerate, and the overlays
    /// then draw nothing.
    static double calcScaleFactorForPoint(const KWVector3<double>& point, const KWMatrix44Tmpl<double>& objToView);

    float globalAlpha() const { return _globalAlpha; }
    std::uint32_t fadeState() const { return _fadeState; }
    bool overlayIsOn() const { return _overlayIsOn; }
    bool timerRunning() const { return _fadeTimer != nullptr; }

    /// The wall clock in seconds the fades are measured by (tests inject one).
    using Clock = std::function<double()>;
    static void setClock(Clock clock);
    /// Seconds from `since` (a reading of that clock) to now.
    static double getSecondsSince(double since);

protected:
    std::uint32_t _fadeState = start;
    std::shared_ptr<rt::RunLoopTimer> _fadeTimer;
    double _switchTime = 0.0;
    float _globalAlpha = 0.0f;
    bool _overlayIsOn = false;
};
