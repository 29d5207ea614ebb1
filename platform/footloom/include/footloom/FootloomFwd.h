#pragma once

// Forward declarations of the media layer's types.
class FLClip;
class FLMediaManager;
class FLStillClip;
class FLTestClip;
struct FLAudioDescription;
struct FLFrameRequest;
struct FLLayerDescription;
struct FLMediaLimits;
struct FLVideoDescription;
