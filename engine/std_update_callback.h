#pragma once
// The progress interface an update run reports to. Its eight operations are
// exactly those of the host's update sink, so the policy object can forward
// each call unchanged; the run pipeline holds one of these (the policy
// object's side) and never the host's sink itself.

#include "orbilupd.h"

using IStdUpdateCallback = IOrbilUpdateSink;
