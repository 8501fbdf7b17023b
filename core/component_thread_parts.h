#pragma once
// The worker thread's real parts: the message check, the quick and slow
// checks, the virus library runner and the run state file.

#include "core/upd_thread.h"

IUpdThreadParts& ComponentUpdThreadParts();
