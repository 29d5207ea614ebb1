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
    // Fewer than three sides (2π / n above 2π / 3) make no polygon: the
    // pixel itself, as on the processor.
    if (!(nb_ProgramLocal7.x <= 2.1)) {
        gl_FragColor = vxRead(p.xy);
        return;
    }
    highp float r = nb_ProgramLocal1.y;
    highp float start = r < 1.0 ? 0.0 : -ceil(r);
#if VX_BILINEAR
    r = max(1.0, r);
#else
    r = max(1.0, ceil(r));
#endif
    highp float s = max(r / 24.0, 1.0);
    highp float kAngle = nb_ProgramLocal7.x;
    highp float c = cos(nb_ProgramLocal8.x);
    highp float sn = sin(nb_ProgramLocal8.x);
    highp vec2 aspect = nb_ProgramLocal6.xy;
    highp vec4 sum = vec4(0.0);
    highp float total = 0.0;
    for (highp float y = start; y < r; y += s) {
        for (highp float x = start; x < r; x += s) {
            highp vec2 va = vec2((x * c - y * sn) / aspect.x, (x * sn + y * c) / aspect.y);
            highp float a;
#if VX_BILINEAR
            if (va.x == 0.0)
#else
            if (abs(va.x) < 1e-6)
#endif
                a = va.y < 0.0 ? -1.5707963 : 1.5707963;
            else
                a = atan(va.y / va.x) + (va.x < 0.0 ? 3.1415927 : 0.0);
            highp float a0 = kAngle == 0.0 ? 0.0 : kAngle * floor(a / kAngle);
            highp float a1 = a0 + kAngle;
            highp vec2 p0 = r * vec2(cos(a0), sin(a0));
            highp vec2 p1 = r * vec2(cos(a1), sin(a1));
            highp vec2 vp = p1 - p0;
            highp float t = 0.0;
            bool moving = va.x != 0.0 || va.y != 0.0;
            if (vp.y == 0.0 && moving)
                t = (p0.y - p0.x * vp.y / vp.x) / (va.y - va.x * vp.y / vp.x);
            else if (vp.y != 0.0 && moving)
                t = (p0.x - p0.y * vp.x / vp.y) / (va.x - va.y * vp.x / vp.y);
            highp float l = length(va * t);
            highp float lo = max(0.0, l - 0.5);
            highp float w = 1.0 - straightstep(lo, 1.0 / ((l + 0.5) - lo), length(va));
            sum += vxRead(p.xy + vec2(x, y)) * w;
            total += w;
        }
    }
    gl_FragColor = sum / max(total, 1e-30);
}
