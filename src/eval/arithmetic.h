#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The number type a formula is computed in.
//
// Classic: single precision, every step rounded as the calculators have
// always computed (25 degrees C shows as 298.149993896484 K).
// Double: every step in double precision, so the same display of 12
// decimals shows 298.15.
//
// The values are fixed: the settings layer, which cannot see this header,
// stores the setting by them (data/settings.h).
enum class Arithmetic : std::uint8_t { Classic = 0, Double = 1 };

// The setting's text in the configuration file and on the command line.
[[nodiscard]] QString arithmeticKeyword(Arithmetic arithmetic);
// Reads a keyword back ("Classic", "Double", any case); empty for other text.
[[nodiscard]] std::optional<Arithmetic> arithmeticFromKeyword(const QString &keyword);

// What the user is offered: "Classic (single precision)", "Double precision".
[[nodiscard]] QString arithmeticCaption(Arithmetic arithmetic);
