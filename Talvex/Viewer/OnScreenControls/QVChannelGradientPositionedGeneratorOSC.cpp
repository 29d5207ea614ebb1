/*
 * Registers the gradient control for image generators with its validator, then narrows the base
 * control to the generator's own gradients. The constructor and validate reach the folder through
 * the same helper, so both search the same tree. Point mapping, drags and the menu stay in the
 * base class; this class only puts a visibility test in front of the drawing.
 */
#include <Talvex/Viewer/OnScreenControls/QVChannelGradientPositionedGeneratorOSC.h>

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>

#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelGradientPositioned.h>
#include <paramlink/QVChannelRef.h>

// The generators' gradient component row makes this class.
static const bool QVChannelGradientPositionedGeneratorOSC_canvasClassRegistered = [] {
    QVRegisterCanvasClass("QVChannelGradientPositionedGeneratorOSC",
                          [](QVGLViewer*, QVChannelBase* channel, HKHostDelegate* host, HKViewDelegate* view,
                             HKObjectDelegate* object) -> std::unique_ptr<QVUIObject> {
                              return std::make_unique<QVChannelGradientPositionedGeneratorOSC>(host, view, object,
                                                                                               channel);
                          });
    QVRegisterCanvasClassValidator("QVChannelGradientPositionedGeneratorOSC",
                                   [](QVChannelBase* channel, HKObjectDelegate*) {
                                       return QVChannelGradientPositionedGeneratorOSC::validate(channel);
                                   });
    return true;
}();

namespace {

// Null for a null channel and for an object that is not an image generator, so both callers test
// or pass on a null folder.
QVChannelFolder* gradientGeneratorFolderOf(QVChannelBase* channel)
{
    auto* generator = dynamic_cast<QVImageGenerator*>(channel ? channel->getObjectManipulator() : nullptr);
    return generator ? &generator->getGeneratorFolder() : nullptr;
}

} // namespace

QVChannelGradientPositionedGeneratorOSC::QVChannelGradientPositionedGeneratorOSC(HKHostDelegate* host,
                                                                                 HKViewDelegate* view,
                                                                                 HKObjectDelegate* object,
                                                                                 QVChannelBase* channel)
    : QVChannelGradientPositionedOSC(host, view, object, channel)
{
    // Only the generator's own parameters: not those of its behaviours.
    _pPositions.clear();
    // The base constructor has already filled the list from channel, hence the clear before this
    // search. With no folder the list stays empty and gradientAt answers null for every index.
    if (QVChannelFolder* folder = gradientGeneratorFolderOf(channel))
        findChannelGradientPositioned(folder, _pPositions, channel);
}

QVChannelGradientPositionedGeneratorOSC::~QVChannelGradientPositionedGeneratorOSC() = default;

bool QVChannelGradientPositionedGeneratorOSC::validate(QVChannelBase* channel)
{
    QVChannelFolder* folder = gradientGeneratorFolderOf(channel);
    return folder && hasChannelGradientPositioned(folder);
}

bool QVChannelGradientPositionedGeneratorOSC::shouldShowOSC()
{
    QVOSCObjectDelegate* d = delegate();
    QVElement* element = d ? d->getElement() : nullptr;
    if (element && element->isOwner360())
        return false;
    // One gradient decides for the whole control: _movingIndex is 0 until a drag starts and keeps
    // the last dragged index afterwards.
    QVChannelGradientPositioned* g = gradientAt(_movingIndex);
    return g && !g->hidesOnScreenControl();
}

void QVChannelGradientPositionedGeneratorOSC::drawWithDrawProperties(const HKDrawProperties* props)
{
    // The base's renderWithDrawProperties dispatches to this override, so the test is made at each
    // render and a gradient that goes or hides later takes effect at the next one.
    if (shouldShowOSC())
        QVChannelGradientPositionedOSC::drawWithDrawProperties(props);
}
