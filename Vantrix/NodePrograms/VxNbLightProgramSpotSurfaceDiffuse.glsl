//!SIG 0x101 44 1 0 14 8 2 1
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
uniform highp vec4 nb_ProgramLocal12;
uniform highp vec4 nb_ProgramLocal13;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
//!INCLUDE VxNbLightSurfaceMath
//!INCLUDE VxNbLightSpotFactor
void main()
{
    highp vec4 r0 = texture2D(nb_Texture0, nb_TexCoord0.xy);
    highp vec3 P = surfacePoint(nb_ProgramLocal6, nb_ProgramLocal7, nb_ProgramLocal9);
    highp float d;
    highp vec3 L = towardsLight(nb_ProgramLocal0, P, d);
    highp float nl = max(dot(nb_ProgramLocal2.xyz, L), 0.0);
    highp float att = attenuation(nb_ProgramLocal4, d, nb_ProgramLocal5.w);
    highp float cosA = dot(-L, nb_ProgramLocal13.xyz);
    highp float spot = spotFactor(cosA, nb_ProgramLocal10.x, nb_ProgramLocal11.x, nb_ProgramLocal12.w);
    highp vec3 lit = r0.xyz + nb_ProgramLocal1.xyz * (spot / att) * nl;
    gl_FragColor = vec4(cosA < nb_ProgramLocal11.x ? r0.xyz : lit, r0.w);
}
