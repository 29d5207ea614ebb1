highp float lightPower(highp float x, highp float y)
{
    return x > 0.0 ? exp2(y * log2(x)) : (y == 0.0 ? 1.0 : 0.0);
}
highp vec3 safeNormalize(highp vec3 v)
{
    highp float l = length(v);
    return l > 0.0 ? v / l : vec3(0.0);
}
highp vec3 surfacePoint(highp vec4 m0, highp vec4 m1, highp vec4 m3)
{
    highp vec4 h = m0 * nb_TexCoord1.x + m1 * nb_TexCoord1.y + m3;
    highp float w = h.w < 0.0 ? min(h.w, -0.00001) : max(h.w, 0.00001);
    return h.xyz / w;
}
