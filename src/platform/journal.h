#pragma once

// The system's journal, as one of the standard streams may be.

namespace platform {

enum class stream { standard_output, standard_error };

// True when `which` is a stream of the system's journal, which reads a line that begins with a
// priority such as "<3>" (an error) or "<4>" (a warning) as a line of that priority.
bool is_journal(stream which);

}  // namespace platform
