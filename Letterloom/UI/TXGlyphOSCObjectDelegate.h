#pragma once

// The glyph control's object delegate (the focused glyph as the object the
// generic 3D tools edit) and the free functions the glyph control and its
// 3D tools share.

#include <Letterloom/UI/LetterloomUIExport.h>

#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWQuat.h>
#include <kernwell/KWRay3.h>
#include <kernwell/KWVector3.h>

#include <cstdint>
#include <memory>
#include <vector>

class TXGlyphOSC;
class TXTextLayout;
class TXTextObject;
class TXTextStyle;
struct TXComposedCharacter;

/// The object delegate of a glyph control's 3D tools: it answers for the
/// layer's focused glyph what the canvas's delegate answers for a whole
/// node (volume, matrices, pivot, position, scale, rays), and writes the
/// glyph's character style. Every read and write goes through the glyph
/// control's hooks, so a subclass of the control (the sequence control)
/// redirects the delegate too. Reads use the control's render state for
/// the glyph, remapped unless the control is moving; writes the unremapped
/// one. The layer is the delegate's scene node when that is a text layer,
/// else the glyph control's element.
class TXUI_EXPORT TXGlyphOSCObjectDelegate : public QVOSCObjectDelegate {
public:
    TXGlyphOSCObjectDelegate(QVChannelBase* channel, HKHostDelegate* host, HKViewDelegate* view);
    ~TXGlyphOSCObjectDelegate() override;

    /// Not owned; the glyph control sets itself right after making the delegate.
    TXGlyphOSC* glyphOSC() const { return _glyphOSC; }
    void setGlyphOSC(TXGlyphOSC* control) { _glyphOSC = control; }

    TXTextLayout* textLayer();
    /// The glyph at the layer's focused glyph index, or none.
    std::shared_ptr<TXTextObject> focusedTextObject();

    /// The glyph's bounding volume for controls at the host's state; where
    /// the layer's scale takes part in its layout, each extent divided by
    /// the glyph's Scale at the host's time. Empty without a glyph.
    KWBox<double> getLocalVolume();
    KWBox<double> getLocalVolume(const TXTextObject& glyph);
    void getLocalToWorld(KWMatrix44Tmpl<double>& m);
    void getLocalToWorld(KWMatrix44Tmpl<double>& m, const TXTextObject& glyph);
    /// Always flattened, whatever flatten says (the host's state, not the
    /// control's render-state hook).
    void getLocalToWorldWithFlattening(KWMatrix44Tmpl<double>& m, bool flatten);
    /// The glyph-to-layer matrix (transform depth 1), with and without the
    /// character scale.
    void getLocalToParent(KWMatrix44Tmpl<double>& m, bool flatten);
    void getLocalToParentBeforeScale(KWMatrix44Tmpl<double>& m, bool flatten);
    /// The glyph's matrix, box and pivot at the drag's start.
    void getLocalToWorldBeforeScale(KWMatrix44Tmpl<double>& m, bool flatten);
    KWBox<double> getLocalVolumeBeforeScale();
    KWVector3<double> getPivotBeforeScale();
    /// The glyph's Scale at the host's time; pivot and Offset at the time
    /// of the read state. (0, 0, 0) without a glyph or style (Scale 1s).
    KWVector3<double> getScale();
    KWVector3<double> getPivot();
    KWVector3<double> getPosition();
    /// Write the glyph's Offset and Scale at the time of the write state.
    void setPosition(const KWVector3<double>& p);
    void setScale(const KWVector3<double>& s);
    /// The canvas ray through point in the glyph's space at the drag's
    /// start; (point, (0, 0, −1)) without a focused glyph.
    KWRay3<double> computeRay(const KWVector3<double>& point, bool flatten);
    /// Hands the factors to the glyph control's scale (hit part 0).
    void updateScale(const KWVector3<double>& scale, const KWVector3<double>& translate, const ui::Event* e);

private:
    std::unique_ptr<QVRenderState> readState(const TXTextObject& glyph, bool remap);
    std::shared_ptr<TXTextStyle> styleOf(const TXTextObject& glyph) const;

    TXGlyphOSC* _glyphOSC = nullptr;
};

/// The X, Y and Z angles (radians) of a rotation quaternion (w, x, y, z):
/// X = atan2(2wx + 2yz, w² − x² − y² + z²), Y = −asin(2xz − 2wy),
/// Z = atan2(2wz + 2xy, w² + x² − y² − z²). The argument of asin is held to
/// [−1, 1]: rounding pushes it past ±1 for a quarter turn about Y, which
/// would give no angle at all.
TXUI_EXPORT KWVector3<double> quaternionToEulerXYZ(const KWQuat<double>& q);

/// The glyph objects that cover a grapheme cluster, in character order.
TXUI_EXPORT std::vector<std::shared_ptr<TXTextObject>> GetTextObjectsInGraphemeCluster(TXTextLayout& layer,
                                                                                      const TXComposedCharacter& cluster);

/// A glyph object's index in its layer's glyph map (the key of the glyph
/// control's start values and of the layer's glyph selection).
TXUI_EXPORT std::uint32_t GetGlyphMapIndexForTextObject(const TXTextObject& glyph);
