#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVHUDController.h>

#include <kernwell/KWQuat.h>
#include <kernwell/KWVector3.h>

#include <widgetry/WGButton.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QVTransform3DHUDController;
class QVTransformNode;
class WGPopUpButton;
class WGTextField;

/// The camera of the viewer the 3D HUD moves objects against.
struct QVTransform3DHUDCamera {
    KWVector3<double> centreOfProjection;
    KWQuat<double> rotation;
    /// Degrees; 0 for an orthographic view.
    double angleOfView = 0;
};

/// The arithmetic of the 3D HUD's drags.
namespace QVTransform3DHUDMath {
/// v rotated by q: ((2w² − 1)·v + 2(q·v)·q + 2w·(q × v)) / |q|² (q's x, y, z as a vector).
QV_EXPORT KWVector3<double> rotateVector(const KWQuat<double>& q, const KWVector3<double>& v);
/// The inverse of q (its conjugate over |q|², q itself when |q|² is 0).
QV_EXPORT KWQuat<double> inverse(const KWQuat<double>& q);
/// The Z button's move for a drag of (dx, dy) since the press: 0 inside the
/// dead zone of 5 points until the drag has started; then the rounded
/// length, negative when the sign axis is vertical and dy < 0, or
/// horizontal and dx > 0. started and signFollowsY hold the drag's state.
QV_EXPORT int zDragDistance(double dx, double dy, bool& started, bool& signFollowsY);
/// A constrained two-axis drag: on the first event with |a| ≠ |b| the axis
/// is fixed (first when |a| > |b|, else second); the other is zeroed.
/// axis: 0 none yet, else firstAxis or secondAxis.
QV_EXPORT void constrain(double& a, double& b, std::uint32_t& axis, std::uint32_t firstAxis, std::uint32_t secondAxis);
/// The rotation after a rotate event: T the quaternion of this event's
/// totals, P the one of the totals applied so far, q the node's rotation.
/// Axes 0 (the object's): T ⊗ P⁻¹ ⊗ q; 1 (world): q ⊗ P⁻¹ ⊗ T; 2 (the
/// view's): the world increment P⁻¹ ⊗ T taken in the camera's frame,
/// q ⊗ (c ⊗ P⁻¹ ⊗ T ⊗ c⁻¹), so an identity camera gives axes 1.
QV_EXPORT KWQuat<double> rotate(int axes, const KWQuat<double>& T, const KWQuat<double>& P, const KWQuat<double>& q,
                                const KWQuat<double>& camera);
/// A move D of a node at P that keeps its size on screen: with e the
/// camera-space vector of P and e' = e + c⁻¹(D), ratio = e'z / ez. Only
/// when both depths exceed 1e-7 in size and have the same sign; otherwise
/// false (the move is a plain one).
QV_EXPORT bool dolly(const KWVector3<double>& P, const KWVector3<double>& D, const QVTransform3DHUDCamera& camera,
                     double& ratio, KWVector3<double>& newPosition);
} // namespace QVTransform3DHUDMath

/// One scrub button of the 3D HUD: a press starts one undo step, each drag
/// event changes every edited node, the release ends the step.
class QV_EXPORT QVTransform3DHUDButton : public WGButton {
public:
    explicit QVTransform3DHUDButton(const ui::Rect& frame = ui::Rect());
    ~QVTransform3DHUDButton() override;

    void setDefaultImage(const std::string& name);
    void setPressedImage(const std::string& name) { _pressedImage = _shownPressedImage = name; }
    void setAltActionImage(const std::string& name) { _altImage = name; }
    void setAltPressedImage(const std::string& name) { _altPressedImage = name; }
    /// The image pair shown, the default one or the alternative.
    const std::string& shownImage() const { return _shownImage; }
    const std::string& shownPressedImage() const { return _shownPressedImage; }
    void swapImages();

    void setController(QVTransform3DHUDController* controller) { _controller = controller; }
    QVTransform3DHUDController* controller() const { return _controller; }
    void checkModifiers(const ui::Event& e);

    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;

    bool isSettingTransform() const { return _isSettingTransform; }
    std::uint32_t constrainAxis() const { return _constrainAxis; }
    bool isCoarse() const { return _setCoarse; }
    bool isFine() const { return _setFine; }
    bool isConstrained() const { return _setConstrain; }

protected:
    /// One drag event with the movement (dx, dy) since the start point;
    /// answers whether the start point moves on to this event's point.
    virtual bool dragged(double dx, double dy) = 0;
    virtual void pressed() {}
    virtual void released() {}

    ui::Point _startPoint;
    bool _isSettingTransform = false;
    bool _setCoarse = false;
    bool _setFine = false;
    bool _setConstrain = false;
    QVTransform3DHUDController* _controller = nullptr;
    std::uint32_t _constrainAxis = 0;
    std::string _defaultImage, _pressedImage, _altImage, _altPressedImage;
    std::string _shownImage, _shownPressedImage;
};

class QV_EXPORT QVXYTranslate3DHUDButton : public QVTransform3DHUDButton {
protected:
    bool dragged(double dx, double dy) override;
};

class QV_EXPORT QVXZTranslate3DHUDButton : public QVTransform3DHUDButton {
protected:
    bool dragged(double dx, double dy) override;
};

class QV_EXPORT QVZTranslate3DHUDButton : public QVTransform3DHUDButton {
protected:
    bool dragged(double dx, double dy) override;
    void pressed() override;

private:
    bool _draggingSignFollowsY = false;
    bool _startedDragging = false;
};

class QV_EXPORT QVRotate3DHUDButton : public QVTransform3DHUDButton {
public:
    const std::vector<double>& storedRotation() const { return _storedRot; }

protected:
    bool dragged(double dx, double dy) override;
    void pressed() override;
    void released() override;

private:
    std::vector<double> _storedRot;
};

class QV_EXPORT QVScale3DHUDButton : public QVTransform3DHUDButton {
protected:
    bool dragged(double dx, double dy) override;
};

/// The strip of the HUD under the selected objects' own HUD while the 3D
/// transform control is active: move in XY, XZ and Z, rotate, scale, in the
/// object's, the world's or the view's axes.
class QV_EXPORT QVTransform3DHUDController : public QVHUDController {
public:
    static constexpr const char* kTransformOSCFlagsChangedNotification = "QVTransformOSCFlagsChangedNotification";

    explicit QVTransform3DHUDController(const std::vector<QVObjectManipulator*>& objects);
    ~QVTransform3DHUDController() override;
    const char* moduleClassName() const override { return "QVTransform3DHUDController"; }
    static bool requiresSameType() { return true; }

    const std::vector<QVTransformNode*>& nodeList() const { return _pTNodes; }
    void updateEnableState();
    bool isTransformationHiddenOrDisabled() const;
    bool isTranslateHiddenOrDisabled() const;
    bool isRotateHiddenOrDisabled() const;
    bool isScaleHiddenOrDisabled() const;
    void notify(std::uint32_t flags) override;
    /// The axes: 0 the object's, 1 the world's, 2 the view's (the shared
    /// transform-scope preference).
    int getAxes() const;
    void changeAxes(int index);
    void transformOSCFlagsChanged();

    /// The viewer's camera, or false without one (tests give their own).
    bool viewerCamera(QVTransform3DHUDCamera& camera) const;
    void setCameraProvider(std::function<bool(QVTransform3DHUDCamera&)> provider) { _cameraProvider = std::move(provider); }

    QVXYTranslate3DHUDButton* xyButton() const { return _xyTransButton.get(); }
    QVXZTranslate3DHUDButton* xzButton() const { return _xzTransButton.get(); }
    QVZTranslate3DHUDButton* zButton() const { return _zTransButton.get(); }
    QVRotate3DHUDButton* rotateButton() const { return _rotButton.get(); }
    QVScale3DHUDButton* scaleButton() const { return _scaleButton.get(); }
    WGTextField* positionText() const { return _positionText.get(); }

protected:
    std::shared_ptr<ui::View> loadView() override;

private:
    bool anyHiddenOrDisabled(int which) const;

    std::vector<QVTransformNode*> _pTNodes;
    std::shared_ptr<QVZTranslate3DHUDButton> _zTransButton;
    std::shared_ptr<QVXYTranslate3DHUDButton> _xyTransButton;
    std::shared_ptr<QVXZTranslate3DHUDButton> _xzTransButton;
    std::shared_ptr<QVRotate3DHUDButton> _rotButton;
    std::shared_ptr<QVScale3DHUDButton> _scaleButton;
    std::shared_ptr<WGTextField> _positionText, _rotationText, _scaleText;
    std::shared_ptr<WGPopUpButton> _axesPopUp;
    std::shared_ptr<WGTextField> _instr1Text, _instr2Text;
    std::function<bool(QVTransform3DHUDCamera&)> _cameraProvider;
    std::uint64_t _oscToken = 0;
};
