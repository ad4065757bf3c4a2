#pragma once

// The pause between two attempts to read or write a hand-over file that
// another program still holds.
constexpr int kRetryPauseMs = 25;
