//!SIG 0x3 12 2 1 0 4 2 2
uniform defaultp sampler2D nb_Texture0;
uniform defaultp sampler2D nb_Texture1;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
const highp vec4 c0 = vec4(0.0, 1.0, 0.002, 3.0);
void main()
{
    highp vec4 c = texture2D(nb_Texture0, nb_TexCoord0.xy);
    highp vec4 l = texture2D(nb_Texture1, nb_TexCoord1.xy);
    highp float m = (l.x + l.y + l.z) / c0.w;
    highp vec3 s = c.xyz;
    if (c.w > c0.x && m > c0.y)
        s = s + c0.z * (m - c0.y) * (c.w * m - s);
    gl_FragColor = vec4(s * l.xyz, c.w);
}
