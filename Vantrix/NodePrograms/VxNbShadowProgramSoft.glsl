//!SIG 0x303 12 2 1 2 4 2 2
uniform defaultp sampler2D nb_Texture0;
uniform defaultp sampler2D nb_Texture1;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
const highp vec4 c0 = vec4(0.0, 1.0, 0.33333334, 0.0);
void main()
{
    highp vec4 c = texture2D(nb_Texture0, nb_TexCoord0.xy);
    highp vec4 S = texture2D(nb_Texture1, nb_TexCoord1.xy);
    highp vec4 k = nb_ProgramLocal0;
    highp float m = (c.x + c.y + c.z) * c0.z;
    highp float s = S.x * k.w;
    highp vec3 t = (s * min(m, c0.y)) * k.xyz;
    if (nb_ProgramLocal1.x != c0.x)
        gl_FragColor = vec4(t, s * k.w * m);
    else
        gl_FragColor = vec4((c0.y - s) * c.xyz + t, c.w);
}
