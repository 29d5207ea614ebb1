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
highp vec4 vxRead(highp vec2 q)
{
    highp vec2 a = q - 0.5;
    highp vec2 p0 = floor(a) + 0.5;
    highp vec2 f = a - floor(a);
    highp vec4 top = mix(vxFetch(p0), vxFetch(p0 + vec2(1.0, 0.0)), f.x);
    highp vec4 bottom = mix(vxFetch(p0 + vec2(0.0, 1.0)), vxFetch(p0 + vec2(1.0, 1.0)), f.x);
    return mix(top, bottom, f.y);
}
#else
highp vec4 vxRead(highp vec2 q)
{
    return vxFetch(q);
}
#endif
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
            highp float w = 1.0 - clamp((x * x * inv.x + y * y * inv.y - r2min) * k, 0.0, 1.0);
            if (w > 0.0) {
                sum += vxRead(p.xy + vec2(x, y)) * w;
                total += w;
            }
        }
    }
    gl_FragColor = sum / max(total, 1e-30);
}
