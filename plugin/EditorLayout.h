#pragma once
// The editor's size at draw scale 1, in pixels: the layout places its controls in it, the
// plug-in's configuration and graphics object take it, and the bitmap generator draws to it.

inline constexpr int kEditorWidth = 624;
inline constexpr int kEditorHeight = 500;
