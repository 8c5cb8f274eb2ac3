#include "platform/time_zone.h"

namespace platform {

// The C library of Windows takes the zone from the system once and looks at no file for it.
void read_time_zone_once() {}

}  // namespace platform
