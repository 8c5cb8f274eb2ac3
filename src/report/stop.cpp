#include "report/stop.h"

#include <cstdlib>

void stop() { std::exit(1); }
