#pragma once

/** The constants the tone filters' designs share. */
namespace filter_constants
{
constexpr double piDouble = 3.14159265358979323846;
constexpr float piFloat = 3.14159265358979323846f;
} // namespace filter_constants
