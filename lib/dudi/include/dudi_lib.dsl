// dudi helper functions, included in every shader
float dudi_bias(float b; float x)
{
    return pow(x, log(b) / log(0.5));
}
float dudi_gain(float g; float x)
{
    float r;
    if (x < 0.5)
    {
        r = dudi_bias(1 - g, 2 * x) / 2;
    }
    else
    {
        r = 1 - dudi_bias(1 - g, 2 - 2 * x) / 2;
    }
    return r;
}
