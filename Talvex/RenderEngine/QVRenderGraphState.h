#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/TalvexFwd.h>

#include <Vantrix/VxLightSet.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <cstdint>
#include <vector>

class VxGraphBuilder;

/// The state handed down while scene nodes add themselves to the 3D
/// renderer's graph builder. A node that changes it changes a copy, so its
/// changes reach its own geode and its descendants only; the outermost
/// element that switches reflection on wins. A plain copyable value.
class QV_EXPORT QVRenderGraphState {
public:
    QVRenderGraphState();
    QVRenderGraphState(const QVRenderGraphState& other);
    QVRenderGraphState& operator=(const QVRenderGraphState& other);
    ~QVRenderGraphState();

    // Reflection block: set by the first (outermost) element that casts
    // reflections; its values go to every geode below it.
    /// An ancestor casts reflections.
    bool reflectionEnabled = false;
    double reflectivity = 0.0;
    bool falloffEnabled = false;
    double falloffBegin = 0.0;
    double falloffEnd = 0.0;
    double falloffExponent = 1.8;
    std::int32_t reflectionBlendMode = 0;
    /// Applied when > 0.
    double reflectionBlur = 0.0;

    /// Effects an ancestor passes down: their image filters are appended to
    /// every geode's filter chain after a projection filter.
    std::vector<QVEffect*> filterSources;
    /// Copied into every geode; cleared below an element that asks not to be
    /// depth-clipped.
    bool depthClip = true;
    /// The accumulated transform of clones.
    KWMatrix44Tmpl<double> transform;
    /// Lights that cast shadows (the lights gathered so far).
    VxLightSet shadowLights;
    /// Image sources are cropped when they need it.
    bool cropSources = true;
    /// A group below asks for a renderer of its own; cleared in the copy a
    /// group hands its children.
    bool separateRenderer = false;
    /// Carried and copied.
    bool graphFlag = false;
    /// Carried and copied.
    std::int32_t graphValue = 0;
    /// ANDed into every geode: cleared below an element whose
    /// casts-reflection setting is 1.
    bool castsReflection = true;
    /// ANDed into every geode: cleared below an element whose
    /// casts-reflection setting is 2.
    bool showsDirectly = true;
    /// The builder being filled (not owned).
    VxGraphBuilder* graphBuilder = nullptr;
};
