#pragma once

#include <cstdint>

// G.711 mu-law: 14-bit linear samples in 8 bits, the voice-note recording format.
class MuLaw {
public:
    static std::uint8_t encode(std::int16_t sample);
    static std::int16_t decode(std::uint8_t code);
};
