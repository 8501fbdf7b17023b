#pragma once
// Ctrl+C during long work: the tool stops at the next file and cleans up
// instead of leaving a half-written release behind.

namespace release {

void InstallCancelHandler();
bool CancelRequested();

}  // namespace release
