#pragma once

#include <paramlink/ParamlinkExport.h>

#include <kernwell/KWScope.h>

#include <cstdint>

/// The scope table under which channels write and read themselves: the
/// channel element with its attributes, and the curve and keypoint elements
/// that hold animation. Saved in project files: the names and numbers are
/// frozen.
extern PL_EXPORT const KWScope kQVChannelScope[];

enum : std::uint32_t {
    kQVChannelScopeParameter = 110,  ///< "parameter"
    kQVChannelScopeCurve = 120,      ///< "curve"
    kQVChannelScopeKeypoint = 121,   ///< "keypoint"
};

/// Attributes of "parameter".
enum : std::uint32_t {
    kQVParameterName = 110,       ///< "name"
    kQVParameterID = 111,         ///< "id"
    kQVParameterFlags = 112,      ///< "flags": the 64-bit flag word
    kQVParameterFactoryID = 113,  ///< "factoryID": the per-file factory number
    kQVParameterValue = 114,      ///< "value"
    kQVParameterDefault = 115,    ///< "default"
};

/// Attributes of "curve".
enum : std::uint32_t {
    kQVCurveKind = 1,               ///< "kind": interpolation given to new keys
    kQVCurveExtrapolation = 2,      ///< "extrapolation": before the first key
    kQVCurveSpline = 3,             ///< "spline": 1 or 0
    kQVCurvePostExtrapolation = 4,  ///< "postExtrapolation": after the last key
    kQVCurveDefault = 5,            ///< "default": the curve's default value
};

/// Attributes of "keypoint".
enum : std::uint32_t {
    kQVKeypointTime = 1,           ///< "time": time text "value timescale flags epoch"
    kQVKeypointValue = 2,          ///< "value"
    kQVKeypointInterpolation = 3,  ///< "interpolation"
    kQVKeypointFlags = 4,          ///< "flags"
    kQVKeypointInTangent = 5,      ///< "inTangent": "t v"
    kQVKeypointOutTangent = 6,     ///< "outTangent": "t v"
    kQVKeypointEnabled = 7,        ///< "enabled": 1 or 0
    kQVKeypointLocked = 8,         ///< "locked": 1 or 0
};
