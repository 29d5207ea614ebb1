#pragma once

// Checks of the blend state recorded drawing ran with (a GLRecorder's
// calls). The canvas draws its onscreen controls with blending off: a
// control that draws see-through colours switches blending on itself,
// inside a saved attribute group that gives the canvas its own state back.

#include "support/GLRecorder.h"

#include <rasterine/GLConstants.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace plexa::test {

/// What was drawn blended (source alpha over one minus it) inside one saved
/// colour-buffer group (which holds the blend switch and function), so the
/// canvas's own state comes back after.
inline void expectBlendedInSavedColourState(const GLRecorder& gl)
{
    const auto enables = gl.named("enable");
    ASSERT_EQ(enables.size(), 1u);
    EXPECT_EQ(enables[0].args[0], double(Rasterine::GLenums::kBlend));
    const auto blend = gl.named("blendFunc");
    ASSERT_EQ(blend.size(), 1u);
    EXPECT_EQ(blend[0].args[0], double(Rasterine::GLenums::kSrcAlpha));
    EXPECT_EQ(blend[0].args[1], double(Rasterine::GLenums::kOneMinusSrcAlpha));
    const auto saved = gl.named("pushAttrib");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_NE(static_cast<unsigned>(saved[0].args[0]) & Rasterine::GLenums::kColorBufferBit, 0u);
    EXPECT_EQ(gl.named("popAttrib").size(), 1u);
}

/// The recorded calls replayed from the canvas's state (blending off, the
/// function one over zero, colour opaque white): the state every primitive
/// was drawn with, and the state left at the end.
struct BlendReplay {
    struct Primitive {
        unsigned mode = 0;
        double alpha = 1; ///< of the current colour
        bool blend = false;
        unsigned source = Rasterine::GLenums::kOne, destination = 0;
    };
    std::vector<Primitive> primitives;
    bool blendOnAfter = false;
    std::size_t unpoppedGroups = 0;

    /// The primitives drawn in a see-through colour.
    std::vector<Primitive> seeThrough() const
    {
        std::vector<Primitive> out;
        for (const Primitive& p : primitives)
            if (p.alpha < 1.0)
                out.push_back(p);
        return out;
    }
};

inline BlendReplay replayBlend(const GLRecorder& gl)
{
    namespace GLe = Rasterine::GLenums;
    struct State {
        bool blend = false;
        unsigned source = GLe::kOne, destination = 0;
        double alpha = 1;
    };
    struct Saved {
        unsigned mask;
        State state;
    };
    State now;
    std::vector<Saved> stack;
    BlendReplay out;
    for (const GLRecorder::Call& c : gl.calls()) {
        if (c.name == "enable" && c.args.at(0) == GLe::kBlend) {
            now.blend = true;
        } else if (c.name == "disable" && c.args.at(0) == GLe::kBlend) {
            now.blend = false;
        } else if (c.name == "blendFunc") {
            now.source = static_cast<unsigned>(c.args.at(0));
            now.destination = static_cast<unsigned>(c.args.at(1));
        } else if (c.name == "color4f" || c.name == "color4d") {
            now.alpha = c.args.at(3);
        } else if (c.name == "pushAttrib") {
            stack.push_back({static_cast<unsigned>(c.args.at(0)), now});
        } else if (c.name == "popAttrib" && !stack.empty()) {
            const Saved s = stack.back();
            stack.pop_back();
            // The colour-buffer group holds the blend switch and function;
            // the enable group the switch; the current group the colour.
            if (s.mask & GLe::kColorBufferBit) {
                now.blend = s.state.blend;
                now.source = s.state.source;
                now.destination = s.state.destination;
            } else if (s.mask & GLe::kEnableBit) {
                now.blend = s.state.blend;
            }
            if (s.mask & GLe::kCurrentBit)
                now.alpha = s.state.alpha;
        } else if (c.name == "begin") {
            out.primitives.push_back({static_cast<unsigned>(c.args.at(0)), now.alpha, now.blend, now.source,
                                      now.destination});
        }
    }
    out.blendOnAfter = now.blend;
    out.unpoppedGroups = stack.size();
    return out;
}

/// Every primitive drawn in a see-through colour blends over what is under
/// it (destination one minus source alpha, source alpha or, for
/// premultiplied colours, one), and the drawing leaves blending off with
/// every saved group restored. Answers the see-through primitives.
inline std::size_t expectSeeThroughBlendedAndRestored(const GLRecorder& gl)
{
    namespace GLe = Rasterine::GLenums;
    const BlendReplay replay = replayBlend(gl);
    const std::vector<BlendReplay::Primitive> seeThrough = replay.seeThrough();
    for (std::size_t i = 0; i < seeThrough.size(); ++i) {
        const BlendReplay::Primitive& p = seeThrough[i];
        EXPECT_TRUE(p.blend) << "see-through primitive " << i << " (alpha " << p.alpha << ") drawn opaque";
        EXPECT_TRUE(p.source == GLe::kSrcAlpha || p.source == GLe::kOne) << i;
        EXPECT_EQ(p.destination, GLe::kOneMinusSrcAlpha) << i;
    }
    EXPECT_FALSE(replay.blendOnAfter) << "blending left on for whatever draws next";
    EXPECT_EQ(replay.unpoppedGroups, 0u);
    return seeThrough.size();
}

} // namespace plexa::test
