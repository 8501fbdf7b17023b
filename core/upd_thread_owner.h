#pragma once
// What the worker thread needs of the object that owns it: the flags the
// host raises (stop and the three due flags) and the callback sides that the
// checks report to. The policy object implements it; the thread and its
// parts never see the policy object itself.
//
// The flags are plain 32-bit words: the host's thread sets them, the worker
// thread polls them at most a second later.

#include <windows.h>

#include "core/engine_update_callback.h"
#include "engine/action_callback.h"
#include "engine/run_detail_callback.h"
#include "engine/std_update_callback.h"
#include "orbilupd.h"
#include "transfer/stop_source.h"

// The three scheduled checks, in the order a pass runs them.
enum class UpdCheck { Message = 0, Quick = 1, Slow = 2 };
constexpr int kUpdCheckCount = 3;

class IUpdThreadOwner {
 public:
  virtual bool StopRequested() const = 0;
  virtual bool IsDue(UpdCheck check) const = 0;
  virtual void MarkDue(UpdCheck check) = 0;
  virtual void ClearDue(UpdCheck check) = 0;

  // Where update runs report (forwarded to the host's update sink).
  virtual IStdUpdateCallback* UpdateCallbackSide() = 0;
  // Where post-update actions hand files to the host.
  virtual IActionCallback* ActionCallbackSide() = 0;
  // Where the virus library runner reports (forwarded to the message sink).
  virtual IZREngVsgUpdateCallbackExt* EngineCallbackSide() = 0;
  // The host's message sink, or null.
  virtual IOrbilMessageSink* MessageSink() const = 0;
  // What ends the downloads of the checks' runs at once: the stop flag.
  virtual const transfer::IStopSource* StopSourceSide() const = 0;
  // Where runs tell their details (forwarded to the host's detail sink);
  // null: nowhere.
  virtual IRunDetailCallback* RunDetailSide() { return nullptr; }

 protected:
  ~IUpdThreadOwner() = default;
};
