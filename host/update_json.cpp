/*
 * Turns the events of an update run into JSON objects, each built by chaining fields on a
 * JsonObject and closed with Line. The functions hold no state and print nothing: they read the
 * run, a file record or their arguments and return the text, which UpdatePrinter writes out. Names
 * and reasons come from the helpers that word the plain output too, so both forms agree.
 */
#include "host/update_json.h"

#include "host/json_text.h"
#include "host/names.h"
#include "host/result_text.h"
#include "host/update_lines.h"

namespace host {

// The result is also the ending field of the summary, so a changed word reaches whatever parses
// the JSON.
std::wstring EndingName(RunEnding ending) {
  switch (ending) {
    case RunEnding::kCancelled: return L"cancelled";
    case RunEnding::kFailed: return L"failed";
    case RunEnding::kNoUpdate: return L"no update";
    case RunEnding::kFilesNotUpdated: return L"files not updated";
    case RunEnding::kRestartPending: return L"restart pending";
    case RunEnding::kDone: break;
  }
  return L"done";
}

std::wstring RunStartedJson() { return JsonObject().Text(L"event", L"run started").Line(); }

std::wstring StatusJson(const UpdateRun& run) {
  JsonObject json;
  json.Text(L"event", L"status")
      .Number(L"status", run.status())
      .Text(L"name", StatusName(run.status()));
  // A run-wide status belongs to no stage, whatever run.stage() holds. The key is still written,
  // as null, so that status objects all have the same fields.
  if (RunWideStatus(run.status())) {
    json.Null(L"stage");
  } else {
    json.Text(L"stage", StageName(run.stage()));
  }
  return json.Number(L"progress", run.progress()).Line();
}

// A total or rate of 0 is written as a number here, while TransferText leaves that part out.
std::wstring TransferJson(const Transfer& t) {
  return JsonObject()
      .Text(L"event", L"transfer")
      .Text(L"url", t.url)
      .Text(L"name", t.name)
      .Number(L"received", t.received)
      .Number(L"total", t.total)
      .Number(L"bytesPerSecond", static_cast<std::int64_t>(t.bytesPerSecond))
      .Line();
}

std::wstring SilenceJson(const std::wstring& host, DWORD seconds) {
  return JsonObject().Text(L"event", L"no answer").Text(L"host", host).Number(L"seconds", seconds).Line();
}

// Only the two amounts are given; the missing room, which DiskShortLine spells out, is left for
// the reader to subtract.
std::wstring DiskShortJson(const std::wstring& volume, unsigned long long needed, unsigned long long available) {
  return JsonObject()
      .Text(L"event", L"disk short")
      .Text(L"volume", volume)
      .Number(L"needed", static_cast<std::int64_t>(needed))
      .Number(L"available", static_cast<std::int64_t>(available))
      .Line();
}

std::wstring OfferedJson(const std::wstring& url, const std::wstring& fileName, DWORD kind, const std::wstring& version,
                         DWORD size, const std::wstring& path) {
  return JsonObject()
      .Text(L"event", L"offered")
      .Text(L"kind", FileKindName(kind))
      .Text(L"name", fileName)
      .TextOrNull(L"version", version)
      .Number(L"size", size)
      .Text(L"path", path)
      .Text(L"url", url)
      .Line();
}

std::wstring DownloadFailedJson(const std::wstring& url, HRESULT code) {
  return JsonObject()
      .Text(L"event", L"download failed")
      .Text(L"url", url)
      .Text(L"code", HexCode(code))
      .Text(L"meaning", ResultMeaning(code))
      .Line();
}

// WhyNotUpdated gives an empty string for replaced, deferred and handed-over files, so why goes
// through TextOrNull, like the versions and the path.
std::wstring FileJson(const UpdateRun& run, const FileRecord& r) {
  return JsonObject()
      .Text(L"event", L"file")
      .Text(L"outcome", OutcomeWord(r.outcome))
      .Text(L"group", r.group)
      .Text(L"name", r.fileName)
      .Text(L"kind", FileKindName(r.kind))
      .Text(L"stage", StageName(r.stage))
      .TextOrNull(L"version", r.version)
      .TextOrNull(L"installedVersion", r.installedVersion)
      .TextOrNull(L"path", r.installedPath)
      .TextOrNull(L"why", WhyNotUpdated(run, r))
      .Line();
}

std::wstring SummaryJson(const UpdateRun& run, RunEnding ending, HRESULT result) {
  const RunCounts c = run.Counts();
  JsonObject json;
  json.Text(L"event", L"summary")
      .Text(L"ending", EndingName(ending))
      .Number(L"exitCode", ExitCodeFor(ending))
      .Number(L"replaced", c.replaced)
      .Number(L"deferred", c.deferred)
      .Number(L"kept", c.kept)
      .Number(L"failed", c.failed)
      .Number(L"handedOver", c.handedOver);
  if (ending == RunEnding::kFailed) {
    // A failure the run was told of names the status it came with; otherwise the status the run
    // last reached has to do. SummaryLine makes the same choice, and the two must stay in step
    // because the text field carries that line.
    const DWORD status = run.ReportedFailure(result) ? run.failureStatus() : run.status();
    json.Text(L"code", HexCode(result))
        .Text(L"meaning", ResultMeaning(result))
        .Text(L"whileStatus", StatusName(status))
        .TextOrNull(L"url", run.ReportedFailure(result) ? run.failureUrl() : std::wstring());
  } else {
    // The failure keys stay present for the other endings, so a reader need not test for them.
    json.Null(L"code").Null(L"meaning").Null(L"whileStatus").Null(L"url");
  }
  const RefusedSerial& refused = run.refusedSerial();
  // Both conditions count: the serials explain this one result only, and without a refusal on
  // record there are none to give.
  if (result == ORBIL_E_RELEASE_ROLLBACK && refused.known) {
    // Raw puts the inner object in as it is; Text would make it a quoted string.
    json.Raw(L"refusedSerial", JsonObject()
                                   .Text(L"manifestName", refused.manifestName)
                                   .Number(L"serial", refused.serial)
                                   .Number(L"accepted", refused.accepted)
                                   .Line());
  } else {
    json.Null(L"refusedSerial");
  }
  return json.Text(L"text", SummaryLine(run, ending, result)).Line();
}

}  // namespace host
