// Writes the demonstration document the host opens on its first run without a display: a few
// seconds of 16-bit stereo at 44.1 kHz with something to see in every display (a tone, a
// chord on two channels, a pause, a rising sweep and a fading tone).
// Usage: quen-make-demo OUTPUT.wav

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

void put16(std::vector<unsigned char>& out, std::uint32_t v)
{
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

void put32(std::vector<unsigned char>& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A short ramp at both ends keeps the parts from clicking.
double ramp(std::size_t i, std::size_t length)
{
    const double edge = 0.01 * kRate;
    return std::min({1.0, static_cast<double>(i) / edge, static_cast<double>(length - i) / edge});
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.wav\n", argv[0]);
        return 2;
    }
    std::vector<std::int16_t> frames; // interleaved left, right
    const auto add = [&](double seconds, auto left, auto right) {
        const auto length = static_cast<std::size_t>(seconds * kRate);
        for (std::size_t i = 0; i < length; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double shape = ramp(i, length);
            frames.push_back(static_cast<std::int16_t>(std::lround(24000.0 * shape * left(t, seconds))));
            frames.push_back(static_cast<std::int16_t>(std::lround(24000.0 * shape * right(t, seconds))));
        }
    };
    const auto tone = [](double hz) { return [hz](double t, double) { return 0.8 * std::sin(2 * kPi * hz * t); }; };
    const auto silence = [](double, double) { return 0.0; };
    // A logarithmic sweep from 100 Hz to 10 kHz: its phase is the integral of the frequency.
    const auto sweep = [](double t, double seconds) {
        const double k = std::log(100.0) / seconds;
        return 0.7 * std::sin(2 * kPi * 100.0 * (std::exp(k * t) - 1.0) / k);
    };
    const auto fading = [](double t, double seconds) { return (1.0 - t / seconds) * std::sin(2 * kPi * 330.0 * t); };
    add(1.0, tone(440.0), tone(440.0));
    add(1.0, tone(523.25), tone(659.25));
    add(0.75, silence, silence);
    add(2.0, sweep, sweep);
    add(0.75, fading, fading);

    const auto dataBytes = static_cast<std::uint32_t>(frames.size() * 2);
    std::vector<unsigned char> out;
    for (const char c : {'R', 'I', 'F', 'F'})
        out.push_back(static_cast<unsigned char>(c));
    put32(out, 36 + dataBytes);
    for (const char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '})
        out.push_back(static_cast<unsigned char>(c));
    put32(out, 16);
    put16(out, 1);
    put16(out, 2);
    put32(out, 44100);
    put32(out, 44100 * 4);
    put16(out, 4);
    put16(out, 16);
    for (const char c : {'d', 'a', 't', 'a'})
        out.push_back(static_cast<unsigned char>(c));
    put32(out, dataBytes);
    for (const std::int16_t sample : frames)
        put16(out, static_cast<std::uint16_t>(sample));

    FILE* file = std::fopen(argv[1], "wb");
    if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
