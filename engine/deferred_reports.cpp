/*
 * Records the callback calls made during a run and plays them back to the host later. The
 * constructor puts the object in the run's callback slot, each reporting method copies its
 * arguments into a Report at the end of reports_, and Deliver walks that list. The slot a method
 * fills in numbers or texts is the one Deliver reads for the same kind, so both sides have to
 * change together. If the object dies without Deliver, its reports are dropped.
 */
#include "engine/deferred_reports.h"

namespace engine {
namespace {

// A std::wstring cannot be built from a null pointer, so null becomes empty here; a caller that
// needs the difference has to note it itself.
std::wstring Text(const wchar_t* value) { return value != nullptr ? value : L""; }

// A file entry that outlives the call it came with.
struct KeptEntry {
  bool present = false;
  OrbilFileEntry values = {};
  std::wstring url, fileName, targetName, path, crc, version, group, notify;

  void Keep(const OrbilFileEntry* entry) {
    present = entry != nullptr;
    if (!present) return;
    // This also copies the caller's pointers, which may be stale once the call returns. Get
    // replaces the eight text pointers before the host sees them; another pointer field would need
    // its own string in both places.
    values = *entry;
    url = Text(entry->url);
    fileName = Text(entry->fileName);
    targetName = Text(entry->targetName);
    path = Text(entry->path);
    crc = Text(entry->crc);
    version = Text(entry->version);
    group = Text(entry->group);
    notify = Text(entry->notify);
  }

  // A null entry comes back as null, but a null text inside an entry comes back as an empty
  // string. The pointers hold as long as this object lives unchanged.
  const OrbilFileEntry* Get() {
    if (!present) return nullptr;
    values.url = url.c_str();
    values.fileName = fileName.c_str();
    values.targetName = targetName.c_str();
    values.path = path.c_str();
    values.crc = crc.c_str();
    values.version = version.c_str();
    values.group = group.c_str();
    values.notify = notify.c_str();
    return &values;
  }
};

}  // namespace

// One shape serves all kinds. The largest, kBinInfo, fills all seven texts and numbers[0] to
// numbers[3].
struct DeferredReports::Report {
  enum class Kind { kType, kError, kPreUpdate, kReplace, kReplaced, kBinInfo } kind;
  DWORD numbers[5] = {};
  HRESULT code = S_OK;
  std::wstring texts[7];
  bool nullText[7] = {};
  KeptEntry entry;

  explicit Report(Kind what) : kind(what) {}
  void SetText(int i, const wchar_t* value) {
    nullText[i] = value == nullptr;
    texts[i] = Text(value);
  }
  const wchar_t* T(int i) const { return nullText[i] ? nullptr : texts[i].c_str(); }
};

// host_ has to take the old callback before the body overwrites it. The run is held by reference
// and must outlive this object.
DeferredReports::DeferredReports(UpdRunContext& run) : run_(run), host_(run.callback) { run.callback = this; }

DeferredReports::~DeferredReports() {
  if (!delivered_) run_.callback = host_;
}

void DeferredReports::Deliver() {
  // The host goes back first: a report made through the run during a host call would otherwise be
  // appended to reports_ while the loop walks it.
  run_.callback = host_;
  delivered_ = true;
  if (host_ == nullptr) return;
  for (const std::unique_ptr<Report>& kept : reports_) {
    Report& r = *kept;
    switch (r.kind) {
      case Report::Kind::kType:
        host_->OnUpdateType(r.numbers[0]);
        break;
      case Report::Kind::kError:
        host_->OnUpdateError(r.numbers[0], r.code, r.T(0));
        break;
      case Report::Kind::kPreUpdate:
        host_->OnPreUpdateFile(r.T(0), r.T(1), r.numbers[0], r.T(2), r.T(3));
        break;
      case Report::Kind::kReplace:
        host_->OnReplaceFile(r.T(0), r.T(1), r.entry.Get(), r.numbers[0], r.numbers[1]);
        break;
      case Report::Kind::kReplaced:
        host_->OnFileReplaced(r.T(0), r.T(1), r.entry.Get());
        break;
      case Report::Kind::kBinInfo:
        host_->OnBinFileInfo(r.T(0), r.T(1), r.T(2), r.T(3), r.T(4), r.T(5), r.T(6), r.numbers[0], r.numbers[1],
                             r.numbers[2], r.numbers[3]);
        break;
    }
  }
  reports_.clear();
}

void __stdcall DeferredReports::OnUpdateType(DWORD type) {
  auto report = std::make_unique<Report>(Report::Kind::kType);
  report->numbers[0] = type;
  reports_.push_back(std::move(report));
}

int __stdcall DeferredReports::OnUpdateStatus(DWORD, DWORD) { return 1; }

// UpdateBin takes 0 from this call as a cancel, so the answer is 1; the host does not hear of the
// question later either.
int __stdcall DeferredReports::OnBeforeReplace(DWORD) { return 1; }

void __stdcall DeferredReports::OnUpdateError(DWORD status, HRESULT code, const wchar_t* failedUrl) {
  auto report = std::make_unique<Report>(Report::Kind::kError);
  report->numbers[0] = status;
  report->code = code;
  report->SetText(0, failedUrl);
  reports_.push_back(std::move(report));
}

void __stdcall DeferredReports::OnPreUpdateFile(const wchar_t* group, const wchar_t* fileName, DWORD kind,
                                                const wchar_t* version, const wchar_t* notify) {
  auto report = std::make_unique<Report>(Report::Kind::kPreUpdate);
  report->SetText(0, group);
  report->SetText(1, fileName);
  report->numbers[0] = kind;
  report->SetText(2, version);
  report->SetText(3, notify);
  reports_.push_back(std::move(report));
}

void __stdcall DeferredReports::OnReplaceFile(const wchar_t* group, const wchar_t* installedPath,
                                              const OrbilFileEntry* entry, DWORD step, DWORD error) {
  auto report = std::make_unique<Report>(Report::Kind::kReplace);
  report->SetText(0, group);
  report->SetText(1, installedPath);
  report->entry.Keep(entry);
  report->numbers[0] = step;
  report->numbers[1] = error;
  reports_.push_back(std::move(report));
}

void __stdcall DeferredReports::OnFileReplaced(const wchar_t* group, const wchar_t* installedPath,
                                               const OrbilFileEntry* entry) {
  auto report = std::make_unique<Report>(Report::Kind::kReplaced);
  report->SetText(0, group);
  report->SetText(1, installedPath);
  report->entry.Keep(entry);
  reports_.push_back(std::move(report));
}

void __stdcall DeferredReports::OnBinFileInfo(const wchar_t* url, const wchar_t* fileName, const wchar_t* targetName,
                                              const wchar_t* path, const wchar_t* crc, const wchar_t* notify,
                                              const wchar_t* version, DWORD size, DWORD registryFlag,
                                              DWORD forceFlag, DWORD kind) {
  auto report = std::make_unique<Report>(Report::Kind::kBinInfo);
  // The order here sets the indices: notify is text 5 and version text 6, while OnPreUpdateFile
  // keeps version before notify.
  const wchar_t* texts[] = {url, fileName, targetName, path, crc, notify, version};
  for (int i = 0; i < 7; ++i) report->SetText(i, texts[i]);
  report->numbers[0] = size;
  report->numbers[1] = registryFlag;
  report->numbers[2] = forceFlag;
  report->numbers[3] = kind;
  reports_.push_back(std::move(report));
}

}  // namespace engine
