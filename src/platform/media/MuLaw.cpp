/*
 * Converts between 16-bit samples and mu-law bytes, which hold a sign, a 3-bit exponent and a
 * 4-bit mantissa, all inverted.
 */
#include "platform/media/MuLaw.h"

namespace {

constexpr int kBias = 0x84;
constexpr int kClip = 32635;

} // namespace

std::uint8_t MuLaw::encode(std::int16_t sample)
{
    int value = sample;
    const int sign = value < 0 ? 0x80 : 0;
    if (value < 0)
        value = -value;
    // Clipping keeps the biased value within 15 bits: 32635 + 132 = 32767.
    if (value > kClip)
        value = kClip;
    value += kBias;
    // Sample 1000 is biased to 1132, giving exponent 3, mantissa 1 and byte 0xCE, which decodes to
    // 988.
    int exponent = 7;
    for (int mask = 0x4000; (value & mask) == 0 && exponent > 0; mask >>= 1)
        --exponent;
    const int mantissa = (value >> (exponent + 3)) & 0x0F;
    return static_cast<std::uint8_t>(~(sign | (exponent << 4) | mantissa));
}

std::int16_t MuLaw::decode(std::uint8_t code)
{
    const int inverted = ~code & 0xFF;
    const int exponent = (inverted >> 4) & 0x07;
    const int mantissa = inverted & 0x0F;
    const int magnitude = (((mantissa << 3) + kBias) << exponent) - kBias;
    return static_cast<std::int16_t>((inverted & 0x80) ? -magnitude : magnitude);
}
