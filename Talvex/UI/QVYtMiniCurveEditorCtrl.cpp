/*
 * Ties the small curve editor to the document that its channel belongs to, found once at
 * construction by going from channel to root, object, scene and document, and then handed to the
 * delegate.
 */
#include <Talvex/UI/QVYtMiniCurveEditorCtrl.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/UI/QVYtCurveEditorAppDelegate.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelObjectRootBase.h>

namespace {

QVDocument* miniEditorDocumentOf(QVChannel* channel)
{
    // A gap anywhere on the way gives null, as does a scene of another type than QVScene.
    QVChannelObjectRootBase* root = channel ? channel->getChannelRoot() : nullptr;
    QVObjectManipulator* object = root ? root->getObjectManipulator() : nullptr;
    auto* scene = object ? dynamic_cast<QVScene*>(object->getScene()) : nullptr;
    return scene ? scene->getDocument() : nullptr;
}

} // namespace

// The base is constructed before _pDocument is set, and a virtual call made there would not reach
// this class's allocAppDelegate.
QVYtMiniCurveEditorCtrl::QVYtMiniCurveEditorCtrl(QVCurveEditorViewBase* view, QVChannel* channel)
    : QVMiniCurveEditorCtrl(view, channel), _pDocument(miniEditorDocumentOf(channel))
{
}

QVYtMiniCurveEditorCtrl::~QVYtMiniCurveEditorCtrl() = default;

std::unique_ptr<QVCurveEditorAppDelegate> QVYtMiniCurveEditorCtrl::allocAppDelegate()
{
    return std::make_unique<QVYtCurveEditorAppDelegate>(_pDocument);
}

void QVYtMiniCurveEditorCtrl::install()
{
    QVMiniCurveEditor::setControllerAllocator([](QVCurveEditorViewBase* view, QVChannel* channel) {
        return std::unique_ptr<QVMiniCurveEditorCtrl>(std::make_unique<QVYtMiniCurveEditorCtrl>(view, channel));
    });
}
