#pragma once

/// Four floats, 16-byte aligned: a pixel (premultiplied RGBA) or a parameter.
struct alignas(16) NBVec4f {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

struct NBVec2f {
    float x = 0.0f;
    float y = 0.0f;
};

struct NBVec3f {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
