//!SIG 0x101 14 1 3 4 3 2 1
uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
uniform highp vec4 nb_ProgramLocal2;
uniform highp vec4 nb_ProgramLocal3;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
const highp vec4 c0 = vec4(0.0, 1.0, 0.5, 0.00001);
void main()
{
    highp vec4 p = vec4(nb_TexCoord1.xy, 0.0, 1.0);
    highp float w = dot(p, nb_ProgramLocal2);
    w = abs(w) < c0.w ? (w < 0.0 ? -c0.w : c0.w) : w;
    highp float t1 = dot(p, nb_ProgramLocal0) / w;
    highp float t2 = clamp(dot(p, nb_ProgramLocal1), c0.x, c0.y);
    highp float e = clamp(t1, c0.x, c0.y);
    highp float c = abs(t2 - c0.z) < abs(t1 - c0.z) ? t2 : e;
    highp float f = mix(e, c, nb_ProgramLocal3.x);
    gl_FragColor = texture2D(nb_Texture0, nb_TexCoord0.xy) * f;
}
