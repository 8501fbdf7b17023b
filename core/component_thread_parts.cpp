#include "core/component_thread_parts.h"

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
    return std::unique_ptr<IVirusRunner>(new (std::nothrow) CUpdVirusLib);
  }
  void LoadRunTimes(RunTimes& times) override { ::LoadRunTimes(RunStateFilePath(), times); }
  void SaveRunTimes(const RunTimes& times) override { ::SaveRunTimes(RunStateFilePath(), times); }
  void RecoverInterruptedReplacement() override { engine::RecoverInterruptedReplacement(); }
};

}  // namespace

IUpdThreadParts& ComponentUpdThreadParts() {
  // Stateless, so one instance serves every policy object of the process.
  static ComponentParts parts;
  return parts;
}
