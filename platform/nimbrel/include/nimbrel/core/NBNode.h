#pragma once

#include <nimbrel/NimbrelExport.h>
#include <nimbrel/core/NBObject.h>
#include <nimbrel/core/NBOptions.h>
#include <nimbrel/core/NBRef.h>
#include <nimbrel/core/NBVec.h>
#include <nimbrel/region/NBRect.h>

#include <atomic>
#include <string>
#include <vector>

class NBRenderer;
class NBHandler;
class NBPage;
class NBFragment;
struct NBTile;

/// A node of the image graph: numbered inputs, numbered parameters of four
/// floats, a flag word, a label, and the virtual operations the renderers
/// call. A plain `NBNode` without inputs is a transparent image (its domain
/// is the null rectangle); with an input it passes input 0 through.
///
/// Parameters: a node made with `NBNode(inputs, parameters)` keeps
/// `parameters` slots of four floats, all zero at first. `SetParameter`
/// answers -1 for an index outside them, 0 when the four floats equal what
/// is stored (a NaN lane never equals), else stores them, clears the node's
/// cached results (`ClearBits`) and answers 1.
///
/// GL side: the CPU side of a node lives with the node; its GL side lives in
/// gl/ and is found by class name, see nimbrel/core/NBGLPath.h.
///
/// Threads: the renderers call `RenderTile` of one node on several threads
/// at once; it must only read the node. Parameters and inputs are set while
/// a graph is built, not during a render.
class NB_EXPORT NBNode : public NBObject {
public:
    NBNode();
    NBNode(int numInputs, int numParameters);
    ~NBNode() override;

    // Virtual operations, in table order.

    /// Sets parameter `index`: -1 no such parameter, 0 unchanged, 1 changed.
    virtual int SetParameter(int index, float x, float y, float z, float w);
    /// Copies parameter `index` to out[0..3]: 0, or -1 for no such parameter.
    virtual int GetParameter(int index, float* out);
    /// CPU path: fills the tile's output rectangle; 0 on success.
    virtual int RenderTile(NBTile* tile);
    /// GL path: the program text for the renderer, or null (see NBGLPath).
    virtual const char* GetProgram(NBRenderer* renderer);
    virtual int Bind(NBHandler* handler);
    virtual int BindTexture(NBHandler* handler, int unit);
    /// The node that renders in this node's place (usually itself).
    virtual NBNode* GetOutput(NBRenderer* renderer);
    /// The output rectangle defined when input `input` is defined on `rect`
    /// (for a node without inputs, asked with input 0 and the null rectangle).
    virtual NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect);
    /// The rectangle of input `input` needed to compute output `rect`.
    virtual NBRect GetROI(NBRenderer* renderer, int input, NBRect rect);
    /// GL path: draws the node into a page itself; -1 when not supported.
    virtual int RenderPage(NBPage* page);
    virtual unsigned GetProperty(int property);
    /// Drawing nodes: renders a fragment stage into a tile; -1 when not supported.
    virtual int RenderFragment(NBFragment* fragment, NBTile* tile);
    /// The format the node wants its result kept in, given the renderer's.
    virtual NBFormat IntermediateFormat(NBFormat format);

    // Further virtual operations.

    virtual int UnBind(NBHandler* handler);
    virtual int GetParameterCount();
    /// Class name: labels the node in prints and finds its GL path.
    virtual const char* GetClassName() const;
    /// Whether the node is a 2-D transform that may be folded into the next
    /// one (kNBOptionConcatenation); see NBXForm.
    virtual bool SupportsEarlyConcatenation() const { return false; }
    /// With kNBOptionConcatenation: this transform folded with `inner` (a transform that
    /// is this node's input 0) into one node reading inner's input, or null
    /// when they do not fold.
    virtual NBRef<NBNode> Concatenate(NBNode* inner);
    /// A source whose result already lies in memory as float pixels answers
    /// them (the rectangle they cover, the first pixel, pixels a row); the
    /// CPU renderer then reads them in place instead of rendering the node.
    virtual bool GetDirectPixels(NBRect* rect, const NBVec4f** pixels, int* stride);

    // Inputs.

    /// Sets input `index` (the input list grows as needed); returns 0, or -1
    /// for a negative index.
    int SetInput(int index, NBNode* node);
    int SetInput(int index, const NBRef<NBNode>& node) { return SetInput(index, node.get()); }
    NBNode* GetInput(int index) const;
    int GetNumInputs() const { return static_cast<int>(_inputs.size()); }

    // Flags, filter, label, state.

    /// index -1: ORs `flags` into the node's flag word; index >= 0: into that
    /// input's flag word. Returns 0, or -1 for an index below -1.
    int SetFlags(int index, unsigned flags);
    unsigned GetFlags(int index = -1) const;
    /// Sampling of the node's inputs: 0 nearest, > 0 linear.
    int GetFilter(NBRenderer* renderer) const;
    void SetFilter(int filter);
    void SetLabel(const char* label);
    const std::string& GetLabel() const { return _label; }
    void SetState(int state) { _state = state; }
    int GetState() const { return _state; }
    /// Fixes the node's domain (any rectangle) in place of the computed one;
    /// the null rectangle given with `fixed` false undoes it.
    void SetDOD(NBRect rect, bool fixed = true);
    bool HasFixedDOD() const { return _fixedDOD; }
    NBRect FixedDOD() const { return _dod; }

    /// Drops cached results after a change; raises the node's generation.
    void ClearBits(unsigned bits = ~0u);
    unsigned long long GetGeneration() const { return _generation.load(std::memory_order_acquire); }

protected:
    /// Parameter store of the base (stock nodes use it).
    const NBVec4f& Param(int index) const { return _params[static_cast<std::size_t>(index)]; }
    void SetParameterCount(int count);
    /// ORs bits into the flag word, as constructors do.
    void OrFlags(unsigned flags) { _flags |= flags; }
    void ClearFlagBits(unsigned flags) { _flags &= ~flags; }
    /// Stores a parameter without comparing (constructors' defaults).
    void InitParameter(int index, float x, float y, float z, float w);

private:
    std::vector<NBRef<NBNode>> _inputs;
    std::vector<unsigned> _inputFlags;
    std::vector<NBVec4f> _params;
    std::string _label;
    unsigned _flags = 0;
    int _filter = 1;
    int _state = 0;
    bool _fixedDOD = false;
    NBRect _dod;
    std::atomic<unsigned long long> _generation{0};
};

/// Compares four floats lane by lane as `SetParameter` does (NaN differs, 0 equals -0).
NB_EXPORT bool NBSameParameter(const NBVec4f& a, float x, float y, float z, float w);
