#pragma once

#include <Vantrix/VxImageProjection.h>

#include <memory>

class QVElement;
class QVRenderGraphState;

/// A projection (it stands for its input) that can also give its element's
/// image at another time. The renderer cannot look into elements or render
/// parameters: the core that makes one hands it the element, its own copy
/// of a render-graph state (held until the projection goes) and the
/// function that rebuilds the element's source.
class VX_EXPORT VxTemporalProjection : public VxImageProjection {
public:
    /// Rebuilds the element's temporal source at `time` under `parameters`
    /// with the graph state.
    using SourceAtTime = KWPtr<VxImageSource> (*)(QVElement* element, const QVRenderGraphState& state, CMTime time,
                                                  const QVRenderParams& parameters);

    VxTemporalProjection(VxImageSource* input, QVElement* element, std::shared_ptr<const QVRenderGraphState> state,
                         SourceAtTime sourceAtTime);
    ~VxTemporalProjection() override;

    KWPtr<VxImageSource> clone() const override;
    /// A new source of the element at the time (built again also at the same
    /// time); empty without an element, a state or a function. The flag is
    /// not used.
    KWPtr<VxImageSource> getSourceAtTime(CMTime time, bool flag, const QVRenderParams& parameters) override;

    QVElement* getElement() const { return _element; }

private:
    QVElement* _element;
    std::shared_ptr<const QVRenderGraphState> _state;
    SourceAtTime _sourceAtTime;
};
