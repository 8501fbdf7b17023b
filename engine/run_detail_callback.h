#pragma once
// The details an update run reports beside its progress: the bytes of the
// file coming down, and a signed release refused for its serial. The
// operations are those of the host's optional detail sink, so the policy
// object forwards each call unchanged; a run holds the policy object's side
// (or none) and never the host's sink itself.

#include "orbilupd.h"

using IRunDetailCallback = IOrbilRunDetailSink;
