/*
 * Copying is memberwise, so a copy points to the same effects and the same builder.
 */
#include <Talvex/RenderEngine/QVRenderGraphState.h>

QVRenderGraphState::QVRenderGraphState() = default;
QVRenderGraphState::QVRenderGraphState(const QVRenderGraphState& other) = default;
QVRenderGraphState& QVRenderGraphState::operator=(const QVRenderGraphState& other) = default;
QVRenderGraphState::~QVRenderGraphState() = default;
