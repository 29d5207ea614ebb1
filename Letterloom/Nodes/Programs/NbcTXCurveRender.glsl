//!SIG 0x0 30 0 1 5 6 1 0
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
uniform highp vec4 nb_ProgramLocal2;
uniform highp vec4 nb_ProgramLocal3;
uniform highp vec4 nb_ProgramLocal4;
varying highp vec4 nb_TexCoord0;
const highp vec4 c0 = vec4(0.0, 1.0, 0.5, 2.0);
void main()
{
    highp vec4 p = vec4(nb_TexCoord0.xy, 0.0, 1.0);
    highp vec4 invx = nb_ProgramLocal2;
    highp vec4 invy = nb_ProgramLocal3;
    highp vec4 invw = nb_ProgramLocal4;
    highp float curve = nb_ProgramLocal1.x;
    highp float posx = dot(p, invx);
    highp float posy = dot(p, invy);
    highp float posw = dot(p, invw);
    highp float u = posx / posw;
    highp float v = posy / posw;
    highp float f = nb_ProgramLocal1.y * (curve * u * u - v + u * (c0.y - curve));
    highp float w2 = posw * posw;
    highp vec2 du = (posw * invx.xy - posx * invw.xy) / w2;
    highp vec2 dv = (posw * invy.xy - posy * invw.xy) / w2;
    highp float dfdu = c0.w * u * curve + (c0.y - curve);
    highp vec2 df = dfdu * du - dv;
    highp float k = clamp(c0.z - f / sqrt(dot(df, df)), c0.x, c0.y);
    k = nb_ProgramLocal1.z > c0.x ? k : c0.y;
    highp vec4 c = nb_ProgramLocal0;
    gl_FragColor = vec4(c.xyz * c.w, c.w) * k;
}
