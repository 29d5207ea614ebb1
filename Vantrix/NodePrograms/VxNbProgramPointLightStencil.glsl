//!SIG 0x101 16 1 0 6 4 2 1
uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
uniform highp vec4 nb_ProgramLocal2;
uniform highp vec4 nb_ProgramLocal3;
uniform highp vec4 nb_ProgramLocal4;
uniform highp vec4 nb_ProgramLocal5;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
void main()
{
    highp vec4 r0 = texture2D(nb_Texture0, nb_TexCoord0.xy);
    highp vec4 h = nb_ProgramLocal2 * nb_TexCoord1.x + nb_ProgramLocal3 * nb_TexCoord1.y + nb_ProgramLocal5;
    highp float w = h.w < 0.0 ? min(h.w, -0.00001) : max(h.w, 0.00001);
    highp vec3 Lv = nb_ProgramLocal0.xyz - h.xyz / w;
    highp float d = length(Lv);
    highp vec3 L = d > 0.0 ? Lv / d : vec3(0.0);
    gl_FragColor = dot(L, nb_ProgramLocal1.xyz) >= 0.0 ? r0 : vec4(0.0);
}
