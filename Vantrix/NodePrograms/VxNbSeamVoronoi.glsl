//!SIG 0x101 20 1 1 4 6 2 1
uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
uniform highp vec4 nb_ProgramLocal2;
uniform highp vec4 nb_ProgramLocal3;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
const highp vec4 c0 = vec4(0.0, 0.0, 0.0, 0.0);
highp float vxSegmentDistance(highp vec4 s, highp vec4 axes, highp vec2 q)
{
    highp vec2 d = q - s.xy;
    highp float t = dot(d, axes.xy);
    highp float L = dot(s.zw - s.xy, axes.xy);
    highp float n = dot(d, axes.zw);
    return max(max(-t, t - L), abs(n));
}
void main()
{
    highp vec2 q = nb_TexCoord1.xy;
    highp float m = vxSegmentDistance(nb_ProgramLocal2, nb_ProgramLocal3, q) -
                    vxSegmentDistance(nb_ProgramLocal0, nb_ProgramLocal1, q);
    highp vec4 r0 = texture2D(nb_Texture0, nb_TexCoord0.xy);
    gl_FragColor = m >= c0.x ? r0 : c0;
}
