//!SIG 0x0 18 2 2 2 3 3 2
uniform defaultp sampler2D nb_Texture0;
uniform defaultp sampler2D nb_Texture1;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
varying highp vec4 nb_TexCoord2;
const highp vec4 c0 = vec4(0.1428571492, 7.0, 0.2857142985, 1.714285731);
const highp vec4 c1 = vec4(0.3000000119, 0.004999999888, 2.0, 0.5);
void main()
{
    highp float m = texture2D(nb_Texture0, nb_TexCoord0.xy).x;
    highp vec4 r1 = texture2D(nb_Texture1, nb_TexCoord1.xy);
    highp vec2 p = nb_TexCoord2.xy;
    highp vec2 q = p - c0.y * floor(p * c0.x);
    highp float s = (q.y - q.x) * c0.z + c0.w;
    highp float f = s - c1.z * floor(s * c1.w);
    highp float t = abs(1.0 - f);
    highp float v = clamp(t - c1.z * max(m, c1.x) + 1.0, 0.0, 1.0);
    highp vec4 stripe = max(vec4(v, v, v, 1.0), nb_ProgramLocal1);
    highp float y = dot(max(r1.xyz, vec3(0.0)), nb_ProgramLocal0.xyz);
    gl_FragColor = m < c1.y ? vec4(y, y, y, 1.0) : stripe;
}
