#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <handlewick/HKOnScreenControl.h>

#include <cstdint>
#include <memory>

class HKMultiResTexture;
class QVGLViewer;
class QVRenderState;
class QVRotoshape;
class QVShapeOscillateBehavior;
template <class T>
class KWMatrix44Tmpl;

/// The canvas control of a Shape Oscillate behaviour: the Base Point as one
/// handle (Oscillate Around 0), else the Baseline Start and End as two
/// handles joined by a dashed line, placed through the shape's transform.
/// Dragging a handle sets its position channel at the current time as one
/// undo step.
class BH_EXPORT QVShapeOscillateBehaviorOSC : public HKOnScreenControl {
public:
    /// Handle numbers (parts and pick names).
    static constexpr std::int32_t kBasePoint = 33;
    static constexpr std::int32_t kBaselineStart = 34;
    static constexpr std::int32_t kBaselineEnd = 35;
    /// The handle images of the framework's resources.
    static constexpr const char* kNormalImage = "M_OSC_ShapeOscillateHandle_Normal";
    static constexpr const char* kPressedImage = "M_OSC_ShapeOscillateHandle_Pressed";
    /// The handle's side in points when its image is missing.
    static constexpr int kHandleSide = 11;

    QVShapeOscillateBehaviorOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                QVChannelBase* channel);
    ~QVShapeOscillateBehaviorOSC() override;

    QVShapeOscillateBehavior* getBehavior() const;
    QVRotoshape* getRotoshape() const;

    void draw() override;
    std::int32_t hitCheck(const ui::Event& e) override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;

    /// What one pass draws: handles by number with their view positions,
    /// and whether the dashed line is drawn (never when picking).
    struct Handle {
        std::int32_t part = 0;
        double x = 0, y = 0;
        bool pressed = false;
    };
    struct Pass {
        int count = 0;
        Handle handles[2];
        bool line = false;
    };
    /// The handles for a render state, view matrix and mode (0 draws,
    /// otherwise picking) under the viewer's onscreen-control mode flags.
    Pass drawOverlay(const QVRenderState& state, const KWMatrix44Tmpl<double>& view, int mode, std::uint32_t flags,
                     bool emit);
    bool isMouseDown() const { return _isMouseDown; }
    int numHits() const { return _numHits; }
    /// The image a handle is drawn with now: the pressed one while a handle
    /// is dragged, else the normal one (none when the resource is missing).
    const HKMultiResTexture* handleImage() const;
    /// Half the pick quad's width and height: the image less one pixel.
    double handleHalfWidth() const;
    double handleHalfHeight() const;

private:
    QVGLViewer* viewer() const;
    std::uint32_t viewerFlags() const;
    void drawAsset(double x, double y, int mode, std::int32_t handle);
    bool showsPressed() const;
    static void loadHandleImages();

    /// Loaded by the first control and kept for the process.
    static std::shared_ptr<HKMultiResTexture> _normalImage;
    static std::shared_ptr<HKMultiResTexture> _pressedImage;
    static bool _imagesLoaded;

    std::uint32_t _behaviorID = 0;
    int _numHits = 0;
    bool _isMouseDown = false;
};
