#pragma once

// Ends the run at once with exit status 1, after its message has been written. Standard output
// is flushed; the activity log keeps the lines written so far.
[[noreturn]] void stop();
