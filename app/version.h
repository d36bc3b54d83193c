// The program's version, in the version block and nowhere else.
#pragma once

#define PENNWICK_VERSION_NUMBERS 1, 0, 0, 1
#define PENNWICK_VERSION_TEXT "1.0.0.1"
