#pragma once

// The canvas control of a text layer laid out on a path: the path the
// glyphs follow and its handles. The path takes one of six shapes ("Text
// Layout Path Shape"): an open or a closed curve through control points,
// an ellipse, a rectangle, a damped sine wave, or another shape layer's
// outline. The control edits the control points of "Text Layout Line Path"
// for the open curve and of "Text Layout Loop Path" for every other shape;
// the ellipse, the rectangle and the wave are drawn from their own
// channels, with handles that set them.

#include <Letterloom/UI/LetterloomUIExport.h>

#include <Talvex/Application/QVNotificationManager.h>

#include <handlewick/HKCustomMotionPath.h>
#include <handlewick/HKKeyframeAsset.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector3.h>
#include <paramlink/QVChannelRef.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QVChannelPosition3D;
class QVRotoshape;
class QVSceneNode;
class TXTextLayout;

namespace ui {
class Menu;
struct Color;
}

class TXUI_EXPORT TXTextPathOSC : public HKCustomMotionPath, public QVNotificationManager::QVInterfaceObserver {
public:
    /// The parts of the control's handles: a control point of the curve,
    /// the wave's start and end points, an ellipse and a rectangle handle.
    enum HandlePart : int {
        kControlPointPart = 1,
        kWaveStartPart = 7,
        kWaveEndPart = 8,
        kCircleHandlePart = 9,
        kRectHandlePart = 10,
    };
    /// One handle in the layer's own space. index is the control point's
    /// place on the curve, the wave point's (0 start, 1 end), or the
    /// compass number of an ellipse or rectangle handle (8 top, 4 top
    /// right, 7 right, 5 bottom right, 9 bottom).
    struct Handle {
        int part = 0;
        int index = 0;
        double x = 0.0, y = 0.0;
    };
    /// A selected handle: its part and index.
    struct Item {
        int part = 0;
        int index = 0;
        bool operator==(const Item& other) const = default;
    };

    TXTextPathOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~TXTextPathOSC() override;

    /// Loads the images every text path control draws with, once a process:
    /// the point images of slots 0 (normal), 3 (inactive) and 4 (disabled)
    /// and the handle texture of the path's shapes, from the core
    /// framework's bundle.
    static void maybeInitResources();
    /// The point images of slot index (0 to 5; slots 1, 2 and 5 and any
    /// other index hold none).
    static std::shared_ptr<HKKeyframeAsset> getVertexAsset(int index);

    /// Gives the control an object delegate of its own for the node (the
    /// text tool's controls each keep theirs).
    void setNewObjectDelegateForSceneNode(QVSceneNode* node);

    /// The pick name of a handle: its part above its index, so that every
    /// handle is named whatever its coordinates.
    static unsigned pickName(int part, int index) { return (static_cast<unsigned>(part) << 16) | (index & 0xFFFF); }
    static Item itemOfPickName(unsigned name)
    {
        return Item{static_cast<int>(name >> 16), static_cast<int>(name & 0xFFFF)};
    }

    // --- The layer and its channels -------------------------------------------------------------

    /// The object delegate's object when it is a text layer.
    TXTextLayout* getTextLayout();
    /// The channel the control edits (the object delegate's, when it is a
    /// 3D position), or null.
    QVChannelBase* getPosition() override;
    QVChannelPosition3D* getPositionChannel();
    /// "Text Layout Line Path" for shape 0, "Text Layout Loop Path" for
    /// any other; null without a layer.
    static QVChannelPosition3D* positionChannelFor(TXTextLayout& layer, int shape);
    QVSceneNode* getSceneNode() override;
    QVSceneNode* getAssociatedSceneNode() override;
    QVObjectManipulator* getObjectManipulator() override;
    CMTime getTimeOffset();
    double getPixelAspectRatio() override;
    /// The layer's transform (and its inverse) for the host's render state
    /// at time t; false without a layer.
    bool getLocalToWorld(KWMatrix44Tmpl<double>& m, const CMTime& t);
    bool getWorldToLocal(KWMatrix44Tmpl<double>& m, const CMTime& t);
    bool pointsAreInLocalSpace() const { return true; }
    bool selectAll() { return false; }

    int getShape() override;
    bool transformPath() override;
    QVChannelBase* getStartPointChan();
    QVChannelBase* getEndPointChan() override;
    QVChannelBase* getRadiusChan() override;
    QVChannelBase* getRectSizeChan() override;
    QVChannelBase* getWaveAmplitudeChan() override;
    QVChannelBase* getWaveFrequencyChan() override;
    QVChannelBase* getWavePhaseChan() override;
    QVChannelBase* getWaveDampingChan() override;
    QVChannelBase* getGeometryChan() override;
    QVChannelBase* getOffsetChan() override { return nullptr; }
    /// The shape layer the geometry channel references, or null.
    QVRotoshape* referencedShape();
    /// The referenced shape layer's outline at the host's render state:
    /// transformed by the shape's own transform when the path follows it,
    /// else in its own space (x and y only); t is left alone. Answers the
    /// number of x samples, plus one when the shape is closed; 0 without a
    /// shape.
    int getShapeSamplesX(std::vector<double>& x, std::vector<double>& y, std::vector<double>& z,
                         std::vector<double>& t);
    /// The kit's hook for the outline's samples: getShapeSamplesX.
    int getShapeSamples(std::vector<double>& x, std::vector<double>& y, std::vector<double>& z,
                        std::vector<double>& t) override
    {
        return getShapeSamplesX(x, y, z, t);
    }

    // --- Geometry ----------------------------------------------------------------------------------

    /// The path in the layer's space at time t: the keyframed curve for
    /// shapes 0 and 1 (and 5 when it follows the shape's own transform),
    /// else the ellipse from the origin about (rx, 0), the rectangle from
    /// the origin, the wave, or the shape's outline moved to the origin.
    /// Answers whether it closes.
    bool localSamples(const CMTime& t, std::vector<KWVector3<double>>& samples);
    bool getCustomSamples(std::vector<KWVector3<double>>& samples) override;
    /// Maps a point of the layer's space to film space (the kit draws the
    /// path there).
    void applyObjectTransform(double* x, double* y, double* z) override;
    /// The handles of the current shape at time t, in the layer's space.
    std::vector<Handle> handlesAt(const CMTime& t);
    /// The handles as the last draw placed them (what picks name).
    const std::vector<Handle>& drawnHandles() const { return _handles; }

    // --- Drawing and events -------------------------------------------------------------------------

    void draw() override;
    /// The path: the keyframed curve (and a shape's outline that follows
    /// the shape's own transform) by the kit, every other shape from its
    /// channels; mode 0 draws, any other picks. V is the world-to-film
    /// transform the path is drawn through.
    void drawCurve(const KWMatrix44Tmpl<double>& V, int mode, bool keyPoints);
    /// The handles of the current shape through V (mode 0 draws, 2 picks):
    /// control points, the ellipse's and the rectangle's handles, the wave's
    /// two ends turned along the path's direction there, with the dotted
    /// line between them.
    void drawVertices(const KWMatrix44Tmpl<double>& V, int mode);
    /// The path's line in the text path's stroke colour with the kit's line
    /// brush.
    void drawPath();
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& e) override;
    std::string getCursorWithEvent(const ui::Event& e) override;
    void notify(std::uint32_t flags) override;
    std::string description() const override { return "TXTextPathOSC"; }

    const std::vector<Item>& getSelection() const { return _selection; }
    void setSelection(std::vector<Item> items) { _selection = std::move(items); }
    void clearSelection() override { _selection.clear(); }
    bool respondsToClearSelection() override { return true; }

    /// Moves a handle to (x, y) of the layer's space at the host's time:
    /// the wave's points to the point as their channels keep it
    /// (convertPoint: x times the pixel aspect ratio, y), a control point's
    /// keys (all but the path's first point with ignoreFirstVertex), an
    /// ellipse's radii or a rectangle's size.
    void moveSelected(const Item& item, double x, double y, double z, bool ignoreFirstVertex = false);
    /// Adds a control point at curve time t: at time zero the layer moves
    /// so that the path's first point lies at (x, y, z); at any other time
    /// a point is put on the curve there with the normal (0, 1, 0), and the
    /// handles of its keys of X, Y and Z are handed back through the
    /// pointers given (0 where none was made).
    void addVertexAtTime(const CMTime& t, double x, double y, double z, std::uint64_t* handleX = nullptr,
                         std::uint64_t* handleY = nullptr, std::uint64_t* handleZ = nullptr);
    /// Negates the normals of the selected control points' keys.
    void flipPointNormal();
    /// Negates the path's binormal where the curve menu was opened (the
    /// segment under that point), as one undo step.
    void flipCurveNormal();
    /// The film point the curve menu was opened at.
    void setMenuFilmCoords(double x, double y) { _menuFilmCoords[0] = x, _menuFilmCoords[1] = y; }
    /// The curve parameter (seconds of parameter time) of the point of the
    /// keyframed path nearest the film point (x, y); false without such a
    /// path or when the film point has no place on the layer's plane.
    bool getParameterU(double x, double y, double& u);
    /// The curve menu: a separator and "Text Path Flip Normal".
    std::shared_ptr<ui::Menu> buildCurveMenu();
    /// A curve menu as given with every curve flip item enabled.
    std::shared_ptr<ui::Menu> returnCurveMenu(std::shared_ptr<ui::Menu> menu);
    /// The base's point menu, a separator and "Text Path Flip Normal".
    std::shared_ptr<ui::Menu> buildPointMenu();
    /// A point menu as given with every flip item enabled (the base leaves
    /// items it does not handle itself disabled).
    std::shared_ptr<ui::Menu> returnPointMenu(std::shared_ptr<ui::Menu> menu);
    /// The path's colour, and the colour of a locked layer's path.
    static ui::Color motionPathOSCColor();
    static ui::Color motionPathLockedColor();
    /// Runs a command of the control's menus; false for an unknown one.
    bool performCommand(const std::string& command);

private:
    QVChannelBase* layerChannel(std::uint32_t id);
    /// Points the object delegate and the channel reference at the
    /// position channel of the current shape.
    void choosePositionChannel();
    /// Observes the layer's document (and no other) while it has one.
    void observeDocument();
    /// The layer's space to film: the world-to-film transform times the
    /// layer's transform at t.
    bool localToFilm(const CMTime& t, KWMatrix44Tmpl<double>& m);
    bool filmToLocal(const ui::Event& e, double& x, double& y);
    bool filmPointToLocal(double fx, double fy, double& x, double& y);
    /// The film point of a drawn handle, false when none is drawn there.
    bool handleFilmPoint(const Item& item, double& x, double& y);
    CMTime hostTime() const;
    /// Moves every control point by (dx, dy) of the layer's space from
    /// where it was at the press.
    void translatePath(double dx, double dy);

    static std::array<std::shared_ptr<HKKeyframeAsset>, 6> _vertexAssets;
    static std::shared_ptr<HKMultiResTexture> _textPathHandlesTexture;

    QVChannelRef _pChannelRef;
    std::vector<Item> _selection;
    std::vector<Item> _currentSelection;
    std::vector<Handle> _handles;
    bool _mouseIsDown = false;
    bool _capturing = false;
    /// A handle drag's snapping session, its press and the handle's film
    /// point at the press.
    bool _snapping = false;
    double _pressFilm[2] = {0.0, 0.0};
    double _handleStartFilm[2] = {0.0, 0.0};
    bool _hasHandleStart = false;
    double _menuFilmCoords[2] = {0.0, 0.0};
    /// The control points' x and y at a path translation's press.
    std::vector<std::pair<double, double>> _translateStart;
    void* _observedDocument = nullptr;
};
