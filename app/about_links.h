#pragma once
// The web pages that the about box's two picture buttons open.

// The measuring station (コルタ計測室), the maker of the measurements.
inline constexpr const char kMakerWebAddress[] = "https://qolta.example.jp/";
// ミルテ, who develops this program.
inline constexpr const char kDeveloperWebAddress[] = "https://milte.example.jp/";
