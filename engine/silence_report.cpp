/*
 * Turns the request thread's silence calls into a log line and, when the run has a detail sink, a
 * report to it.
 */
#include "engine/silence_report.h"

#include <string>

#include "foundation/files/log_file.h"
#include "transfer/url_check.h"

namespace engine {

SilenceReport::SilenceReport(UpdRunContext& run) : run_(run) { run_.requestThread.SetSilenceListener(this); }

// The request thread belongs to the run and outlives this object, so it would otherwise keep a
// dangling listener.
SilenceReport::~SilenceReport() { run_.requestThread.SetSilenceListener(nullptr); }

void SilenceReport::OnSilence(const wchar_t* url, DWORD silentMs) {
  const transfer::UrlParts parts = transfer::SplitUrl(url);
  // host may point into parts, so parts must outlive both calls below.
  const wchar_t* host = parts.valid ? parts.host.c_str() : url;
  const DWORD seconds = silentMs / 1000;
  GetLog()->WriteLog(L"DownloadFile: no answer from %s for %u s, %s", host, static_cast<unsigned>(seconds), url);
  if (run_.details != nullptr) run_.details->OnServerSilent(host, seconds);
}

}  // namespace engine
