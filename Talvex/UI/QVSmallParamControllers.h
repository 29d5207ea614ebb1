#pragma once

// Controllers that adapt a kit row to one kind of channel, and the holder of
// the library's movie previews.

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVChanSceneNodeRefController.h>
#include <Talvex/UI/QVYtChanLabelCltr.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/QVChanParamControllers.h>
#include <paneline/QVViewController.h>

#include <kernwell/KWURL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class FLMovieClip;
class KWBitmap;
class QVChannelShape;
class QVChannelVertexFolder;
class QVDocument;
class QVMotionPathBehavior;
class QVRotoshape;
class QVLayeredMaterial;
class QVMaterialLayerBase;
class WGButton;
class WGTextField;

/// A button channel shown as a titled push button (the media item's
/// reconnect and replace buttons), never narrower than 150 points.
class QV_EXPORT QVReplaceMediaController : public QVViewController {
public:
    static constexpr double kMinWidth = 150.0;
    QVReplaceMediaController(QVChannelBase* channel, YNBuildContext* context);
    ~QVReplaceMediaController() override;
    WGButton* button() const { return _pButton.get(); }
    void update() override {}
    void enable() override {}
    void disable() override {}
    /// The view is the two columns wide, its height kept.
    void resizeColumnsLabelWidth(double labelWidth, double paramWidth) override;
    /// Runs the button channel's callback (nothing for another channel).
    void doButtonAction(void* sender);

    /// Nib outlet.
    std::shared_ptr<WGButton> _pButton;
};

/// The label of an enable folder shown as a unit; its reset (the row's
/// parameter menu) enables the folder and every associated one in one undo
/// step, "Undo Folder Reset", and posts 0x800000.
class QV_EXPORT QVEnableFolderLabelCtlr : public QVChanLabelController {
public:
    using QVChanLabelController::QVChanLabelController;
    /// The folders are the label's (or its row's) own: `channel` names the
    /// row's channel and is not read.
    void resetChannel(QVChannelBase* channel) override;
};

/// A material layer's subtype pop-up: a subtype change that recolours a
/// metal layer's gradient tells the delegate of the gradient too, so that
/// its undo takes the gradient with it.
class QV_EXPORT QVMaterialLayerSubtypeEnumController : public QVChanEnumController {
public:
    using QVChanEnumController::QVChanEnumController;
    bool isKindOfClass(const std::string& name) const override;
    void setValue(double value, QVChannelBase* channel, const CMTime& time) override;
};

/// The image sub-channel of an image-with-options channel.
class QV_EXPORT QVChannelImageForImageWithOptionsController : public QVChannelMoveableImageController {
public:
    using QVChannelMoveableImageController::QVChannelMoveableImageController;
    bool isKindOfClass(const std::string& name) const override;
};

/// The label of 3D boolean channels: the application's label as it is.
class QV_EXPORT QVYtChanBool3DLabelCtlr : public QVYtChanLabelCltr {
public:
    using QVYtChanLabelCltr::QVYtChanLabelCltr;
};

// --- Vertex lists ----------------------------------------------------------------------------

/// The number fields of a vertex row, X, Y and (in 3D) Z, in a holder at
/// the row's value column. Each field shows its coordinate; a number typed
/// into one (Return) is handed to the row with the other coordinates as
/// their fields show them. Each field carries the accessibility texts of
/// its axis and the vertex's one-based number.
class QV_EXPORT QVVertexFields {
public:
    /// Hands the row the three coordinates after an edit of a field.
    using Edit = std::function<void(const double* values)>;
    /// The keys of the three fields' accessibility texts.
    static const char* const kAccessibilityKeys[3];

    /// `frames` are the fields' frames in a holder `holderHeight` high laid
    /// at the value column of `row` (x = labelWidth).
    /// The frames of the X and Y fields of 2D rows: 40 points each, 4
    /// apart, so that a row's own button at 87 points into the value
    /// column stays clear.
    static std::vector<ui::Rect> frames2D(bool isHUD);
    /// The frames of the X, Y and Z fields of 3D rows.
    static std::vector<ui::Rect> frames3D(bool isHUD);
    /// The height of a row holding the fields.
    static double rowHeight(bool is3D, bool isHUD);

    QVVertexFields(ui::View& row, double labelWidth, double holderHeight, const std::vector<ui::Rect>& frames,
                   bool isHUD, Edit edit);
    ~QVVertexFields();
    std::size_t count() const { return _fields.size(); }
    WGTextField* field(std::size_t axis) const { return axis < _fields.size() ? _fields[axis].get() : nullptr; }
    ui::View* holder() const { return _holder.get(); }
    /// Tags each field for accessibility: the key's text from the string
    /// table filled with `number` as its help, that text in lower case as
    /// its description.
    void tag(std::size_t number);
    /// Gives `view` the text of `key` filled with `number` as its help and
    /// that text in lower case as its description (nothing without a view).
    static void setAccessibilityTag(const char* key, ui::View* view, std::size_t number);
    void show(const double* values);
    void setEnabled(bool on);
    /// The holder moves with the value column.
    void setLabelWidth(double labelWidth);

    /// The text of an accessibility key filled with the vertex's number
    /// (the string table's text read with one integer field; any other
    /// text as it stands).
    static std::string accessibilityText(const char* key, std::size_t number);

private:
    std::shared_ptr<ui::View> _holder;
    std::vector<std::shared_ptr<WGTextField>> _fields;
};

/// A vertex row's base: a labelled row whose number fields (one per axis)
/// follow its enabled state and label column.
class QV_EXPORT QVVertexFieldsController : public QVLabeledParamController {
public:
    using QVLabeledParamController::QVLabeledParamController;
    ~QVVertexFieldsController() override;
    QVVertexFields* fields() const { return _fields.get(); }
    void enable() override;
    void disable() override;
    void resizeColumnsLabelWidth(double labelWidth, double paramWidth) override;

protected:
    std::unique_ptr<QVVertexFields> _fields;
};

/// One row of a vertex list: the vertex's X, Y and Z, read from and written
/// to the keyframes of a 3D position channel's sub-channels at the vertex's
/// time (its index in seconds; vertex 0 has no keys and moves the object).
class QV_EXPORT QVVertexPosition3DController : public QVVertexFieldsController {
public:
    QVVertexPosition3DController(QVChannelBase* channel, std::size_t index, YNBuildContext* context);
    std::size_t index() const { return _index; }
    /// The vertex in the space shown.
    void get(double& x, double& y, double& z);
    void set(double x, double y, double z);
    std::string displayedValue() override;
    bool setValueFromString(const std::string& text) override;
    virtual void localToGlobal(double&, double&, double&) {}
    virtual void globalToLocal(double&, double&, double&) {}
    virtual void setObjectTranslation(double, double, double) {}
    /// The keys of the X, Y and Z sub-channels at the vertex's time, taken
    /// when the row is made (0: none).
    std::uint64_t associatedHandleX() const { return _handleX; }
    std::uint64_t associatedHandleY() const { return _handleY; }
    std::uint64_t associatedHandleZ() const { return _handleZ; }
    /// The value scale of the channel's X sub-channel (1 without one), and
    /// of each sub-channel (valueScale without a channel).
    double valueScale() const;
    double xScale() const;
    double yScale() const;
    double zScale() const;
    /// The X, Y and Z fields: outside a HUD at (0, 7, 56, 16), (60, 7, 56,
    /// 16) and (120, 7, 56, 16) of the value column, in a row 26 high.
    void update() override;

protected:
    std::uint64_t _handleX = 0, _handleY = 0, _handleZ = 0;

private:
    std::size_t _index;
};

/// One point of a list of 2-D points kept as keyframes: point i (i ≥ 1) is
/// the key of the X and of the Y sub-channel at i seconds; point 0 stands
/// for the object's own position, which the row neither shows nor edits.
class QV_EXPORT QVVertex2DController : public QVVertexFieldsController {
public:
    /// The time of point i.
    static CMTime pointTime(std::size_t index);

    QVVertex2DController(QVChannelBase* channel, std::size_t index, YNBuildContext* context);
    std::size_t associatedIndex() const { return _index; }
    /// The point in the space shown: (0, 0) for point 0 or a point without a
    /// key on either axis.
    void get(double& x, double& y);
    /// Sets both keys (point 0 moves the object instead).
    void set(double x, double y);
    std::string displayedValue() override;
    /// "x, y" (finite numbers).
    bool setValueFromString(const std::string& text) override;
    virtual void localToGlobal(double&, double&) {}
    virtual void globalToLocal(double&, double&) {}
    virtual void setObjectTranslation(double, double) {}
    /// No keyframe handles here.
    std::uint64_t associatedHandleX() const { return 0; }
    std::uint64_t associatedHandleY() const { return 0; }
    /// The X and Y fields (QVVertexFields::frames2D).
    void update() override;

private:
    std::size_t _index;
};

/// The group that holds a vertex list's rows; for a shape's curve its
/// collapsed state is kept in the curve (fold flag 4), so it outlives a
/// rebuild of the inspector.
class QV_EXPORT QVShapeVertexGroupController : public QVViewControllerGroup {
public:
    QVShapeVertexGroupController(QVChannelBase* channel, YNBuildContext* context);
    /// The curve's flag for a curve channel, else the group's own state.
    bool isFolded() const;
    void setFolded(bool on);

private:
    bool _folded = false;
};

/// The vertex list of a channel: a bold heading and an indented group of one
/// row per vertex, made by newVertexController, each labelled with its
/// number ("Vertex Controller Vertex" with i + 1).
class QV_EXPORT QVVerticesController : public QVViewController {
public:
    QVVerticesController(QVChannelBase* channel, YNBuildContext* context);
    /// Builds the heading and the rows (subclasses answer the hooks first).
    void build(YNBuildContext* context);
    virtual std::size_t getNumberOfVertices(QVChannelBase*) { return 0; }
    virtual std::unique_ptr<QVViewController> newVertexController(QVChannelBase*, std::size_t, YNBuildContext*)
    {
        return nullptr;
    }
    /// The group the rows go in (an indented group of the channel here).
    virtual std::unique_ptr<QVViewControllerGroup> newVertexGroupController(QVChannelBase* channel,
                                                                            YNBuildContext* context);
    /// The controls in the heading's value column: nothing here (a blank
    /// controller without channel).
    virtual std::unique_ptr<QVViewController> allocMainController(QVChannelBase* channel, YNBuildContext* context);
    /// The heading's value-column controller.
    QVViewController* mainController() const { return _main; }
    /// Rows are never selected.
    bool isSelected() const { return false; }
    /// Each row whose X keyframe is locked, or whose shape vertex is
    /// locked, is disabled.
    void updateLockFlags();
    /// Shows the rows or hides them as the group's folded state says.
    void twiddle() override;
    /// Values changed (0x4, 0x8) refresh the rows unless the change is the
    /// owner's own rewrite (0x1000000).
    void notify(std::uint32_t flags) override;
    QVViewControllerGroup* rows() const { return _rows; }
    /// The vertex rows in list order.
    const std::vector<QVViewController*>& vertexControllers() const { return _verticesController; }

private:
    QVViewControllerGroup* _rows = nullptr;
    QVViewController* _main = nullptr;
    std::vector<QVViewController*> _verticesController;
};

/// The vertex list of shapes: one row per control point of a shape's curve
/// channel (none for any other channel).
class QV_EXPORT QVShapeVerticesController : public QVVerticesController {
public:
    using QVVerticesController::QVVerticesController;
    /// A built list of a shape's curve with the shapes framework's rows.
    static std::unique_ptr<QVShapeVerticesController> make(QVChannelBase* channel, YNBuildContext* context);
    std::size_t getNumberOfVertices(QVChannelBase* channel) override;
    std::unique_ptr<QVViewController> newVertexController(QVChannelBase* channel, std::size_t index,
                                                          YNBuildContext* context) override;
    std::unique_ptr<QVViewControllerGroup> newVertexGroupController(QVChannelBase* channel,
                                                                    YNBuildContext* context) override;
    /// The curve's animation menu (a QVChanShapeController).
    std::unique_ptr<QVViewController> allocMainController(QVChannelBase* channel, YNBuildContext* context) override;
};

/// The row of a shape channel: the animation menu only (the number field
/// and slider hidden), at least 150 points wide.
class QV_EXPORT QVChanShapeController : public QVChanDoubleController {
public:
    QVChanShapeController(QVChannelBase* channel, YNBuildContext* context);
    bool isKindOfClass(const std::string& name) const override;
};

/// One control point of a motion path, shown in the object's space: the
/// path's offsets plus the object's starting position (for an object that
/// is no transform node, the offsets as they are). The row has neither
/// animation indicator nor parameter menu; it is disabled while the point's
/// X key is locked. The path's first point (no keys) moves the object.
class QV_EXPORT QVMotionPathVertexController : public QVVertexPosition3DController {
public:
    QVMotionPathVertexController(QVChannelBase* channel, std::size_t index, YNBuildContext* context);
    /// The motion path whose channel tree holds the row's channel, or null.
    QVMotionPathBehavior* motionPath() const;
    void localToGlobal(double& x, double& y, double& z) override;
    void globalToLocal(double& x, double& y, double& z) override;
    /// Moves the object at the start of the path's time extent by the point,
    /// which the base hands over already in the path's own space.
    void setObjectTranslation(double x, double y, double z) override;
    /// Whether the row can be edited: the kit's state, and the point's X key
    /// unlocked on the path's position.
    bool isVertexEnabled();
    void updateEnableState() override;
    /// A point without keys on some axis moves the object: its position is
    /// recorded for undo first.
    void aboutToChangeChannel(QVChannelBase* channel = nullptr) override;
    /// The path's own changes of its position while it rebuilds (0x1000000)
    /// leave the row alone.
    void notify(std::uint32_t flags) override;
    QVDocument* document() const;

private:
    QVMotionPathVertexController(QVChannelBase* channel, std::size_t index, YNBuildContext* context, bool indicator,
                                 bool menu);
    void offsetByStart(double& x, double& y, double& z, double sign);
};

/// One vertex of a shape's outline: its X and Y at the current time, read
/// from and written to the shape channel's point (the shapes framework's
/// vertex row).
class QV_EXPORT QVShapeVertexController : public QVVertexFieldsController {
public:
    QVShapeVertexController(QVChannelBase* channel, std::size_t index, YNBuildContext* context);
    std::size_t index() const { return _index; }
    /// The row's shape channel, or null.
    QVChannelShape* getShape() const;
    /// The vertex at the current time; (0, 0) for an index the curve no
    /// longer has (a vertex removed before the rows were rebuilt).
    void get(double& x, double& y);
    /// One edit of the point at the current time: the shape is told, renders
    /// are stopped, the curve is keyed there when animated, the point set and
    /// the shape marked dirty. Nothing for a missing or locked vertex or a
    /// value that is no finite number.
    bool set(double x, double y);
    /// The kit's state, and false while the curve locks the vertex.
    bool isVertexEnabled() const;
    void updateEnableState() override;
    std::string displayedValue() override;
    /// "x, y" (finite numbers), as one edit of the point.
    bool setValueFromString(const std::string& text) override;

    double valueScale() const { return 1.0; }
    std::string suffixString() const { return {}; }
    double sliderMin() const { return 0.0; }
    double sliderMax() const { return 100.0; }
    double chanMin() const;
    double chanMax() const;
    double fineIncrement() const { return 0.01; }
    double coarseIncrement() const { return 1.0; }
    /// The two halves of the curve's vertex at the row's index (none past
    /// the curve's end).
    QVChannelVertexFolder* associatedHandleX() const;
    QVChannelVertexFolder* associatedHandleY() const;
    /// The X and Y fields (QVVertexFields::frames2D).
    void update() override;

private:
    std::size_t _index;
};

/// The application's shape vertex row: a toggle that switches the shape's
/// behaviours off for this vertex (shown only while the shape has any).
class QV_EXPORT QVYtShapeVertexController : public QVShapeVertexController {
public:
    QVYtShapeVertexController(QVChannelBase* channel, std::size_t index, YNBuildContext* context);
    ~QVYtShapeVertexController() override;
    void update() override;
    /// The toggle was clicked: ON switches the shape's behaviours off for
    /// the vertex; the shape redraws and the row refreshes.
    void enableBehaviors(WGButton& toggle);
    QVRotoshape* getRotoshape() const;
    QVDocument* document() const;
    void notify(std::uint32_t flags) override;
    WGButton* behaviorToggle() const { return _behavior.get(); }

private:
    std::shared_ptr<WGButton> _behavior;
};

/// A motion path's vertices: its position's keys while the path shape is a
/// spline (0 or 1); the other shapes have none to edit.
class QV_EXPORT QVMotionPathVerticesController : public QVVerticesController {
public:
    using QVVerticesController::QVVerticesController;
    static std::unique_ptr<QVMotionPathVerticesController> make(QVChannelBase* channel, YNBuildContext* context);
    std::size_t getNumberOfVertices(QVChannelBase* channel) override;
    std::unique_ptr<QVViewController> newVertexController(QVChannelBase* channel, std::size_t index,
                                                          YNBuildContext* context) override;
};

/// The application's shapes' vertex list, with the application's vertex rows.
class QV_EXPORT QVYtShapeVerticesController : public QVShapeVerticesController {
public:
    using QVShapeVerticesController::QVShapeVerticesController;
    static std::unique_ptr<QVYtShapeVerticesController> make(QVChannelBase* channel, YNBuildContext* context);
    std::unique_ptr<QVViewController> newVertexController(QVChannelBase* channel, std::size_t index,
                                                          YNBuildContext* context) override;
};

// --- Movie previews ---------------------------------------------------------------------------

/// A movie of the library's previews: its file, opened through the footage
/// reader on first use.
class QV_EXPORT QVMovieLayerMovie {
public:
    explicit QVMovieLayerMovie(KWURL url) : _url(std::move(url)) {}
    const KWURL& url() const { return _url; }
    /// The frame (null when the file does not open or has no such frame).
    std::shared_ptr<KWBitmap> frameAt(std::uint64_t index);

private:
    KWURL _url;
    std::shared_ptr<FLMovieClip> _clip;
    bool _tried = false;
};

/// The view that plays a movie: it draws the movie's current frame.
class QV_EXPORT QVMovieLayer : public ui::View {
public:
    using ui::View::View;
    void setMovie(std::shared_ptr<QVMovieLayerMovie> movie);
    const std::shared_ptr<QVMovieLayerMovie>& movie() const { return _movie; }
    void play() { _playing = true; }
    void stop() { _playing = false; }
    bool isPlaying() const { return _playing; }
    std::uint64_t currentFrame() const { return _frame; }
    /// Shows the next frame while playing (the caller's clock drives it).
    void step();
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    std::shared_ptr<QVMovieLayerMovie> _movie;
    bool _playing = false;
    std::uint64_t _frame = 0;
};

/// Answers the real movie of a preview that shows a placeholder.
class QV_EXPORT QVMovieLayerPlaceholderDelegate {
public:
    virtual ~QVMovieLayerPlaceholderDelegate() = default;
    virtual std::shared_ptr<QVMovieLayerMovie> realMovieForMovieView(void* view) = 0;
};

/// The holder of one movie preview of the library.
class QV_EXPORT QVQTMovieLayer {
public:
    QVQTMovieLayer();
    ~QVQTMovieLayer();
    /// Made on first use.
    const std::shared_ptr<QVMovieLayer>& layer();
    /// A placeholder is swapped for the real movie once, when the delegate
    /// has it; then the movie plays.
    void play();
    bool isPlaceholderMovie() const { return _isPlaceholderMovie; }
    void setIsPlaceholderMovie(bool on) { _isPlaceholderMovie = on; }
    QVMovieLayerPlaceholderDelegate* placeholderDelegate() const { return _placeholderDelegate; }
    void setPlaceholderDelegate(QVMovieLayerPlaceholderDelegate* d) { _placeholderDelegate = d; }

private:
    std::shared_ptr<QVMovieLayer> _layer;
    bool _isPlaceholderMovie = false;
    QVMovieLayerPlaceholderDelegate* _placeholderDelegate = nullptr;
};

/// Registers the nib "ReplaceMedia" and the controller classes named by channels.
QV_EXPORT void QVRegisterSmallParamControllers();
