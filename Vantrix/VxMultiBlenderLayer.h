#pragma once

#include <kernwell/KWBlend.h>

#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBRef.h>

/// One layer waiting in a blender: its image, mode, opacity and whether it
/// draws only where something is already drawn.
struct VxMultiBlenderLayer {
    NBRef<NBNode> node;
    KWBlendMode mode = kKWBlendModeNormal;
    double opacity = 1.0;
    bool preserveOpacity = false;
};
