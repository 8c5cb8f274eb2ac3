#include <cstdlib>

#include "platform/time_zone.h"

namespace platform {

void read_time_zone_once() {
  // The file that an unset TZ stands for, named: the C library then reads it only when the name
  // changes. A TZ that is set is left as it is.
  setenv("TZ", ":/etc/localtime", 0);
}

}  // namespace platform
