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
    highp float d;
    highp vec3 L = towardsLight(nb_ProgramLocal0, P, d);
    highp float nl = max(dot(nb_ProgramLocal2.xyz, L), 0.0);
    highp float att = attenuation(nb_ProgramLocal3, d, nb_ProgramLocal4.w);
    gl_FragColor = r0 + nb_ProgramLocal1 / att * nl;
}
