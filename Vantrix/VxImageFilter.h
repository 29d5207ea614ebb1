#pragma once

#include <Vantrix/VxImageSource.h>

class VxMaterialFilter;

/// An image source with one input source and a priority. Filter chains
/// (VxImageFilterChain) sort their filters by priority and wire each one to
/// the filter before it.
class VX_EXPORT VxImageFilter : public VxImageSource {
public:
    VxImageFilter();
    /// Shares the input (it is not cloned) and copies the priority.
    VxImageFilter(const VxImageFilter& other);
    VxImageFilter& operator=(const VxImageFilter& other);
    ~VxImageFilter() override;

    /// The input's answer. @throws KWNullPointerException without an input.
    bool getBoundary(VxAgent& agent, KWRect<double>* out) override;
    /// The input's answer. @throws KWNullPointerException without an input.
    bool filteredEdges() override;
    /// True: a filter works in its input's pixel space.
    bool inheritUseSourcePixelSpace() override;
    /// The input's estimate; 0 without an input.
    uint64_t estimateRenderMemory(std::set<KWHash128>& counted) override;
    /// The indent, "VxImageFilter Image source:", then " NULL" and a newline
    /// without an input, else a newline and the input at indent + 1.
    void print(std::ostream& os, int indent) const override;
    /// Forwarded to the input when there is one.
    void adjustCasterLocalToWorld(const VxLight& light, const VxGeode& geode, KWMatrix44Tmpl<double>& m,
                                  VxPolygon& polygon, KWRect<double>& bounds) override;

    /// Stores the input, joining its count.
    virtual void setInput(VxImageSource* input);
    virtual void setPriority(int priority);
    /// Shares other's input (it is not cloned) and copies its priority;
    /// nothing when other is null.
    void copyFrom(const VxImageFilter* other);
    /// Whether the filter is applied in film space (true).
    virtual bool applyInFilmSpace() const;
    /// The filter's part that acts inside the solid renderer's shading; null.
    virtual KWPtr<VxMaterialFilter> materialFilter();

    VxImageSource* getInput() const { return input.get(); }
    int getPriority() const { return priority; }

protected:
    KWPtr<VxImageSource> input;
    int32_t priority = 0;
};
