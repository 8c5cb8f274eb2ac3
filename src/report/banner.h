#pragma once

// The banner, on the console and at the head of each block of the activity log.

#include "report/activity_log.h"
#include "report/version.h"

inline constexpr char program_date[] = "Jul 08 1994";

// Clears the screen and shows the banner on the console.
void show_banner();

// Appends the banner lines that begin each block of the activity log.
void log_banner(activity_log& log);
