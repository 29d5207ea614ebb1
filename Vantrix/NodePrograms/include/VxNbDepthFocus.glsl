highp float vxFocusBlur(highp float d, highp vec4 f)
{
    return max(max(f.x - d, 0.0), d - f.y) * f.z / d;
}
highp vec4 vxTransform(highp vec4 c0, highp vec4 c1, highp vec4 c2, highp vec4 c3, highp vec4 p)
{
    return c0 * p.x + c1 * p.y + c2 * p.z + c3 * p.w;
}
