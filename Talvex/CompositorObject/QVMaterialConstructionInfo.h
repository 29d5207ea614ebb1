#pragma once

#include <Talvex/TalvexExport.h>

#include <Vantrix/VxMaterial.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector3.h>

class QVChannelFolder;

/// What a material needs to build the renderer material of one object (one
/// glyph of 3D text, or a material's preview).
struct QV_EXPORT QVMaterialConstructionInfo {
    /// The material's alpha factors.
    VxMaterialAlpha alpha;
    /// Whether the object receives shadows.
    bool receivesShadows = false;
    /// The object draws for its shadows only (the text layer's "Channel
    /// Shadows Only").
    bool shadowsOnly = false;
    /// The text size (72 for a preview).
    double fontSize = 72.0;
    /// Two matrices passed through from the caller (the element's matrix and
    /// the object's); identities for a preview.
    KWMatrix44Tmpl<double> matrixA;
    KWMatrix44Tmpl<double> matrixB;
    /// The position of the object's layer.
    KWVector3<double> position{0.0, 0.0, 0.0};
    /// The glyph's image bounds.
    KWRect<double> bounds{0.0, 0.0, 0.0, 0.0};
    /// The glyph's character index; −1 for a preview.
    double sequenceIndex = -1.0;
    /// The glyph's extrusion depth.
    double extrusionDepth = 0.0;
    /// Set for a preview.
    bool preview = false;
    /// The per-glyph sequence folder of the material (the text layer's
    /// material channel set), or null; its layers' folders follow the
    /// material's layers by identifier.
    const QVChannelFolder* sequenceFolder = nullptr;
    /// The value the per-glyph sequence channels are evaluated with (the
    /// glyph identifier).
    double sequenceArgument = 0.0;
};
