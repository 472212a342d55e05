// Renders the chime played after a long batch: flenmark-chime FILE writes FILE as a one-second
// 16-bit mono PCM WAV at 44.1 kHz. Two soft bell notes a fourth apart (G5, then C6), each a
// few harmonics that die away, with a short rise so nothing clicks and a fade to silence at
// the end. The same samples come out on every build.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kSamples = kRate;  // one second
constexpr double kPeak = 0.5;    // about -6 dB below full scale

struct partial {
  double ratio;  // of the note's frequency
  double level;
  double decay;  // per second
};

constexpr std::array<partial, 4> kBell = {{
    {1.0, 1.0, 3.2},
    {2.0, 0.35, 6.0},
    {3.0, 0.12, 9.0},
    {4.07, 0.05, 14.0},  // slightly off, as a real bell is
}};

struct note {
  double frequency;
  double start;  // seconds
  double level;
};

constexpr std::array<note, 2> kNotes = {{
    {783.99, 0.0, 0.8},    // G5
    {1046.50, 0.16, 1.0},  // C6
}};

double Sample(double t) {
  constexpr double rise = 0.004;
  constexpr double fade = 0.08;
  double sum = 0;
  for (const note& n : kNotes) {
    const double local = t - n.start;
    if (local < 0) continue;
    const double attack =
        local < rise ? 0.5 - 0.5 * std::cos(std::numbers::pi * local / rise) : 1.0;
    for (const partial& p : kBell)
      sum += n.level * p.level * attack * std::exp(-p.decay * local) *
             std::sin(2 * std::numbers::pi * n.frequency * p.ratio * local);
  }
  const double end = static_cast<double>(kSamples - 1) / kRate;
  if (t > end - fade) sum *= 0.5 + 0.5 * std::cos(std::numbers::pi * (t - (end - fade)) / fade);
  return sum;
}

void Put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: flenmark-chime OUTPUT.wav\n", stderr);
    return 2;
  }
  std::vector<double> wave(kSamples);
  double loudest = 0;
  for (int i = 0; i < kSamples; ++i) {
    wave[static_cast<std::size_t>(i)] = Sample(static_cast<double>(i) / kRate);
    loudest = std::max(loudest, std::abs(wave[static_cast<std::size_t>(i)]));
  }
  const double gain = loudest > 0 ? kPeak * 32767 / loudest : 0;

  const std::uint32_t data_bytes = kSamples * 2;
  std::string file;
  file += "RIFF";
  Put32(file, 36 + data_bytes);
  file += "WAVEfmt ";
  Put32(file, 16);         // size of the format block
  Put16(file, 1);          // PCM
  Put16(file, 1);          // mono
  Put32(file, kRate);      // samples per second
  Put32(file, kRate * 2);  // bytes per second
  Put16(file, 2);          // bytes per sample frame
  Put16(file, 16);         // bits per sample
  file += "data";
  Put32(file, data_bytes);
  for (double v : wave) {
    const long s = std::clamp(std::lround(v * gain), -32768L, 32767L);
    Put16(file,
          static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(s))));
  }

  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(file.data(), static_cast<std::streamsize>(file.size()));
  out.close();
  if (!out) {
    std::fputs("flenmark-chime: cannot write ", stderr);
    std::fputs(argv[1], stderr);
    std::fputs("\n", stderr);
    return 1;
  }
  return 0;
}
