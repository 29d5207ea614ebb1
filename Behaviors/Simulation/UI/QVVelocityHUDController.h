#pragma once

// The heads-up display of the throw and wind behaviours: a velocity dial
// (an arrow dragged in 2D, a solid arrow turned in 3D), a 2D/3D switch, a
// range slider (2D: the speed at the dial's rim) or a speed slider (3D),
// and two lines of explanation. The shared controller turns the user's
// edits into channel changes with undo and notifications, keeps the dial in
// step with the behaviours and remembers the dial's range; what it reads
// and writes goes through hooks that the throw and wind controllers
// implement for their behaviours.

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/UI/QVHUDController.h>
#include <Talvex/UI/QVVelocityView.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWVector3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QVThrowBehavior;
class QVWindBehavior;
class WGSegmentedControl;
class WGSlider;
class WGTextField;

class BH_EXPORT QVVelocityHUDController : public QVHUDController, public QVVelocityController {
public:
    /// The name of the HUD's interface file.
    static constexpr const char* kNibName = "QVVelocityHUDController";
    /// The ends of the two sliders: the range slider sets the dial's rim
    /// speed, the speed slider the velocity's length (and limits the speed
    /// the sliders show).
    static constexpr double kMinScale = 1;
    static constexpr double kMaxScale = 1000;
    static constexpr double kMaxSpeed = 1000;

    explicit QVVelocityHUDController(const std::vector<QVObjectManipulator*>& objects);
    ~QVVelocityHUDController() override;
    const char* moduleClassName() const override { return "QVVelocityHUDController"; }

    // --- Hooks: what the behaviour kind reads and writes -----------------
    /// The two lines under the dial (empty here).
    virtual std::string descriptionString1() const { return {}; }
    virtual std::string descriptionString2() const { return {}; }
    /// The velocity the edited behaviours share at t (nothing here).
    virtual void subGetVelocity(KWVector3<double>& velocity, const CMTime& t) const
    {
        (void)velocity;
        (void)t;
    }
    /// Writes the velocity into every edited behaviour at t (nothing here).
    virtual void subSetVelocity(const KWVector3<double>& velocity, const CMTime& t)
    {
        (void)velocity;
        (void)t;
    }
    /// The localisation key of the undo step's name (none here).
    virtual const char* getUndoCString() const { return nullptr; }
    /// The user default remembering the dial's range (none here).
    virtual const char* scalePrefKey() const { return nullptr; }
    /// The dial's range kept with the behaviours (0: none chosen yet).
    virtual double valueScale() const { return 1.0; }
    virtual void setValueScale(double scale) { (void)scale; }
    /// Whether the behaviours are edited in 3D.
    virtual bool dimensionType() const { return false; }
    virtual void setDimensionType(bool is3D) { (void)is3D; }

    // --- The dial's calls (QVVelocityController) ---------------------------
    /// Writes the velocity at the scene's current time unless it is the
    /// one the behaviours share already; posts 8 for a finished change
    /// (isOnce), 4 while a drag goes on.
    void setVelocity(const KWVector3<double>* velocity, bool isOnce) override;
    /// Open and close one undoable change named by getUndoCString.
    void beginChanges() override;
    void endChanges() override;

    // --- Actions -------------------------------------------------------------
    /// The range slider (2D): the dial's rim speed, remembered in the user
    /// default and with the behaviours.
    void setScale(WGSlider& sender);
    /// The 2D/3D switch.
    void setMode(WGSegmentedControl& sender);
    /// The speed slider (3D): the velocity's new length, its direction kept.
    void set3DSpeed(WGSlider& sender);

    /// Keeps sliders and dial in step with the behaviours (flags 0x2f); the
    /// range grows to a speed set elsewhere, never shrinks here.
    void notify(std::uint32_t flags) override;

    /// value, or the speed slider's maximum when value is larger.
    double valueInSpeedSlider(double value) const;
    /// Segment 0 (2D) of the switch is selected.
    bool getIs2D() const;
    /// The velocity the behaviours share at the scene's current time.
    KWVector3<double> commonVelocity() const;

    // --- The interface file's outlets (null until the view is loaded) --------
    QVVelocityView* velocityView() const { return _pVelocityView.get(); }
    WGSlider* maxSlider() const { return _pMaxSlider.get(); }
    WGSlider* speedSlider() const { return _pSpeedSlider.get(); }
    WGTextField* desc1TF() const { return _pDesc1TF.get(); }
    WGTextField* desc2TF() const { return _pDesc2TF.get(); }
    WGTextField* zoomTF() const { return _pZoomTF.get(); }
    WGTextField* speedTF() const { return _pSpeedTF.get(); }
    WGSegmentedControl* dimMode() const { return _pDimMode.get(); }

protected:
    std::shared_ptr<ui::View> loadView() override;
    /// Shows the sliders of a mode and hides the others.
    void showControlsFor3D(bool is3D);
    void fillDescriptions();
    /// The scene's current time (zero without a scene).
    CMTime currentTime() const;

private:
    /// Builds the interface file's views for its owner.
    static void buildInterface(QVVelocityHUDController& owner);
    static void registerInterface();
    void storeScale(double scale);

    std::shared_ptr<ui::View> _pNibView;
    std::shared_ptr<QVVelocityView> _pVelocityView;
    std::shared_ptr<WGSlider> _pMaxSlider;
    std::shared_ptr<WGSlider> _pSpeedSlider;
    std::shared_ptr<WGTextField> _pDesc1TF;
    std::shared_ptr<WGTextField> _pDesc2TF;
    std::shared_ptr<WGTextField> _pZoomTF;
    std::shared_ptr<WGTextField> _pSpeedTF;
    std::shared_ptr<WGSegmentedControl> _pDimMode;
};

/// The throw behaviour's HUD: the velocity of the selected throws (their
/// rate, or their distance over the span), their range and 2D/3D choice in
/// their hidden channels.
class BH_EXPORT QVThrowHUDController : public QVVelocityHUDController {
public:
    static constexpr const char* kScaleDefaultKey = "QVThrowHUDController::scale";

    /// Keeps the objects of the list that are throw behaviours, in order.
    explicit QVThrowHUDController(const std::vector<QVObjectManipulator*>& objects);
    ~QVThrowHUDController() override;
    const char* moduleClassName() const override { return "QVThrowHUDController"; }
    /// Registers the range default ("100").
    static void initialize();

    std::string descriptionString1() const override;
    std::string descriptionString2() const override;
    void subGetVelocity(KWVector3<double>& velocity, const CMTime& t) const override;
    void subSetVelocity(const KWVector3<double>& velocity, const CMTime& t) override;
    const char* getUndoCString() const override { return "Throw HUD Change"; }
    const char* scalePrefKey() const override { return kScaleDefaultKey; }
    double valueScale() const override;
    void setValueScale(double scale) override;
    bool dimensionType() const override;
    void setDimensionType(bool is3D) override;

    const std::vector<QVThrowBehavior*>& behaviors() const { return _pBehaviors; }

private:
    std::vector<QVThrowBehavior*> _pBehaviors;
};

/// The wind behaviour's HUD: the wind velocity of the selected winds at the
/// scene's current time, their range and 2D/3D choice in their hidden
/// channels.
class BH_EXPORT QVWindHUDController : public QVVelocityHUDController {
public:
    static constexpr const char* kScaleDefaultKey = "QVWindHUDController::scale";

    /// Keeps the objects of the list that are wind behaviours, in order.
    explicit QVWindHUDController(const std::vector<QVObjectManipulator*>& objects);
    ~QVWindHUDController() override;
    const char* moduleClassName() const override { return "QVWindHUDController"; }
    /// Registers the range default ("100").
    static void initialize();

    std::string descriptionString1() const override;
    std::string descriptionString2() const override;
    void subGetVelocity(KWVector3<double>& velocity, const CMTime& t) const override;
    void subSetVelocity(const KWVector3<double>& velocity, const CMTime& t) override;
    const char* getUndoCString() const override { return "Wind HUD Change"; }
    const char* scalePrefKey() const override { return kScaleDefaultKey; }
    double valueScale() const override;
    void setValueScale(double scale) override;
    bool dimensionType() const override;
    void setDimensionType(bool is3D) override;

    const std::vector<QVWindBehavior*>& behaviors() const { return _pBehaviors; }

private:
    std::vector<QVWindBehavior*> _pBehaviors;
};
