//!SIG 0x101 40 1 0 12 8 2 1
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
uniform highp vec4 nb_ProgramLocal10;
uniform highp vec4 nb_ProgramLocal11;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
//!INCLUDE VxNbLightSurfaceMath
void main()
{
    highp vec4 r0 = texture2D(nb_Texture0, nb_TexCoord0.xy);
    highp vec3 P = surfacePoint(nb_ProgramLocal8, nb_ProgramLocal9, nb_ProgramLocal11);
    highp vec3 Lv = nb_ProgramLocal0.xyz - P;
    highp float d = length(Lv);
    highp vec3 L = d > 0.0 ? Lv / d : vec3(0.0);
    highp vec3 V = safeNormalize(nb_ProgramLocal5.xyz - P * nb_ProgramLocal5.w);
    highp vec3 H = safeNormalize(V + L);
    highp vec3 N = nb_ProgramLocal4.xyz;
    highp float nl = max(dot(N, L), 0.0);
    highp float nh = max(dot(N, H), 0.0);
    highp float t = max(d - nb_ProgramLocal7.x, 0.0);
    highp float att = max(nb_ProgramLocal6.x + nb_ProgramLocal6.y * t + nb_ProgramLocal6.z * t * t, 0.00001);
    highp float spec = nl > 0.0001 ? lightPower(nh, nb_ProgramLocal3.x) : 0.0;
    highp vec4 c = nb_ProgramLocal1 / att;
    gl_FragColor = r0 + c * nl + c * spec * nb_ProgramLocal2;
}
