#pragma once

// Bundle plug-ins that render image-graph nodes themselves
// ("SupportsNimbrelRendering"): the host hands the filter its input node and
// takes the plug-in's output node, with the render-time APIs (pixel
// transforms, lights) set up for the calling thread around the call.

#include <Talvex/TalvexExport.h>

struct QVEffectPlugInRender;
class QVExtendaSharedBase;
class QVRenderState;
class VxAgent;

/// For a bundle filter that renders image-graph nodes at the request's
/// time: calls it with the request's input node, puts its node into
/// `request.output`, sets `succeeded` and answers true. Answers false (the
/// request untouched) for every other plug-in, which takes its own road.
QV_EXPORT bool qvRenderBundleNimbrelFilter(QVExtendaSharedBase& instance, QVEffectPlugInRender& request,
                                           VxAgent& agent, const QVRenderState& state, bool& succeeded);
