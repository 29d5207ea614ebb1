#pragma once

#include <Talvex/Viewer/Tools/QVTool.h>

#include <kernwell/KWQuat.h>
#include <kernwell/KWVector3.h>

#include <memory>
#include <widgetry/WGCursor.h>

class VxCamera;
namespace rt {
class RunLoopTimer;
}

/// The base of the tools that move the camera the canvas looks through:
/// every drag is one undo step (a snapshot of a viewer camera, or a capture
/// of the scene camera's channels), from the press to the release.
class QV_EXPORT QVCameraTool : public QVTool {
public:
    /// Radians per view unit of pointer movement.
    static constexpr double kAnglePerUnit = 0.006283185307179587;
    static constexpr double kFineFactor = 0.1;   ///< with Option
    static constexpr double kCoarseFactor = 10.0; ///< with Shift
    /// Components of a reset translation smaller than this become 0.
    static constexpr double kResetThreshold = 1e-7;

    QVCameraTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVCameraTool() override;

    KWUUID getClassID() const override;
    std::string getDefaultCursor() override { return WGCursor::openHandCursor(); }
    bool displayDefaultOnScreenControls() override { return true; }
    void mouseDown(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    /// Opens the undo step of a key-driven move (a snapshot only when the
    /// viewer has a document and a viewer state).
    void startUndo();
    void stopUndo();
    /// Puts the tool's aspect of the camera back in one undo step.
    void reset() override;
    virtual void performReset();
    /// The undo name's key.
    virtual const char* toolUndoString() const;

    double startCameraX() const { return _startCameraX; }
    double startCameraY() const { return _startCameraY; }
    double startCameraZ() const { return _startCameraZ; }
    void startCameraX(double x) { _startCameraX = x; }
    void startCameraY(double y) { _startCameraY = y; }
    void startCameraZ(double z) { _startCameraZ = z; }

    /// v rotated by q: q·v·q̄ / |q|².
    static KWVector3<double> rotate(const KWQuat<double>& q, const KWVector3<double>& v);
    /// The fine (Option, not on a right drag) or coarse (Shift) factor of e, else 1.
    static double speedFactor(const ui::Event& e);

protected:
    /// The camera the canvas looks through, or none.
    VxCamera* camera() const;
    /// Keeps the local components of the camera's translation that keep
    /// is true for (x, y, z in the camera's own frame) and clears the rest.
    void resetTranslationKeeping(bool keepX, bool keepY, bool keepZ);

    double _startCameraX = 0.0;
    double _startCameraY = 0.0;
    double _startCameraZ = 0.0;

private:
    bool isSimpleCamera() const;
};

/// Turns the view: a drag rotates the camera about its own axes, around the
/// point it looks at (an orthographic camera rolls).
class QV_EXPORT QVOrbitCameraTool : public QVCameraTool {
public:
    using QVCameraTool::QVCameraTool;
    ~QVOrbitCameraTool() override;
    KWUUID getClassID() const override;
    std::string getName() const override;
    std::string getTooltip() const override;
    const char* toolUndoString() const override;
    bool performMouseDragAction(const ui::Event& e) override;
    void performReset() override;
    /// The rotation a drag step asks of the viewer (radians about the
    /// camera's x, y, z), or none without a camera.
    bool rotationFor(const ui::Event& e, KWVector3<double>& rotation);
};

/// Moves the camera along its viewing axis (scales an orthographic view).
class QV_EXPORT QVDollyCameraTool : public QVCameraTool {
public:
    using QVCameraTool::QVCameraTool;
    ~QVDollyCameraTool() override;
    KWUUID getClassID() const override;
    std::string getName() const override;
    std::string getTooltip() const override;
    const char* toolUndoString() const override;
    bool performMouseDragAction(const ui::Event& e) override;
    /// Keeps the camera's own x and y; an orthographic view's scale becomes 1.
    void performReset() override;
    /// Moves camera by amount along its own z (or scales it by 2^(amount/100)).
    static void qvDolly(VxCamera& camera, double amount);
};

/// Moves the camera sideways, so that the picture follows the pointer.
class QV_EXPORT QVPanCameraTool : public QVCameraTool {
public:
    using QVCameraTool::QVCameraTool;
    ~QVPanCameraTool() override;
    KWUUID getClassID() const override;
    std::string getName() const override;
    std::string getTooltip() const override;
    const char* toolUndoString() const override;
    bool performMouseDragAction(const ui::Event& e) override;
    /// Keeps the camera's own z.
    void performReset() override;
};

/// Flies the camera with the arrow keys, 75 units (25 with Option) every
/// 0.05 s while a key is held, and looks around with the mouse.
class QV_EXPORT QVWalkCameraTool : public QVCameraTool {
public:
    static constexpr double kStep = 75.0;
    static constexpr double kFineStep = 25.0;
    static constexpr double kInterval = 0.05;

    using QVCameraTool::QVCameraTool;
    ~QVWalkCameraTool() override;
    KWUUID getClassID() const override;
    std::string getName() const override;
    std::string getTooltip() const override;
    const char* toolUndoString() const override;
    std::string getDefaultCursor() override { return WGCursor::JXCursorWithName(JXCursorWalkCamera); }
    bool keyDownOSC(const ui::Event& e) override;
    bool keyUpOSC(const ui::Event& e) override;
    /// The canvas lost the keyboard or its window: a walk in progress stops
    /// and its undo step closes (no key-up will come).
    void focusLost() override;
    bool performMouseDragAction(const ui::Event& e) override;

    /// The camera gains (pan, 0, walk) in its own frame; whether it moved.
    bool walk(double walk, double pan);
    bool walkForward();
    bool walkBackward();
    bool walkLeft();
    bool walkRight();
    bool isWalking() const { return _pWalkTimer != nullptr; }
    double walkShift() const { return _walkShift; }

private:
    bool startTimer(bool (QVWalkCameraTool::*step)());
    bool killTimer();

    double _walkShift = 0.0;
    std::shared_ptr<rt::RunLoopTimer> _pWalkTimer;
};
