#pragma once

// The 3D scale handles the glyph control shows on glyphs of 3D text: the
// kit's scale gizmo, told which point of a glyph's box stays fixed while a
// handle is dragged, and never scaling incrementally (every step scales the
// values at the press).

#include <Letterloom/UI/LetterloomUIExport.h>

#include <handlewick/HKScale3D.h>
#include <handlewick/HKScale3DImpl.h>
#include <handlewick/HKScale3DOSC.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

#include <memory>
#include <vector>

class TXTextObject;

/// The scale tool of a glyph's 3D scale control.
class TXUI_EXPORT TXGlyphScale3DOSC : public HKScale3DOSC {
public:
    using HKScale3DOSC::HKScale3DOSC;
    /// Glyphs are always scaled from their values at the press.
    virtual bool scaleIncrementally() const { return false; }
    /// The factors of a drag step: the kit's computation, unchanged.
    static bool calcDelta(std::int32_t part, const HKTransformFrame& info, const KWVector3<double>& start,
                          const KWVector3<double>& now, KWVector3<double>& out);
};

/// The maths of a glyph's 3D scale control; makes its scale tool.
class TXUI_EXPORT TXGlyphScale3DImpl : public HKScale3DImpl {
public:
    virtual ~TXGlyphScale3DImpl() = default;
    virtual std::unique_ptr<HKScale3DOSC> makeNewScale3DTool(HKHostDelegate* host, HKViewDelegate* view,
                                                             HKObjectDelegate* object, QVChannelBase* channel) const;
};

/// A glyph's 3D scale control. Its object delegate is the glyph control's
/// (a TXGlyphOSCObjectDelegate): the gizmo stands at the focused glyph's
/// pivot on its axes, and a drag scales the selected glyphs through the
/// glyph control, one undo step per drag.
class TXUI_EXPORT TXGlyphScale3D : public HKScale3D {
public:
    using HKScale3D::HKScale3D;
    ~TXGlyphScale3D() override;

    bool getTransformInfo(HKTransformFrame& info) override;
    bool getViewRay(const ui::Event& e, KWRay3<double>& ray) override;
    /// Opens the capture, then takes the glyph control's start snapshot.
    bool beginScale(std::int32_t part, const HKTransformFrame& atPress) override;
    void scaleBy(const KWVector3<double>& factors, const ui::Event& e) override;
    void endScale() override;

    static std::unique_ptr<TXGlyphScale3DImpl> makeNewScale3DImpl();

    /// The glyph's local volume through its local-to-world matrix (both
    /// from the object delegate; an all-zero box and the identity without
    /// one), its twelve edges drawn as lines in view pixels in the glyph
    /// control's secondary line colour. Answers the edges drawn (view
    /// pixels, each edge's two ends).
    std::vector<KWVector2<double>> drawBoundingBox(const TXTextObject& glyph);

    /// The face of the box the active handle sits on. The kit's gizmo has
    /// its handles at the ends of the axes, all seen on the front face (0);
    /// -1 when no scale part is active.
    virtual int activeFace() const;
    /// The handle's index within its face: the active part less the kit's
    /// base part.
    int activeHandle() const { return _activePart - HKScale3DImpl::kPartBase; }
    /// Whether the pointer's press belongs to this control: one of its
    /// scale handles is the active part (the glyph control hands the press,
    /// the drag and the release to it then).
    bool hasFocus() const { return HKScale3DImpl::isScalePart(_activePart); }

    /// The point of box that stays fixed while handle (0…8) of face (0…5)
    /// is dragged. Faces and handles out of range keep (x min, y min,
    /// z max), but face 5 always takes x max.
    static KWVector3<double> AnchorForFace(const KWBox<double>& box, int face, int handle);

    /// The anchor of the active handle for glyph: against box when given
    /// (the glyph's box at the drag's start), else against the glyph's
    /// bounding volume at the host's time (time zero without a host).
    void getAnchor(double* x, double* y, double* z, const TXTextObject& glyph, const KWBox<double>* box) const;

private:
    bool _capturing = false;
};
