/*
 * Second-order IIR filter. A static factory sets its coefficients once, and four history values
 * carry state from one process call to the next, so each instance filters one signal, sample by
 * sample in order.
 */
#pragma once

#include <cmath>

namespace krevo::gen
{
/** Direct-form I biquad with the RBJ cookbook designs, in double precision. */
class Biquad
{
public:
    static Biquad lowPass (double sampleRate, double cutoffHz, double q) noexcept   { return design (sampleRate, cutoffHz, q, Kind::lowPass); }
    static Biquad highPass (double sampleRate, double cutoffHz, double q) noexcept  { return design (sampleRate, cutoffHz, q, Kind::highPass); }
    static Biquad bandPass (double sampleRate, double centreHz, double q) noexcept  { return design (sampleRate, centreHz, q, Kind::bandPass); }

    double process (double x) noexcept
    {
        // y[n] = b0·x[n] + b1·x[n-1] + b2·x[n-2] - a1·y[n-1] - a2·y[n-2], with a0 already divided
        // out.
        const auto y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1; x1 = x;
        y2 = y1; y1 = y;
        return y;
    }

private:
    enum class Kind { lowPass, highPass, bandPass };

    static Biquad design (double sampleRate, double frequencyHz, double q, Kind kind) noexcept
    {
        const auto w = 2.0 * 3.14159265358979323846 * frequencyHz / sampleRate;
        const auto cosW = std::cos (w);
        const auto alpha = std::sin (w) / (2.0 * q);
        const auto a0 = 1.0 + alpha;

        Biquad f;
        switch (kind)
        {
            case Kind::lowPass:  f.b0 = (1.0 - cosW) * 0.5; f.b1 = 1.0 - cosW;    f.b2 = f.b0; break;
            case Kind::highPass: f.b0 = (1.0 + cosW) * 0.5; f.b1 = -(1.0 + cosW); f.b2 = f.b0; break;
            case Kind::bandPass: f.b0 = alpha;              f.b1 = 0.0;           f.b2 = -alpha; break;
        }

        // Dividing every term by a0 = 1 + alpha normalises the filter, so process needs no a0
        // term.
        f.b0 /= a0; f.b1 /= a0; f.b2 /= a0;
        f.a1 = -2.0 * cosW / a0;
        f.a2 = (1.0 - alpha) / a0;
        return f;
    }

    // The defaults make a pass-through: b0 = 1 with the rest 0 gives y = x until a design is
    // assigned.
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};
} // namespace krevo::gen
