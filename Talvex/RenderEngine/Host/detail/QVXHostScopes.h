#pragma once

// Scopes the host render interface opens around its calls.

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/Host/detail/QVXDocumentRef.h>

#include <kernwell/KWMutex.h>
#include <rasterine/RSContext.h>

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

} // namespace qvx
