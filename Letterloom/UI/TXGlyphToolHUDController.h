#pragma once

// The glyph tool's part of the text HUD: five scrub buttons that move,
// rotate and scale the selected glyphs in 3D by dragging on the button, the
// axes they work in (the transform-scope preference) and, for flat text, the
// glyph control's mode (a setting of the scene).

#include <Letterloom/UI/LetterloomUIExport.h>

#include <Talvex/UI/QVTransform3DHUDController.h>

#include <paneline/QVViewControllerGroup.h>

#include <kernwell/KWVector3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QVChannelPosition3D;
class QVChannelRotation3D;
class QVChannelScale3D;
class QVDocument;
class QVTransformNode;
class TXGlyphToolHUDController;
class TXTextLayout;
class TXTextStyle;
class WGPopUpButton;
class WGTextField;

/// A scrub button of the glyph tool HUD: the press opens one undo step and
/// gives every selected glyph a style of its own (the split runs recorded in
/// that step), each drag event changes every selected glyph's style, the
/// release closes the step.
class TXUI_EXPORT TXGlyphTransform3DHUDButton : public QVTransform3DHUDButton {
public:
    void setTXController(TXGlyphToolHUDController* controller) { _txcontroller = controller; }
    TXGlyphToolHUDController* txController() const { return _txcontroller; }
    std::uint32_t getGlyphSelectionSize() const;
    static QVChannelPosition3D* getOffsetChannel(const std::shared_ptr<TXTextStyle>& style);
    static QVChannelRotation3D* getRotationChannel(const std::shared_ptr<TXTextStyle>& style);
    static QVChannelScale3D* getScaleChannel(const std::shared_ptr<TXTextStyle>& style);

    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;

protected:
    /// What a drag event did: nothing at all (the Z button's dead zone), or
    /// changed the glyphs with the start point kept or moved on.
    enum class Step { kNothing, kKeepStart, kMoveStart };
    /// One drag event: (dx, dy) since the start point, f the step of one
    /// point of drag, t the scene's current time.
    virtual Step glyphDragged(double dx, double dy, double f, const CMTime& t) = 0;
    /// The step per point of drag for the focused glyph's style.
    virtual double stepFor(const TXTextStyle& style) const = 0;
    bool dragged(double, double) override { return false; }
    /// The selected glyphs' styles, in selection order.
    std::vector<std::shared_ptr<TXTextStyle>> selectedStyles() const;
    /// a in the HUD's axes for a glyph of that style: turned by its rotation
    /// (0), by the camera (2), or as it is (1); false in view axes without
    /// a camera.
    bool inAxes(const TXTextStyle& style, const KWVector3<double>& a, KWVector3<double>& out) const;
    QVDocument* document() const;

    TXGlyphToolHUDController* _txcontroller = nullptr;
};

class TXUI_EXPORT TXZTranslate3DHUDButton : public TXGlyphTransform3DHUDButton {
public:
    void mouseDown(const ui::Event& e) override;

protected:
    Step glyphDragged(double dx, double dy, double f, const CMTime& t) override;
    double stepFor(const TXTextStyle& style) const override;

private:
    bool _draggingSignFollowsY = false;
    bool _startedDragging = false;
};

class TXUI_EXPORT TXXYTranslate3DHUDButton : public TXGlyphTransform3DHUDButton {
protected:
    Step glyphDragged(double dx, double dy, double f, const CMTime& t) override;
    double stepFor(const TXTextStyle& style) const override;
};

class TXUI_EXPORT TXXZTranslate3DHUDButton : public TXGlyphTransform3DHUDButton {
protected:
    Step glyphDragged(double dx, double dy, double f, const CMTime& t) override;
    double stepFor(const TXTextStyle& style) const override;
};

class TXUI_EXPORT TXRotate3DHUDButton : public TXGlyphTransform3DHUDButton {
public:
    void mouseDown(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    /// The angles applied so far in the drag; null outside one.
    const KWVector3<double>* storedRotation() const { return _storedRot.get(); }

protected:
    Step glyphDragged(double dx, double dy, double f, const CMTime& t) override;
    double stepFor(const TXTextStyle& style) const override;

private:
    std::unique_ptr<KWVector3<double>> _storedRot;
};

class TXUI_EXPORT TXScale3DHUDButton : public TXGlyphTransform3DHUDButton {
protected:
    Step glyphDragged(double dx, double dy, double f, const CMTime& t) override;
    double stepFor(const TXTextStyle& style) const override;
};

class TXUI_EXPORT TXGlyphToolHUDController : public QVViewControllerGroup {
public:
    static constexpr const char* kNibName = "TXGlyphToolHUDController";

    /// On the current style's offset channel of layer; the view is the
    /// nib's ("Unable to load nib" logged, and no view, when it does not load).
    TXGlyphToolHUDController(QVChannelBase* channel, TXTextLayout* layer, YNBuildContext* context);
    ~TXGlyphToolHUDController() override;

    /// Fits the HUD to the layer (the mode pop-up only for flat text, the
    /// HUD, its parent and its window shorter by the pop-up without it) and
    /// enables the four-corner modes the focused glyph's style does not link
    /// to its face.
    void update() override;
    void updateEnableState() override;
    void changeAxes(int index);
    void changeOSCMode(int index);
    int getAxes() const;
    std::uint32_t getOSCMode() const;
    TXTextLayout* getTextLayout() const { return _text; }
    const std::vector<QVTransformNode*>& nodeList() const { return _pTNodes; }
    void transformOSCFlagsChanged();

    /// The camera of the canvas the layer is shown in (tests give their own).
    bool viewerCamera(QVTransform3DHUDCamera& camera) const;
    void setCameraProvider(std::function<bool(QVTransform3DHUDCamera&)> provider)
    {
        _cameraProvider = std::move(provider);
    }

    // Outlets of the nib.
    std::shared_ptr<TXZTranslate3DHUDButton> _zTransButton;
    std::shared_ptr<TXXYTranslate3DHUDButton> _xyTransButton;
    std::shared_ptr<TXXZTranslate3DHUDButton> _xzTransButton;
    std::shared_ptr<TXRotate3DHUDButton> _rotButton;
    std::shared_ptr<TXScale3DHUDButton> _scaleButton;
    std::shared_ptr<WGTextField> _positionText, _rotationText, _scaleText;
    std::shared_ptr<WGPopUpButton> _axesPopUp, _oscPopUp;
    std::shared_ptr<WGTextField> _instr1Text, _instr2Text, _oscPopUpTextField;

private:
    std::vector<QVTransformNode*> _pTNodes;
    TXTextLayout* _text = nullptr;
    std::function<bool(QVTransform3DHUDCamera&)> _cameraProvider;
    std::uint64_t _oscToken = 0;
};
