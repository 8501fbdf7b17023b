#pragma once
// Whether the one who started a download wants it to end now. The policy
// object answers for the runs it drives, so that Stop ends a download that a
// slow server would otherwise hold for as long as it likes. Asked only on
// the thread that started the download, a few times a second.

namespace transfer {

class IStopSource {
 public:
  virtual bool StopRequested() const = 0;

 protected:
  ~IStopSource() = default;
};

}  // namespace transfer
