//!SIG 0x0 16 1 1 10 4 1 1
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
highp float wrapGuard(highp float v)
{
    return v == 0.0 ? 0.01 : (v > 0.0 ? max(v, 0.01) : min(v, -0.01));
}
void main()
{
    highp vec2 p = nb_TexCoord0.xy;
    highp vec4 h = nb_ProgramLocal1 * p.x + nb_ProgramLocal2 * p.y + nb_ProgramLocal4;
    highp vec3 q = h.xyz / wrapGuard(h.w);
    highp vec2 size = nb_ProgramLocal0.zw;
    highp vec2 u = q.xy - nb_ProgramLocal0.xy;
    u = u - 2.0 * size * floor(u / (2.0 * size));
    u = size - abs(u - size);
    q.xy = nb_ProgramLocal0.xy + u;
    highp vec3 g = nb_ProgramLocal5.xyz * q.x + nb_ProgramLocal6.xyz * q.y + nb_ProgramLocal7.xyz * q.z + nb_ProgramLocal8.xyw;
    highp vec2 s = g.xy / wrapGuard(g.z);
    gl_FragColor = size.x > 0.0 && size.y > 0.0 ? texture2D(nb_Texture0, (s + nb_ProgramLocal9.xy) * nb_ProgramLocal9.zw) : vec4(0.0);
}
