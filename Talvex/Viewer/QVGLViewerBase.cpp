/*
 * Ties the view to a document, answers questions about the scene and the viewer state, and builds
 * the film to view matrix. Every change of document goes through bindDocument, which keeps
 * _document and the observer registration in step. Joining a window picks the document and binds
 * it; moving away from one unbinds it. The accessors fall back to neutral values when the
 * document, scene or viewer state is absent, so they can be called before binding.
 */
#include <Talvex/Viewer/QVGLViewerBase.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/state/QVViewerState.h>

// The camera, transform, conversion and zoom operations of this class live
// in QVGLViewer+Coordinates.cpp; recording while playing in
// QVGLViewerBase+Recording.cpp.

QVGLViewerBase::QVGLViewerBase(const ui::Rect& frame)
    : QVGLView(frame)
{
}

// Unregisters the view, so the document is not left with a pointer to a destroyed observer.
QVGLViewerBase::~QVGLViewerBase() { bindDocument(nullptr); }

void QVGLViewerBase::setDocument(QVDocument* document)
{
    // Remembered apart from _document, which is reset on leaving a window; joining another one can
    // then bind this document again.
    _boundDocument = document;
    bindDocument(document);
}

void QVGLViewerBase::bindDocument(QVDocument* document)
{
    // Binding the same document twice must not register the view twice. Null while nothing is
    // observed also returns here.
    if (document == _document && _observing == (document != nullptr))
        return;
    // Must come before _document is overwritten, as the old document holds the registration. It
    // therefore has to be alive still when the binding changes.
    if (_document && _observing)
        _document->removeObjCObserver(static_cast<QVNotificationManager::QVInterfaceObserver*>(this));
    _observing = false;
    _document = document;
    if (_document) {
        _document->addObjCObserver(static_cast<QVNotificationManager::QVInterfaceObserver*>(this), 0);
        _observing = true;
    }
}

void QVGLViewerBase::viewWillMoveToWindow(ui::Window* newWindow)
{
    // On the first join _observedWindow is null, so a document given by setDocument beforehand
    // stays bound.
    if (newWindow != _observedWindow && _observedWindow)
        bindDocument(nullptr);
}

void QVGLViewerBase::viewDidMoveToWindow()
{
    // The toolkit tells a view only after it moved: the leaving half runs
    // here first.
    if (window() != _observedWindow)
        viewWillMoveToWindow(window());
    QVGLView::viewDidMoveToWindow();
    // Updated only after the leaving half has compared the old window with the new one.
    _observedWindow = window();
    if (!window())
        return;
    // The window's own document wins; _boundDocument remains when the module, the controller or
    // its document is absent.
    QVDocument* document = _boundDocument;
    if (_canvasModule)
        if (auto* controller = dynamic_cast<QVProjectWindowController*>(_canvasModule->windowController()))
            if (QVObjCDocument* windowDocument = controller->document())
                document = windowDocument->getDocument();
    // A state already set through setViewerState is kept.
    if (document && !_pViewerState)
        _pViewerState = document->getViewerState(0);
    if (document)
        if (QVScene* scene = document->getScene())
            _oldRecordMode = scene->getSettings().getAnimateFlag();
    // A null document here unbinds the view.
    bindDocument(document);
}

QVToolbarModule* QVGLViewerBase::toolbarModule() const
{
    if (!_canvasModule)
        return nullptr;
    // A null controller or one of another type makes the cast give null, and so the result.
    auto* controller = dynamic_cast<QVProjectWindowController*>(_canvasModule->windowController());
    return controller ? controller->mainToolbarModule() : nullptr;
}

const KWColor* QVGLViewerBase::sceneBackgroundColor() const
{
    QVScene* scene = _document ? _document->getScene() : nullptr;
    // Points into the scene's settings: the caller does not own it and must not keep it beyond
    // them.
    return scene ? &scene->getSettings().backgroundColor : nullptr;
}

double QVGLViewerBase::getDocumentWidth() const
{
    QVScene* scene = _document ? _document->getScene() : nullptr;
    return scene ? static_cast<double>(scene->getSettings().width) : 0.0;
}

double QVGLViewerBase::getDocumentHeight() const
{
    QVScene* scene = _document ? _document->getScene() : nullptr;
    return scene ? static_cast<double>(scene->getSettings().height) : 0.0;
}

double QVGLViewerBase::getPanX() const
{
    // Pan and zoom are stored per camera type, so the value follows the state's current camera
    // type.
    return _pViewerState ? _pViewerState->getPanZoomSettings(_pViewerState->getCameraType()).panX : 0.0;
}

double QVGLViewerBase::getPanY() const
{
    return _pViewerState ? _pViewerState->getPanZoomSettings(_pViewerState->getCameraType()).panY : 0.0;
}

double QVGLViewerBase::getZoom() const
{
    // Falls back to 1.0 rather than 0, the neutral factor that filmToViewMatrix skips.
    return _pViewerState ? _pViewerState->getPanZoomSettings(_pViewerState->getCameraType()).zoom : 1.0;
}

bool QVGLViewerBase::getPARCompensation() const
{
    return _pViewerState && _pViewerState->getCompensateAspectRatio();
}

CMTime QVGLViewerBase::getCurrentTime() const { return kCMTimeZero; }
CMTime QVGLViewerBase::getTime() const { return kCMTimeZero; }
QVRenderState* QVGLViewerBase::getRenderState() { return nullptr; }
QVSceneNode* QVGLViewerBase::getIsolatedNode() const { return nullptr; }
QVSceneNode* QVGLViewerBase::getIsolatedIncludeAnimating() const { return nullptr; }
void QVGLViewerBase::setIgnoreTransformationsForElement(QVTransformNode*) {}
void QVGLViewerBase::zoomToFullScreen() {}
void QVGLViewerBase::postRedisplay(bool) { QVGLView::postRedisplay(); }

// With the default border of 5.0 the margin is 10.0.
double QVGLViewerBase::fitMargin() const { return 2.0 * _border; }
KWVector2<double> QVGLViewerBase::centeringShift() const { return KWVector2<double>(0.0, 0.0); }

KWMatrix44Tmpl<double> QVGLViewerBase::filmToViewMatrix(double W, double H, double zoom, double panX, double panY,
                                                        double p)
{
    // Starts from the identity, and each step multiplies from the left, so it acts after those
    // before it. With W 1920, H 1080, zoom 0.5, pan (10, 20) and p 2, the film point (100, 0) goes
    // to (200, 0), (1160, 540), (580, 270) and finally (590, 290).
    KWMatrix44Tmpl<double> m;
    if (p != 1.0) {
        KWMatrix44Tmpl<double> s;
        s(0, 0) = p;
        m = s * m;
    }
    // Added after the aspect step, so the half width is not stretched by p.
    if (W * 0.5 != 0.0 || H * 0.5 != 0.0) {
        KWMatrix44Tmpl<double> t;
        t(0, 3) = W * 0.5;
        t(1, 3) = H * 0.5;
        m = t * m;
    }
    if (zoom != 1.0) {
        KWMatrix44Tmpl<double> s;
        s(0, 0) = zoom;
        s(1, 1) = zoom;
        m = s * m;
    }
    // Applied last, so pan is in view units and does not grow with zoom.
    if (panX != 0.0 || panY != 0.0) {
        KWMatrix44Tmpl<double> t;
        t(0, 3) = panX;
        t(1, 3) = panY;
        m = t * m;
    }
    return m;
}
