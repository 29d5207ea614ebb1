//!SIG 0 12 0 1 5 3 1 0
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
uniform highp vec4 nb_ProgramLocal2;
uniform highp vec4 nb_ProgramLocal3;
uniform highp vec4 nb_ProgramLocal4;
varying highp vec4 nb_TexCoord0;
const highp vec4 c0 = vec4(0.0, 1.0, 3.0, 0.000001);
void main()
{
    highp vec3 p = vec3(nb_TexCoord0.xy, c0.y);
    highp vec2 q = vec2(dot(nb_ProgramLocal0.xyz, p), dot(nb_ProgramLocal1.xyz, p)) / dot(nb_ProgramLocal2.xyz, p);
    highp float s2 = dot(q, q);
    highp float d = s2 * inversesqrt(s2 + c0.w);
    highp float t = clamp(c0.y + d * nb_ProgramLocal4.x, c0.x, c0.y);
    gl_FragColor = nb_ProgramLocal3 * (t * t * (c0.z - t - t));
}
