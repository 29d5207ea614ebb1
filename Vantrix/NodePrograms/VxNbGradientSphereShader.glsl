//!SIG 0 30 1 4 7 4 1 1
uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
uniform highp vec4 nb_ProgramLocal2;
uniform highp vec4 nb_ProgramLocal3;
uniform highp vec4 nb_ProgramLocal4;
uniform highp vec4 nb_ProgramLocal5;
uniform highp vec4 nb_ProgramLocal6;
varying highp vec4 nb_TexCoord0;
const highp vec4 c0 = vec4(-0.01872929931, 0.07426100224, -0.2121143937, 1.570728779);
const highp vec4 c1 = vec4(3.141592741, 0.0, 1.0, 0.5);
const highp vec4 c2 = vec4(1e-7, 0.0, 0.0, 0.0);
void main()
{
    highp vec3 q = vec3(nb_TexCoord0.xy, 1.0);
    highp vec3 d = normalize(vec3(dot(nb_ProgramLocal0.xyz, q), dot(nb_ProgramLocal1.xyz, q),
                                  dot(nb_ProgramLocal2.xyz, q)));
    highp float c = dot(d, nb_ProgramLocal3.xyz);
    highp float ac = abs(c);
    highp float t = sqrt(c1.z - ac) * (((c0.x * ac + c0.y) * ac + c0.z) * ac + c0.w);
    highp float theta = c < c1.y ? c1.x - t : t;
    highp float span = nb_ProgramLocal4.y - nb_ProgramLocal4.x;
    highp float u = abs(span) <= c2.x ? (theta <= nb_ProgramLocal4.x ? c1.y : c1.z)
                                       : (theta - nb_ProgramLocal4.x) / span;
    highp float x = clamp(nb_ProgramLocal6.x + u * nb_ProgramLocal6.z, nb_ProgramLocal6.x + c1.w,
                          nb_ProgramLocal6.x + nb_ProgramLocal6.z - c1.w);
    highp float y = nb_ProgramLocal6.y + c1.w * nb_ProgramLocal6.w;
    highp vec4 r0 = texture2D(nb_Texture0, (vec2(x, y) + nb_ProgramLocal5.xy) * nb_ProgramLocal5.zw);
    gl_FragColor = vec4(r0.xyz * r0.w, r0.w);
}
