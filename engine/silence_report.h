#pragma once
// What a run says of a request that hears nothing from its server (the
// run's request thread watches them: transfer/stoppable_get.h): a log line
// at every notice step, naming the server and how long it has said nothing,
// and the same told to the run's detail sink, on the run's thread.
// Lives for the length of one run, on its thread.

#include <windows.h>

#include "engine/upd_run_context.h"
#include "transfer/silence_listener.h"

namespace engine {

class SilenceReport final : public transfer::ISilenceListener {
 public:
  // Listens to run's request thread until it goes.
  explicit SilenceReport(UpdRunContext& run);
  ~SilenceReport();
  SilenceReport(const SilenceReport&) = delete;
  SilenceReport& operator=(const SilenceReport&) = delete;

  void OnSilence(const wchar_t* url, DWORD silentMs) override;

 private:
  UpdRunContext& run_;
};

}  // namespace engine
