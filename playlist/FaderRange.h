#pragma once

// A deck's fader: an integer 0..40, 40 being full level. The commands put the faders at their
// ends and the engine walks them between, so both read the range here.
inline constexpr int kFaderBottom = 0;
inline constexpr int kFaderTop = 40;
