highp float spotFactor(highp float cosA, highp float cI, highp float cO, highp float e)
{
    if (cosA >= cO && cosA >= cI)
        return lightPower(cosA, e);
    highp float span = cI - cO;
    highp float t = span != 0.0 ? clamp((cosA - cO) / span, 0.0, 1.0) : 0.0;
    return t * t * (3.0 - 2.0 * t);
}
