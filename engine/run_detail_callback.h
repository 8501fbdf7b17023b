#pragma once
// The details an update run reports beside its progress: the bytes of the
// file coming down, a signed release refused for its serial, a server that
// has said nothing for a while, and a volume without room for the run. The
// operations are those of the host's optional detail sink, so the policy
// object forwards each call unchanged; a run holds the policy object's side
// (or none) and never the host's sink itself.

#include "orbilupd.h"

using IRunDetailCallback = IOrbilRunDetailSink;
