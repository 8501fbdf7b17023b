// orbil-host watch and orbil-host check KIND: the worker thread's scheduled
// checks, shown as they happen, ended with Stop and Wait.

#include "host/commands.h"
#include "host/ctrl_c.h"
#include "host/json_text.h"
#include "host/message_printer.h"
#include "host/policy_printer.h"
#include "host/result_text.h"
#include "host/update_printer.h"

namespace host {
namespace {

constexpr DWORD kPollMilliseconds = 100;
// A check is over when the worker thread has been quiet this long after the
// report it was asked for: a pass runs its due checks back to back, so a
// run that follows starts well within it.
constexpr DWORD kQuietMilliseconds = 1500;

// One policy object with the worker thread running; Stop and Wait on every
// path out, before the sinks go.
class WorkerSession {
 public:
  WorkerSession(Component& component, Output& output, bool verbose, bool json)
      : output_(output), json_(json), updates_(output, verbose, json), messages_(output, verbose, json) {
    created_ = component.Factory()(IID_IFreshet2, policy_.put());
    if (FAILED(created_)) return;
    policy_->SetCallbacks(&updates_, &messages_);
    if (SUCCEEDED(policy_->QueryInterface(IID_IFreshet3, details_.put()))) details_->SetRunDetailSink(&updates_);
    policy_->BindDecompressor();
  }
  ~WorkerSession() { Finish(); }

  HRESULT Created() const { return created_; }
  IFreshet2* policy() const { return policy_.get(); }
  UpdatePrinter& updates() { return updates_; }
  MessagePrinter& messages() { return messages_; }

  HRESULT Start() {
    const HRESULT started = policy_->Start();
    started_ = SUCCEEDED(started);
    return started;
  }

  void Finish() {
    if (policy_.get() == nullptr || finished_) return;
    finished_ = true;
    if (started_) {
      policy_->Stop();
      unsigned waited = 0;
      while (policy_->Wait(1000) == WAIT_TIMEOUT) {
        if (++waited == 2) Say(L"waiting", L"waiting for the worker thread to end its current step");
      }
    }
    if (details_.get() != nullptr) details_->SetRunDetailSink(nullptr);
    policy_->SetCallbacks(nullptr, nullptr);
    policy_->ReleaseDecompressor();
  }

  // One line of the command's own: its words, or an event of that name.
  void Say(const wchar_t* event, const std::wstring& words) {
    output_.Line(json_ ? JsonObject().Text(L"event", event).Line() : words);
  }

 private:
  Output& output_;
  const bool json_;
  UpdatePrinter updates_;
  MessagePrinter messages_;
  Ref<IFreshet2> policy_;
  Ref<IFreshet3> details_;
  HRESULT created_ = E_FAIL;
  bool started_ = false;
  bool finished_ = false;
};

bool CreateAndStart(WorkerSession& session, Output& output) {
  if (FAILED(session.Created())) {
    output.Error(L"orbil-host: CreateObject failed: " + DescribeResult(session.Created()));
    return false;
  }
  const HRESULT started = session.Start();
  if (FAILED(started)) {
    output.Error(L"orbil-host: Start failed: " + DescribeResult(started));
    return false;
  }
  return true;
}

const wchar_t* CheckName(CheckKind kind) {
  switch (kind) {
    case CheckKind::kMessage: return L"message";
    case CheckKind::kQuick: return L"quick";
    case CheckKind::kSlow: break;
  }
  return L"slow";
}

}  // namespace

int RunWatchCommand(const Arguments& arguments, Component& component, Output& output) {
  WorkerSession session(component, output, arguments.verbose, arguments.json);
  if (!CreateAndStart(session, output)) return kExitFailed;
  session.Say(L"watching",
              L"watching the scheduled checks (message every 10 minutes, quick hourly, slow daily); Ctrl+C ends");
  while (!StopRequested()) ::Sleep(kPollMilliseconds);
  session.Say(L"stopping", L"Ctrl+C: stopping the worker thread");
  session.Finish();
  session.Say(L"stopped", L"stopped");
  return kExitDone;
}

int RunCheckCommand(const Arguments& arguments, Component& component, Output& output) {
  // The JSON events stay one object a line: the policies are for people.
  if (!arguments.json) PrintPolicies(component, output);
  WorkerSession session(component, output, arguments.verbose, arguments.json);
  if (!CreateAndStart(session, output)) return kExitFailed;

  const unsigned runsBefore = session.updates().RunsEnded();
  const unsigned messagesBefore = session.messages().MessageChecks();
  switch (arguments.check) {
    case CheckKind::kMessage: session.policy()->CheckMessageNow(); break;
    case CheckKind::kQuick: session.policy()->CheckManifestNow(0); break;
    case CheckKind::kSlow: session.policy()->CheckManifestNow(1); break;
  }
  if (arguments.json) {
    output.Line(JsonObject().Text(L"event", L"check").Text(L"kind", CheckName(arguments.check)).Line());
  } else {
    output.Line(std::wstring(L"check ") + CheckName(arguments.check) + L": asked; the worker thread runs it within a second");
  }

  const DWORD start = ::GetTickCount();
  const DWORD limit = arguments.timeoutSeconds * 1000;
  bool reported = false;
  while (!StopRequested()) {
    reported = arguments.check == CheckKind::kMessage ? session.messages().MessageChecks() > messagesBefore
                                                      : session.updates().RunsEnded() > runsBefore;
    if (reported && !session.updates().RunActive() &&
        ::GetTickCount() - session.updates().LastEventTick() >= kQuietMilliseconds) {
      break;
    }
    if (!reported && ::GetTickCount() - start >= limit) break;
    ::Sleep(kPollMilliseconds);
  }
  const bool cancelled = StopRequested();
  session.Finish();

  if (cancelled) {
    session.Say(L"check cancelled", L"check cancelled");
    return kExitCancelled;
  }
  if (!reported) {
    output.Error(std::wstring(L"orbil-host: the ") + CheckName(arguments.check) + L" check reported nothing within " +
                 std::to_wstring(arguments.timeoutSeconds) + L" seconds");
    return kExitFailed;
  }
  if (arguments.check == CheckKind::kMessage) {
    return SUCCEEDED(session.messages().LastMessageResult()) ? kExitDone : kExitFailed;
  }
  return session.updates().LastExitCode();
}

}  // namespace host
