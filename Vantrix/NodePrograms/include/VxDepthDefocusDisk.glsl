uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
uniform highp vec4 nb_ProgramLocal2;
uniform highp vec4 nb_ProgramLocal3;
uniform highp vec4 nb_ProgramLocal4;
uniform highp vec4 nb_ProgramLocal5;
uniform highp vec4 nb_ProgramLocal6;
uniform highp vec4 nb_ProgramLocal7;
uniform highp vec4 nb_ProgramLocal8;
uniform highp vec4 nb_ProgramLocal9;
varying highp vec4 nb_TexCoord0;
highp vec4 vxFetch(highp vec2 q)
{
    return texture2D(nb_Texture0, (q + nb_ProgramLocal9.xy) * nb_ProgramLocal9.zw);
}
#if VX_BILINEAR
// The four texels around pos, mixed across by fract(pos - 0.5).x and then
// down by its y.
highp vec4 sampleBilinear(highp vec2 pos)
{
    highp vec2 p0 = floor(pos - 0.5) + 0.5;
    highp vec2 p1 = p0 + 1.0;
    highp vec2 f = fract(pos - 0.5);
    highp vec4 top = mix(vxFetch(p0), vxFetch(vec2(p1.x, p0.y)), f.x);
    highp vec4 bottom = mix(vxFetch(vec2(p0.x, p1.y)), vxFetch(p1), f.x);
    return mix(top, bottom, f.y);
}
highp vec4 vxRead(highp vec2 q)
{
    return sampleBilinear(q);
}
#else
highp vec4 vxRead(highp vec2 q)
{
    return vxFetch(q);
}
#endif
highp float straightstep(highp float a, highp float k, highp float n)
{
    return clamp((n - a) * k, 0.0, 1.0);
}
void main()
{
    highp vec4 p = vec4(nb_TexCoord0.xy, 0.0, 1.0);
#if VX_STATIC
    highp float r = nb_ProgramLocal1.y;
    highp vec2 aspect = nb_ProgramLocal6.xy;
#else
    highp vec4 e = nb_ProgramLocal2 * p.x + nb_ProgramLocal3 * p.y + nb_ProgramLocal4 * p.z + nb_ProgramLocal5 * p.w;
    highp float depth = nb_ProgramLocal1.x;
    if (e.w > 0.0)
#if VX_DEPTH_Z
        depth = abs(e.z / e.w);
#else
        depth = length(e.xyz / e.w);
#endif
    depth = min(max(depth, 1.0), nb_ProgramLocal1.x);
    highp float r = max(0.0, nb_ProgramLocal0.x - depth);
    r = max(r, depth - nb_ProgramLocal0.y) * nb_ProgramLocal0.z / depth;
    r = min(r, nb_ProgramLocal1.y);
    highp vec2 aspect = vec2(1.0, 1.0);
#endif
    highp float lo = max(0.0, r - 0.5);
    highp float hi = r + 0.5;
    highp float r2min = lo * lo;
    highp float k = 1.0 / (hi * hi - r2min);
    highp float R = max(1.0, ceil(r + 0.5));
    highp float s = max(R / 24.0, 1.0);
    highp vec2 inv = 1.0 / (aspect * aspect);
    highp vec4 sum = vec4(0.0);
    highp float total = 0.0;
    for (highp float y = -R; y <= R; y += s) {
        for (highp float x = -R; x <= R; x += s) {
            highp float w = 1.0 - straightstep(r2min, k, x * x * inv.x + y * y * inv.y);
            if (w > 0.0) {
                sum += vxRead(p.xy + vec2(x, y)) * w;
                total += w;
            }
        }
    }
    gl_FragColor = sum / max(total, 1e-30);
}
