//!SIG 0x101 30 1 0 9 6 2 1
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
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
void main()
{
    highp vec4 r0 = texture2D(nb_Texture0, nb_TexCoord0.xy);
    highp vec4 h = nb_ProgramLocal5 * nb_TexCoord1.x + nb_ProgramLocal6 * nb_TexCoord1.y + nb_ProgramLocal8;
    highp float w = h.w < 0.0 ? min(h.w, -0.00001) : max(h.w, 0.00001);
    highp vec3 Lv = nb_ProgramLocal0.xyz - h.xyz / w;
    highp float d = length(Lv);
    highp vec3 L = d > 0.0 ? Lv / d : vec3(0.0);
    highp float front = dot(L, nb_ProgramLocal1.xyz) >= 0.0 ? 1.0 : 0.0;
    highp float cosA = dot(-L, nb_ProgramLocal2.xyz);
    highp float cI = nb_ProgramLocal3.x;
    highp float cO = nb_ProgramLocal4.x;
    highp float span = cI - cO;
    highp float t = span != 0.0 ? clamp((cosA - cO) / span, 0.0, 1.0) : 0.0;
    highp float f = cosA >= cO ? (cosA >= cI ? 1.0 : t * t * (3.0 - 2.0 * t)) : 0.0;
    gl_FragColor = r0 * (f * front);
}
