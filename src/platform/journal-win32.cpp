#include "platform/journal.h"

namespace platform {

// Windows keeps its event log apart from the standard streams: no stream is a journal.
bool is_journal(stream) { return false; }

}  // namespace platform
