#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace panomix::test {

// SHA-256 of a whole byte string, and its 64 lower-case hex digits.
std::array<std::uint8_t, 32> Sha256(std::span<const std::uint8_t> data);
std::string Sha256Hex(std::span<const std::uint8_t> data);

}  // namespace panomix::test
