#pragma once

// The canvas control of the tracking behaviours. It owns one point-tracker
// control and one mask control on the same delegates and forwards every
// canvas request to the one that matches the behaviour's tracker method,
// so switching the method switches the control in charge without making
// anything again.

#include <Behaviors/BehaviorsExport.h>

#include <handlewick/HKOnScreenControl.h>

#include <memory>

class QVClassicTracker;
class QVClassicTrackerOSC;
class QVQuenvarTrackerOSC;
class QVTrackerOSCAPI;

class BH_EXPORT QVTrackerOnscreenControl : public HKOnScreenControl {
public:
    QVTrackerOnscreenControl(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                             QVChannelBase* channel);
    ~QVTrackerOnscreenControl() override;

    /// The tracker control in charge, or none.
    virtual QVTrackerOSCAPI* currentTracker();
    virtual bool needsOSC();

    bool activeOnFullCanvas(const ui::Event& e) override;
    std::int32_t hitCheck(const ui::Event& e) override;
    void draw() override;
    void mouseMoved(const ui::Event& e) override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    bool keyDownOSC(const ui::Event& e) override;
    bool keyUpOSC(const ui::Event& e) override;
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& e) override;
    /// The Delete menu command and Select All.
    bool deleteSelection();
    bool selectAll();
    /// The canvas hands the edit menu's Delete and Select All to its
    /// controls through these.
    bool deleteInOSC() override;
    bool selectAllInOSC() override;
    /// The classic control's path controls, whichever control is current.
    HKOnScreenControl* getAssociatedOSC() override;

    QVClassicTrackerOSC* classicTrackerOSC() const { return _classicTrackerOSC.get(); }
    QVQuenvarTrackerOSC* quenvarTrackerOSC() const { return _quenvarTrackerOSC.get(); }

protected:
    std::unique_ptr<QVClassicTrackerOSC> _classicTrackerOSC;
    std::unique_ptr<QVQuenvarTrackerOSC> _quenvarTrackerOSC;
};
