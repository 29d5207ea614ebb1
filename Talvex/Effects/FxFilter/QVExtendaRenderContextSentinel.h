#pragma once

#include <Talvex/TalvexExport.h>

class QVExtendaSharedBase;
class QVRenderParams;

/// Pushes a render context on both managers of a plug-in instance (its
/// parameter handler's, then its temporal image handler's when it has one)
/// for the length of a scope, and pops them again. When the instance has a
/// scene node, each manager first takes that node's working colour space
/// and blending gamma, or those of the render's parameters when they are
/// given.
class QV_EXPORT QVExtendaRenderContextSentinel {
public:
    explicit QVExtendaRenderContextSentinel(QVExtendaSharedBase& base);
    QVExtendaRenderContextSentinel(QVExtendaSharedBase& base, const QVRenderParams& params);
    QVExtendaRenderContextSentinel(const QVExtendaRenderContextSentinel&) = delete;
    QVExtendaRenderContextSentinel& operator=(const QVExtendaRenderContextSentinel&) = delete;
    ~QVExtendaRenderContextSentinel();

private:
    void push(const QVRenderParams* params);

    QVExtendaSharedBase& _base;
};
