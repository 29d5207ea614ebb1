//!SIG 0x101 56 1 0 16 10 2 1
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
uniform highp vec4 nb_ProgramLocal14;
uniform highp vec4 nb_ProgramLocal15;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
//!INCLUDE VxNbLightSurfaceMath
//!INCLUDE VxNbLightSpotFactor
void main()
{
    highp vec4 r0 = texture2D(nb_Texture0, nb_TexCoord0.xy);
    highp vec3 P = surfacePoint(nb_ProgramLocal8, nb_ProgramLocal9, nb_ProgramLocal11);
    highp float d;
    highp vec3 L = towardsLight(nb_ProgramLocal0, P, d);
    highp vec3 N = nb_ProgramLocal4.xyz;
    highp float nl = max(dot(N, L), 0.0);
    highp float att = attenuation(nb_ProgramLocal6, d, nb_ProgramLocal7.w);
    highp float spec = specular(N, L, nl, nb_ProgramLocal5, P, nb_ProgramLocal3.z);
    highp float cosA = dot(-L, nb_ProgramLocal15.xyz);
    highp float spot = spotFactor(cosA, nb_ProgramLocal12.x, nb_ProgramLocal13.x, nb_ProgramLocal14.y);
    highp vec3 c = nb_ProgramLocal1.xyz * spot / att;
    gl_FragColor = vec4(r0.xyz + c * nl + c * spec * nb_ProgramLocal2.xyz, r0.w);
}
