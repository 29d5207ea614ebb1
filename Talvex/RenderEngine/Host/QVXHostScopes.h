#pragma once

// Scopes the host render interface opens around its calls.

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/Host/QVXDocumentRef.h>
#include <Talvex/RenderEngine/Host/QVXRenderInterface.h>
#include <Talvex/RenderEngine/QVProcessControl.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWMutex.h>
#include <rasterine/RSContext.h>
#include <reelbase/RBSVContext.h>

#include <optional>

namespace qvx {

/// A handle with a document.
inline bool hasDocument(const QVXDocumentRef* doc)
{
    return doc != nullptr && doc->document != nullptr;
}

/// A handle the frame calls can render: with a document that has a scene.
inline bool hasScene(const QVXDocumentRef* doc)
{
    return hasDocument(doc) && doc->document->getScene() != nullptr;
}

/// The render-engine lock for a scope, released on every way out.
class EngineLock {
public:
    EngineLock();
    ~EngineLock();
    EngineLock(const EngineLock&) = delete;
    EngineLock& operator=(const EngineLock&) = delete;
};

/// Runs `change` on the scene's node `objectID` as a T under the
/// render-engine lock: 0, 7 (no scene), 11 (not a T, or an exception).
template <class T, class Change>
int changeNode(QVXDocumentRef* doc, std::uint32_t objectID, Change&& change)
{
    if (!hasScene(doc))
        return QVX_INVALID_ARGUMENT;
    EngineLock lock;
    try {
        T* node = dynamic_cast<T*>(doc->document->getScene()->getNode(objectID));
        if (!node)
            return QVX_NOT_DONE;
        change(*node);
        return QVX_SUCCESS;
    } catch (...) {
        return QVX_NOT_DONE;
    }
}

/// The calling thread's GL context current for a scope. Without a context
/// on this machine the scope holds none: processor renders need none.
class ThreadContextScope {
public:
    ThreadContextScope()
    {
        try {
            _sentry.emplace();
        } catch (...) {
        }
    }
    void release() { _sentry.reset(); }

private:
    std::optional<RSPerThreadSetCurrentContextSentry> _sentry;
};

/// The application's render-engine flag (it has no interface: `noUI`) set
/// for a scope and given back its value afterwards, so that an application
/// hosting the engine sees its own value again.
class RenderEngineFlagScope {
public:
    RenderEngineFlagScope() : _application(theApp)
    {
        if (_application) {
            _was = _application->noUI;
            _application->noUI = true;
        }
    }
    ~RenderEngineFlagScope()
    {
        if (_application)
            _application->noUI = _was;
    }
    RenderEngineFlagScope(const RenderEngineFlagScope&) = delete;
    RenderEngineFlagScope& operator=(const RenderEngineFlagScope&) = delete;

private:
    QVApplication* _application;
    bool _was = false;
};

/// Whether a colour space identifier of the interface names a space.
inline bool isColorSpaceID(int id)
{
    return id >= 0 && id <= KWColorSpaceCache::kLastColorSpaceID;
}

/// The space of an identifier; 0 is the scene's working space.
inline KWColorSpaceHandle colorSpaceForID(int id, const QVScene& scene)
{
    return id == 0 ? scene.getWorkingColorSpace() : KWColorSpaceCache::getColorSpaceByID(id);
}

/// The process control of one host render: the handle's abort function as
/// its progress handler, set on the parameters for the scope.
class HostProcessControl {
public:
    HostProcessControl(QVXDocumentRef& doc, QVRenderParams& params, NBRenderer* renderer = nullptr)
        : _params(params)
    {
        _control.setProgressHandler(doc.abortFunction.load());
        if (renderer)
            _control.setNimbrelRenderer(renderer);
        _params.setProcessControl(&_control);
    }
    ~HostProcessControl() { _params.setProcessControl(nullptr); }
    HostProcessControl(const HostProcessControl&) = delete;
    HostProcessControl& operator=(const HostProcessControl&) = delete;

private:
    QVRenderParams& _params;
    QVProcessControl _control;
};

/// The host's colour spaces for a graph request: its working space (0: the
/// scene's) for both output and working space.
inline KWColorSpaceHandle contextSpace(const RBSVContext* context, const QVScene& scene)
{
    const int id = context && isColorSpaceID(context->workingSpace) ? context->workingSpace : 0;
    return colorSpaceForID(id, scene);
}

/// The colour space the host wants an effect's output in: the context's
/// effect output space, or its working space when it names none.
inline KWColorSpaceHandle contextOutputSpace(const RBSVContext* context, const QVScene& scene)
{
    if (context && context->effectOutputSpace != 0 && isColorSpaceID(context->effectOutputSpace))
        return colorSpaceForID(context->effectOutputSpace, scene);
    return contextSpace(context, scene);
}

/// The graphics processor a request of the context renders on: its location
/// hint, -1 (the processor) without a context.
inline int contextLocationHint(const RBSVContext* context)
{
    return context ? context->locationHint : -1;
}

} // namespace qvx
