#include "platform/standard_streams.h"

namespace platform {

// The standard streams of a Windows process are the handles of its start-up information, which
// only SetStdHandle changes; the files and directories that the program opens get handles of
// their own and never take their place, and the writes to a missing stream fail and go nowhere.
bool open_standard_streams() { return true; }

}  // namespace platform
