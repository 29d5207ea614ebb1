//!SIG 0x101 320 1 0 32 14 2 1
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
uniform highp vec4 nb_ProgramLocal16;
uniform highp vec4 nb_ProgramLocal17;
uniform highp vec4 nb_ProgramLocal18;
uniform highp vec4 nb_ProgramLocal19;
uniform highp vec4 nb_ProgramLocal20;
uniform highp vec4 nb_ProgramLocal21;
uniform highp vec4 nb_ProgramLocal22;
uniform highp vec4 nb_ProgramLocal23;
uniform highp vec4 nb_ProgramLocal24;
uniform highp vec4 nb_ProgramLocal25;
uniform highp vec4 nb_ProgramLocal26;
uniform highp vec4 nb_ProgramLocal27;
uniform highp vec4 nb_ProgramLocal28;
uniform highp vec4 nb_ProgramLocal29;
uniform highp vec4 nb_ProgramLocal30;
uniform highp vec4 nb_ProgramLocal31;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
//!INCLUDE VxNbLightSurfaceMath
highp vec4 pointLight(highp vec4 position, highp vec4 color, highp vec4 a, highp vec3 P)
{
    highp float d;
    highp vec3 L = towardsLight(position, P, d);
    highp vec3 N = nb_ProgramLocal0.xyz;
    highp float nl = max(dot(N, L), 0.0);
    highp float att = attenuation(a, d, position.w);
    highp vec4 c = color / att;
    if (nb_ProgramLocal3.z > 0.5) {
        highp float spec = specular(N, L, nl, nb_ProgramLocal1, P, nb_ProgramLocal3.x);
        return c * nl + c * spec * nb_ProgramLocal2;
    }
    return c * nl;
}
highp vec4 addLight(highp vec4 sum, highp vec4 light)
{
    return vec4(sum.xyz + light.xyz, max(sum.w, light.w));
}
void main()
{
    highp vec4 sum = texture2D(nb_Texture0, nb_TexCoord0.xy);
    highp vec3 P = surfacePoint(nb_ProgramLocal4, nb_ProgramLocal5, nb_ProgramLocal7);
    highp float count = nb_ProgramLocal3.y;
    if (count > 0.5)
        sum = addLight(sum, pointLight(nb_ProgramLocal8, nb_ProgramLocal9, nb_ProgramLocal10, P));
    if (count > 1.5)
        sum = addLight(sum, pointLight(nb_ProgramLocal11, nb_ProgramLocal12, nb_ProgramLocal13, P));
    if (count > 2.5)
        sum = addLight(sum, pointLight(nb_ProgramLocal14, nb_ProgramLocal15, nb_ProgramLocal16, P));
    if (count > 3.5)
        sum = addLight(sum, pointLight(nb_ProgramLocal17, nb_ProgramLocal18, nb_ProgramLocal19, P));
    if (count > 4.5)
        sum = addLight(sum, pointLight(nb_ProgramLocal20, nb_ProgramLocal21, nb_ProgramLocal22, P));
    if (count > 5.5)
        sum = addLight(sum, pointLight(nb_ProgramLocal23, nb_ProgramLocal24, nb_ProgramLocal25, P));
    if (count > 6.5)
        sum = addLight(sum, pointLight(nb_ProgramLocal26, nb_ProgramLocal27, nb_ProgramLocal28, P));
    if (count > 7.5)
        sum = addLight(sum, pointLight(nb_ProgramLocal29, nb_ProgramLocal30, nb_ProgramLocal31, P));
    gl_FragColor = sum;
}
