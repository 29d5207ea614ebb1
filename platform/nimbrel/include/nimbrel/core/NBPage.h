#pragma once

#include <nimbrel/NimbrelExport.h>
#include <nimbrel/core/NBOptions.h>
#include <nimbrel/core/NBRef.h>
#include <nimbrel/region/NBRect.h>

#include <vector>

class NBRenderer;
class NBNode;
struct NBGLTexture;

/// One GL render of one node: the GL renderer fills `inputs` with the input
/// pages' textures, binds a framebuffer of `rect` in `format`, and asks the
/// node's GL path to draw into it. `target` is the framebuffer texture being
/// drawn. `impl` belongs to the GL renderer.
class NB_EXPORT NBPage {
public:
    NBRect rect;
    NBFormat format = kNBFormatRGBAFloat;
    NBRenderer* renderer = nullptr;
    NBNode* node = nullptr;
    std::vector<NBRef<NBGLTexture>> inputs;
    NBRef<NBGLTexture> target;
    void* impl = nullptr;
};

/// A fragment stage handed to a drawing node (`NBNode::RenderFragment`).
class NB_EXPORT NBFragment {
public:
    virtual ~NBFragment();
};
