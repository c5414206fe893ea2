// The program driver: the main sequence from start to exit.
#pragma once

inline constexpr char RANGE_PROMPT[] =
    "V jakem rozmezi frekvence chcete charakteristiku vykreslit : ";

// The dialogue, the plot and the final wait; ends the run.
[[noreturn]] void main_sequence();
