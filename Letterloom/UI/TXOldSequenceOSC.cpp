/*
 * Draws lines at the character positions where a text sequence's selection and spread begin and
 * end. Each pass empties the caret list, gives up when there is no layer, when Random is on or
 * when the behaviour is inactive, then asks the layer for each caret's end points and draws them
 * through the film and layer transforms. The list stays readable after the pass, and is filled
 * before the pass decides whether to draw.
 */
#include <Letterloom/UI/TXOldSequenceOSC.h>

#include <Letterloom/TXSequenceParams.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextSequenceBehavior.h>

#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKObjectDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <paramlink/QVChannelBool.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

namespace {

/// m in the column order GL takes.
void txOldSeqMultiply(Rasterine::GL& gl, const KWMatrix44Tmpl<double>& m)
{
    // GL reads the sixteen values column after column, so the element at row 0, column 3 goes to
    // c[12].
    double c[16];
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
            c[4 * col + row] = m(row, col);
    gl.multMatrixd(c);
}

} // namespace

const KWUUID& TXOldSequenceOSC::getClassID()
{
    static const KWUUID id{0x2E7C91B4u, 0x6A0D4F38u, 0xB15E93C7u, 0x0D84F26Au};
    return id;
}

TXOldSequenceOSC::TXOldSequenceOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                   QVChannelBase* channel)
    : HKOnScreenControl(host, view, object, channel)
{
    _drawInFilmSpace = true;
}

TXOldSequenceOSC::~TXOldSequenceOSC() = default;

TXTextSequenceBehavior* TXOldSequenceOSC::getSequenceBehavior() const
{
    return _objDelegate ? dynamic_cast<TXTextSequenceBehavior*>(_objDelegate->getObjectManipulator()) : nullptr;
}

void TXOldSequenceOSC::draw()
{
    // Emptied before the early returns, so a pass that shows nothing does not leave the last
    // pass's carets behind.
    _carets.clear();
    TXTextSequenceBehavior* b = getSequenceBehavior();
    TXTextLayout* layer = b ? b->getTextLayout() : nullptr;
    if (!layer)
        return;
    const CMTime t = _delegate ? _delegate->getTime() : kCMTimeZero;
    const TXSequenceParams& p = b->getParams();
    if ((p.getRandomChan() && p.getRandomChan()->getValueAsInt(kCMTimeZero) != 0) ||
        !b->isActiveAtTime(t, true, true, true))
        return;
    const unsigned b0 = p.getSelectionBegin(t), b1 = p.getSelectionEnd(t);
    const unsigned s0 = p.getSpreadBegin(t), s1 = p.getSpreadEnd(t);
    // The host's render state, when there is one, replaces the plain one at time t; this has to
    // come before params is built from it.
    QVRenderState state(t);
    if (QVRenderState* h = _delegate ? _delegate->renderState() : nullptr)
        state = *h;
    QVRenderParams params(state);
    params.setWorkingColorSpace(layer->getWorkingColorSpace());
    params.setBlendingGamma(static_cast<float>(layer->getBlendingGamma()));
    const auto caret = [&](unsigned offset, bool spread) {
        Caret c;
        c.offset = offset;
        c.spread = spread;
        // An offset the layer cannot place is left out, so the list may be shorter than the number
        // of calls.
        if (layer->getCursorPositionInLocalSpace(offset, params, c.bottom, c.top, true))
            _carets.push_back(c);
    };
    caret(b0, false);
    caret(b1, false);
    // Begin is compared with begin and end with end: selection 2 to 8 with spread 0 to 8 gives
    // carets at 2, 8 and 0.
    if (s0 != b0)
        caret(s0, true);
    if (s1 != b1)
        caret(s1, true);
    // The selection pass draws nothing, so the lines cannot be picked.
    if (HKIsSelecting() || !_viewDelegate)
        return;
    KWMatrix44Tmpl<double> film, node;
    _viewDelegate->getWorldToFilm(film);
    layer->getTransformMatrix(&node, state);
    Rasterine::GL gl;
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.pushMatrix();
    // GL applies the last matrix first: a vertex goes through node, then through film.
    txOldSeqMultiply(gl, film);
    txOldSeqMultiply(gl, node);
    const ui::Color selection = ContextSpecificAdditions::qvTXOldSequenceOSCSelectionColor();
    const ui::Color spread = ContextSpecificAdditions::qvTXOldSequenceOSCSpreadColor();
    // The spread's colour is see-through: the lines blend over the canvas.
    gl.pushAttrib(Rasterine::GLenums::kColorBufferBit | Rasterine::GLenums::kCurrentBit);
    gl.enable(Rasterine::GLenums::kBlend);
    gl.blendFunc(Rasterine::GLenums::kSrcAlpha, Rasterine::GLenums::kOneMinusSrcAlpha);
    gl.begin(Rasterine::GLenums::kLines);
    for (const Caret& c : _carets) {
        const ui::Color& colour = c.spread ? spread : selection;
        gl.color4f(static_cast<float>(colour.red), static_cast<float>(colour.green), static_cast<float>(colour.blue),
                   static_cast<float>(colour.alpha));
        gl.vertex3d(c.bottom.x, c.bottom.y, c.bottom.z);
        gl.vertex3d(c.top.x, c.top.y, c.top.z);
    }
    gl.end();
    gl.popAttrib();
    gl.popMatrix();
}
