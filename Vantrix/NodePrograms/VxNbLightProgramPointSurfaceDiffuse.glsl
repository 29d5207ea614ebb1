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
//!INCLUDE VxNbLightSurfaceMath
void main()
{
    highp vec4 r0 = texture2D(nb_Texture0, nb_TexCoord0.xy);
    highp vec3 P = surfacePoint(nb_ProgramLocal5, nb_ProgramLocal6, nb_ProgramLocal8);
    highp vec3 Lv = nb_ProgramLocal0.xyz - P;
    highp float d = length(Lv);
    highp vec3 L = d > 0.0 ? Lv / d : vec3(0.0);
    highp float nl = max(dot(nb_ProgramLocal2.xyz, L), 0.0);
    highp float t = max(d - nb_ProgramLocal4.w, 0.0);
    highp float att = max(nb_ProgramLocal3.x + nb_ProgramLocal3.y * t + nb_ProgramLocal3.z * t * t, 0.00001);
    gl_FragColor = r0 + nb_ProgramLocal1 / att * nl;
}
