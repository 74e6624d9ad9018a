// Writes Quorin's two interface sounds as 16-bit mono PCM WAV files:
//   quorin_soundgen <output folder>
// paste.wav: a short "pop", a tone falling from 900 to 280 Hz.
// copy.wav: a light "tink", a high bell-like tone with one inharmonic partial.
// The build runs it and embeds the files; they are synthesised here rather
// than taken from anywhere.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kSampleRate = 44100;

void put16(std::vector<char> &out, uint16_t value)
{
    out.push_back(char(value & 0xff));
    out.push_back(char(value >> 8));
}

void put32(std::vector<char> &out, uint32_t value)
{
    put16(out, uint16_t(value & 0xffff));
    put16(out, uint16_t(value >> 16));
}

bool writeWav(const std::string &path, double seconds, const std::function<double(double)> &signal)
{
    const auto count = uint32_t(seconds * kSampleRate);
    std::vector<char> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put32(out, 36 + count * 2);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, kSampleRate);
    put32(out, kSampleRate * 2);
    put16(out, 2);
    put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, count * 2);
    for (uint32_t i = 0; i < count; ++i) {
        const double t = double(i) / kSampleRate;
        // A 3 ms fade at the end so that the sound stops without a click.
        const double tail = std::min(1.0, (seconds - t) / 0.003);
        const double sample = std::clamp(signal(t) * tail, -1.0, 1.0);
        put16(out, uint16_t(int16_t(std::lround(sample * 32767))));
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(out.data(), std::streamsize(out.size()));
    return bool(file);
}

double attack(double t, double seconds)
{
    return std::min(1.0, t / seconds);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    constexpr double twoPi = 2 * std::numbers::pi;

    const bool paste = writeWav(folder + "/paste.wav", 0.09, [](double t) {
        // Exponential glide: the phase is the integral of the frequency.
        const double start = 900, end = 280, glide = 0.035;
        const double ratio = std::log(end / start);
        const double phase = start * glide / ratio * (std::exp(ratio * std::min(t, 0.09) / glide) - 1);
        return 0.6 * attack(t, 0.002) * std::exp(-t / 0.022) * std::sin(twoPi * phase);
    });
    const bool copy = writeWav(folder + "/copy.wav", 0.18, [](double t) {
        const double envelope = attack(t, 0.001) * std::exp(-t / 0.035);
        return 0.35 * envelope * (std::sin(twoPi * 2637 * t) + 0.35 * std::sin(twoPi * 2637 * 2.76 * t));
    });
    return paste && copy ? 0 : 1;
}
