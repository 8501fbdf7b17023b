#pragma once
// What a started policy object costs while nothing is due, and how long the
// host waits from Stop until Wait returns.

namespace bench {

// Prints both figures; false when a limit is missed or the object fails.
bool BenchIdlePolicy(int idleSeconds);

}  // namespace bench
