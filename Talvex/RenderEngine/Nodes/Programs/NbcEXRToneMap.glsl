//!SIG 0x0 24 1 1 1 4 1 1
uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
varying highp vec4 nb_TexCoord0;
highp float nb_tone(highp float c, highp float k, highp vec4 s, highp float lo, highp float hi)
{
    c = max(c * k - s.y, 0.0) * exp2(s.x);
    if (hi > lo && c > lo)
        c = lo + (hi - lo) * (1.0 - exp(-(c - lo) / (hi - lo)));
    return pow(c, 1.0 / 2.2);
}
void main()
{
    highp vec4 p = texture2D(nb_Texture0, nb_TexCoord0.xy);
    if (!(p.a > 0.0)) {
        gl_FragColor = vec4(0.0);
    } else {
        highp vec4 s = nb_ProgramLocal0;
        highp float k = 1.0 / p.a;
        highp float lo = exp2(s.z);
        highp float hi = exp2(s.w);
        gl_FragColor = vec4(nb_tone(p.r, k, s, lo, hi) * p.a, nb_tone(p.g, k, s, lo, hi) * p.a,
                            nb_tone(p.b, k, s, lo, hi) * p.a, p.a);
    }
}
