#pragma once

#include <handlewick/HKDrawing.h>
#include <handlewick/HKMotionPathBase.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <memory>

class HKMultiResTexture;
class QVObjectManipulator;
class QVSceneNode;

/// The path of a motion-path behaviour: the kit asks the subclass for the
/// behaviour's channels and its path shape, and for the samples of a shape
/// whose outline is the path. The subclass observes its document while
/// _isObserving and marks the path dirty when something it draws changed
/// (notify).
class HK_EXPORT HKMotionPath : public HKMotionPathBase {
public:
    HKMotionPath(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~HKMotionPath() override;

    /// The behaviour's channels (null in the base: no behaviour).
    virtual QVChannelBase* getPosition();
    virtual QVChannelBase* getEndPointChan();
    virtual QVChannelBase* getGeometryChan();
    virtual QVChannelBase* getOffsetChan();
    virtual QVChannelBase* getRadiusChan();
    virtual QVChannelBase* getRectSizeChan();
    virtual QVChannelBase* getWaveAmplitudeChan();
    virtual QVChannelBase* getWaveFrequencyChan();
    virtual QVChannelBase* getWavePhaseChan();
    virtual QVChannelBase* getWaveDampingChan();
    /// The path shape (0 in the base) and whether the path follows the
    /// object's transform.
    virtual int getShape();
    virtual bool transformPath();
    virtual QVSceneNode* getSceneNode();
    virtual QVSceneNode* getAssociatedSceneNode();
    virtual QVObjectManipulator* getObjectManipulator();
    /// The samples of the shape whose outline is the path: the number of X
    /// samples, plus one when the shape is closed; 0 (the base) for none.
    virtual int getShapeSamples(std::vector<double>& x, std::vector<double>& y, std::vector<double>& z,
                                std::vector<double>& t);
    /// A document notification pass with flags (the base ignores it).
    virtual void notify(unsigned flags);

    /// The path by shape: 0 and 1 the keyframed position between its first
    /// and last key (1 closed); 2 an ellipse, 3 a rectangle, 4 a wave from
    /// the channels' values at time zero; any other the samples of the
    /// geometry's outline (getShapeSamples), closed when it answered one
    /// more than its X samples.
    bool buildPathSamples(std::vector<KWVector3<double>>& samples) override;

    bool isObserving() const { return _isObserving; }

    // --- Points of the path's channels ---------------------------------------------------------
    //
    // The channels of a path's points keep x times the pixel aspect ratio
    // of the object's scene; the object's own space does not.

    /// The pixel aspect ratio of the object's scene (1 in the base).
    virtual double getPixelAspectRatio();
    /// A point of the object's space into the channels' (x times the pixel
    /// aspect ratio). z is left alone.
    void convertPoint(double* x, double* y, double* z);
    /// A point as the channels keep it into the object's space (x divided
    /// by the pixel aspect ratio; unchanged for a ratio that is zero or not
    /// finite). z is left alone.
    void inverseConvertPoint(double* x, double* y, double* z);
    /// The drawn path's unit direction (film space, z 0) at its start, or
    /// at its end with atEnd: from its first (last) point to the next
    /// (from the one before) that differs; (1, 0, 0) for a path drawn with
    /// fewer than two distinct points. Brings the drawn points up to date
    /// first (update).
    KWVector3<double> directionAtStartOrEndOfPath(bool atEnd);

    // --- Drawing through a matrix ----------------------------------------------------------------
    //
    // The path controls draw in the drawing space of the kit (film space);
    // M maps a point of the path's space into it.

    /// One vertex: (x, y, z) through M, divided by w.
    static void drawVertexInViewCoords(const KWMatrix44Tmpl<double>& M, double x, double y, double z);
    /// The texture centred on (x, y, z) through M, at its own size in view
    /// points whatever the zoom; while picking, its box (under the current
    /// name). Nothing for no texture or a point that maps to no place.
    void drawVertexHandleInViewCoords(const KWMatrix44Tmpl<double>& M, double x, double y, double z,
                                      const HKMultiResTexture* texture);
    /// The control polygon of a keyframed path (shapes 0 and 1 with two or
    /// more points): a faint line from point to point through M, back to
    /// the first for shape 1. Drawn with mode 0 only (it is never picked).
    void drawControlPolygon(const KWMatrix44Tmpl<double>& M, int mode);
    /// The drawing space's units per view pixel (1 without a drawing
    /// space).
    double drawingUnitsPerPixel();
    /// The colour the path's line is drawn in (setPathColor); nothing for an
    /// unset colour.
    void setPlayerOSCMotionPathStroke(const HKColor& colour)
    {
        if (colour.set)
            setPathColor(colour.r, colour.g, colour.b, colour.a);
    }
    /// The image a subclass draws its shape's handles with (none in the
    /// base).
    void setHandlesTexture(std::shared_ptr<HKMultiResTexture> texture) { _handlesTexture = std::move(texture); }
    const std::shared_ptr<HKMultiResTexture>& handlesTexture() const { return _handlesTexture; }

    // --- Drags ---------------------------------------------------------------------------------

    /// A drag's move (dx, dy) from its press, kept to one axis while Shift
    /// is held: the first move that is not zero chooses the axis of its
    /// larger component (_constrainMove 1 horizontal, 2 vertical) and later
    /// moves keep to it; letting Shift go frees the move and the choice.
    void constrainMove(double& dx, double& dy, bool shift);
    /// The axis a Shift drag keeps to (0 none yet, 1 x, 2 y).
    int constrainedAxis() const { return _constrainMove; }
    /// Whether the drag moves the whole path rather than a point.
    bool isTranslatingPath() const { return _translatePath; }

protected:
    bool _isObserving = false;
    /// The press was on the path's line: the drag moves every point of it.
    bool _translatePath = false;
    /// 0 free, 1 the drag keeps to x, 2 to y (constrainMove).
    int _constrainMove = 0;
    std::shared_ptr<HKMultiResTexture> _handlesTexture;
};
