/*
 * Binds the worker thread's interface to the component's real checks, library runner and run state
 * file. The methods forward to free functions and keep no state of their own, and the accessor
 * lets an installed test object take precedence on every call.
 */
#include "core/component_thread_parts.h"

#include <atomic>
#include <new>

#include "core/manifest_check.h"
#include "core/message_check.h"
#include "core/run_state_file.h"
#include "core/upd_virus_lib.h"
#include "engine/replacement_recovery.h"

namespace {

class ComponentParts final : public IUpdThreadParts {
 public:
  void RunMessageCheck(IUpdThreadOwner& owner) override { MessageCheck(owner); }
  void RunManifestCheck(IUpdThreadOwner& owner, UpdCheck kind) override { ManifestCheck(owner, kind); }
  std::unique_ptr<IVirusRunner> CreateVirusRunner() override {
    // Null when memory runs out, so the caller must test the pointer.
    return std::unique_ptr<IVirusRunner>(new (std::nothrow) CUpdVirusLib);
  }
  void LoadRunTimes(RunTimes& times) override { ::LoadRunTimes(RunStateFilePath(), times); }
  void SaveRunTimes(const RunTimes& times) override { ::SaveRunTimes(RunStateFilePath(), times); }
  void RecoverInterruptedReplacement() override { engine::RecoverInterruptedReplacement(); }
  // Only reads: unlike TakeMachinePolicies, it puts no domains or rollout ring in force.
  policy::MachinePolicies ReadPolicies() override { return policy::ReadMachinePolicies(); }
};

std::atomic<IUpdThreadParts*> g_testParts{nullptr};

}  // namespace

IUpdThreadParts& ComponentUpdThreadParts() {
  if (IUpdThreadParts* test = g_testParts.load(std::memory_order_acquire)) return *test;
  // Stateless, so one instance serves every policy object of the process.
  static ComponentParts parts;
  return parts;
}

// The release store pairs with the acquire load, so a thread that sees the pointer also sees the
// finished object. Ownership stays with the caller.
void SetUpdThreadPartsForTest(IUpdThreadParts* parts) { g_testParts.store(parts, std::memory_order_release); }
