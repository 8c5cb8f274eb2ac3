#pragma once

// The local time zone, read once for the run.

namespace platform {

// Has the C library read the rules of the local time zone once for the run, not again at each
// conversion of a local time: with TZ unset, glibc looks at /etc/localtime again at each mktime,
// which libzip makes for each entry of an archive it reads. The zone stays the one the system
// gives the program. Comes before any conversion.
void read_time_zone_once();

}  // namespace platform
