#pragma once

// The canvas control of a selected sequence behaviour on a text layer: the
// glyph control's handles on the layer's focused glyph, editing the
// behaviour's own per-glyph target values (its sequence channels) instead
// of the glyph's style; beside them the sequence's current selection, the
// focused glyph's offset from its rest place and, in custom sequencing, the
// path the glyph follows over the behaviour's duration.

#include <Letterloom/UI/TXGlyphOSC.h>

#include <handlewick/HKTransformInfo.h>

#include <kernwell/KWRay3.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

#include <cstdint>
#include <memory>
#include <vector>

struct QVOSCColor;
class QVGLViewer;
class TXSequenceBehavior;
class TXSequenceOSC;

/// The transform of one glyph as the 3D tools see it, at one render state:
/// with a sequence control attached its position, rotation, scale and
/// local transforms are the sequence values', else the glyph's style's.
/// Copied freely; it holds the glyph (shared) and points at the viewer and
/// the control (not owned).
class TXUI_EXPORT TXGlyphTransformInfo : public HKTransformInfo {
public:
    TXGlyphTransformInfo(std::shared_ptr<TXTextObject> glyph, QVGLViewer* viewer, const QVRenderState& state,
                         TXSequenceOSC* sequence);
    ~TXGlyphTransformInfo() override;
    TXGlyphTransformInfo(const TXGlyphTransformInfo&);
    TXGlyphTransformInfo& operator=(const TXGlyphTransformInfo&);

    KWVector3<double> getPosition() const override;
    KWVector3<double> getRotation() const override;
    /// X and Y of the scale; Z is 0.
    KWVector3<double> getScale() const override;
    KWVector3<double> getPivot() const override;
    void getLocalToWorld(KWMatrix44Tmpl<double>& m) const override;
    void getLocalToParent(KWMatrix44Tmpl<double>& m) const override;
    /// The layer's matrix; m untouched when the glyph has no layer.
    void getParentToWorld(KWMatrix44Tmpl<double>& m) const override;
    void getWorldToFilm(KWMatrix44Tmpl<double>& m) const override;
    void getFilmToView(KWMatrix44Tmpl<double>& m) const override;
    void getWorldToView(KWMatrix44Tmpl<double>& m) const override;
    void getWorldToLocal(KWMatrix44Tmpl<double>& m) const override;
    void getWorldToParent(KWMatrix44Tmpl<double>& m) const override;
    void getParentToLocal(KWMatrix44Tmpl<double>& m) const override;
    void getWorldToEye(KWMatrix44Tmpl<double>& m) const override;
    KWRay3<double> getRay(const KWVector3<double>& point) const override;

    const std::shared_ptr<TXTextObject>& textObject() const { return _textObject; }
    /// Where the camera and the film and view transforms come from.
    QVGLViewer* viewer() const { return _viewer; }
    const QVRenderState& renderState() const { return *_state; }
    /// The sequence control the values come from; null from the glyph control.
    TXSequenceOSC* sequenceControl() const { return _sequence; }

private:
    void localMatrix(KWMatrix44Tmpl<double>& m, std::uint32_t extent) const;

    std::shared_ptr<TXTextObject> _textObject;
    QVGLViewer* _viewer = nullptr;
    std::unique_ptr<QVRenderState> _state;
    TXSequenceOSC* _sequence = nullptr;
};

class TXUI_EXPORT TXSequenceOSC : public TXGlyphOSC {
public:
    /// Added to the glyph control's parts: inside the focused glyph's box
    /// as the sequence values place it.
    static constexpr std::int32_t kSequenceGlyph = 12;
    /// Points of the custom path over the behaviour's duration.
    static constexpr std::int32_t kCustomPathSamples = 100;

    static const KWUUID& getClassID();

    /// Draws in view space. The control keeps no state of its own: the
    /// behaviour, its layer and the focused glyph are looked up on each use.
    TXSequenceOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~TXSequenceOSC() override;

    /// The control's object as a sequence behaviour; null for another object.
    TXSequenceBehavior* getSequenceBehavior() const;

    // --- Hooks of the glyph control ------------------------------------------------------------
    TXTextLayout* getElement() const override;
    /// 1 with a behaviour whose layer has a selected glyph, else 0: the
    /// glyph control's loops visit the first selected glyph only.
    std::uint32_t getGlyphSelectionSize() const override;
    QVChannelPosition3D* getOffsetChannel(const std::shared_ptr<TXTextStyle>* style) override;
    QVChannelScale3D* getScaleChannel(const std::shared_ptr<TXTextStyle>* style) override;
    QVChannelRotation3D* getRotationChannel(const std::shared_ptr<TXTextStyle>* style) override;
    QVChannelScale* getGlowScaleChannel(const std::shared_ptr<TXTextStyle>* style) override;
    QVChannelPosition* getGlowOffsetChannel(const std::shared_ptr<TXTextStyle>* style) override;
    QVChannelDouble* getDropShadowDistanceChannel(const std::shared_ptr<TXTextStyle>* style) override;
    QVChannelAngle* getDropShadowAngleChannel(const std::shared_ptr<TXTextStyle>* style) override;
    QVChannelScale* getDropShadowScaleChannel(const std::shared_ptr<TXTextStyle>* style) override;
    QVChannelQuad* getFourCornerChannel(const std::shared_ptr<TXTextStyle>* style, unsigned attribute) override;
    /// Each makes the channels the drag edits parameters of the behaviour
    /// (drop-shadow mode the distance, then the angle; glow mode the glow
    /// offset; else the position) and marks the layer's bounds stale.
    void offsetWillChange() override;
    void scaleWillChange() override;
    void rotationWillChange() override;
    void fourCornerWillChange() override;
    /// The glyph placed by the sequence channels' full values (not scaled
    /// by the glyph's influence), each only while its channel is on.
    void getTransformMatrix(KWMatrix44Tmpl<double>& m, const TXTextObject& glyph, const QVRenderParams& params,
                            bool withCharScale) override;
    /// In custom sequencing (with remapTime) the glyph's own delayed time,
    /// held within the keyframes' extent; else a copy of state.
    std::unique_ptr<QVRenderState> getRenderState(const QVRenderState& state, const TXTextObject* glyph,
                                                  bool remapTime) override;
    std::uint32_t getOSCMode() const override;
    unsigned getTransformScope() const override { return kLocal; }
    bool scalePositionByFontSize() const override;
    bool useCurrentSequenceValues() const override { return false; }
    bool isGlyphOSC() const override { return false; }
    bool drawMultipleSelectionBoxes() const override { return false; }
    bool showSelectedOSC() override { return false; }
    bool scaleAffectsOffset() const override { return false; }

    // --- Events and drawing ---------------------------------------------------------------------
    /// The glyph control's parts; on a glyph or on nothing, 12 inside the
    /// focused glyph's sequence-placed box.
    std::int32_t hitCheck(const ui::Event& e) override;
    /// Nothing beside the glyphs (part 13); else the focused glyph becomes
    /// the current one (the selection reduced to it when it lacks it) and
    /// the glyph control's press runs.
    void mouseDown(const ui::Event& e) override;
    /// Lets the canvas rebuild its controls again, then the glyph control's release.
    void mouseUp(const ui::Event& e) override;
    /// The selection range, then the custom path (custom sequencing) or the
    /// focused glyph's box, offset and variance lines; then the handles.
    void draw() override;

    /// The glyph's transform for the 3D tools, in the sequence values.
    TXGlyphTransformInfo getGlyphTransformInfo(std::shared_ptr<TXTextObject> glyph,
                                               const QVRenderState& state) override;

    /// Makes the sequence channel of that identifier a parameter of the
    /// behaviour (its own undo step) when it is not one yet; the canvas
    /// keeps its controls until the release.
    void addParamToSequenceBH(std::uint32_t id);
    /// The path's segments cut at the camera's near plane (edge i from
    /// point i to point i + 1, the last back to the first), and whether
    /// each is seen; without a near plane every edge is whole and seen.
    void clipPath(const std::vector<KWVector3<double>>& points, std::vector<KWVector3<double>>& edges,
                  std::vector<bool>& visible);
    void drawSelectionRange(const QVRenderState& state, const KWMatrix44Tmpl<double>& worldToView);
    void drawCustomPath(const QVRenderState& state, const KWMatrix44Tmpl<double>& worldToView);

    // --- What the last drawing pass drew, in view pixels ---------------------------------------
    struct Quad {
        KWVector2<double> corners[4];
        float alpha = 0;
    };
    struct Line {
        KWVector2<double> from, to;
    };
    const std::vector<Quad>& selectionRange() const { return _selectionRange; }
    /// The custom path's sample points (before the view transform) and the
    /// drawn segments.
    const std::vector<KWVector3<double>>& customPathSamples() const { return _customPathSamples; }
    const std::vector<Line>& customPath() const { return _customPath; }
    const std::vector<Line>& glyphBox() const { return _glyphBox; }
    const std::vector<Line>& offsetLine() const { return _offsetLine; }
    const std::vector<Line>& varianceLine() const { return _varianceLine; }
    /// The varied end point of the last pass (the glyph's pivot at the end
    /// time, in the world), when a variance line was drawn.
    const KWVector3<double>& varianceEnd() const { return _varianceEnd; }

private:
    void drawPath(const KWVector3<double>& a, const KWVector3<double>& b, const KWMatrix44Tmpl<double>& V,
                  const QVOSCColor& color, std::vector<Line>& out);
    void drawGlyphBox(const TXTextObject& glyph, const QVRenderState& state, const KWMatrix44Tmpl<double>& V);

    std::vector<Quad> _selectionRange;
    std::vector<KWVector3<double>> _customPathSamples;
    std::vector<Line> _customPath, _glyphBox, _offsetLine, _varianceLine;
    KWVector3<double> _varianceEnd{0, 0, 0};
};
