#include "engine/silence_report.h"

#include <string>

#include "foundation/files/log_file.h"
#include "transfer/url_check.h"

namespace engine {

SilenceReport::SilenceReport(UpdRunContext& run) : run_(run) { run_.requestThread.SetSilenceListener(this); }

SilenceReport::~SilenceReport() { run_.requestThread.SetSilenceListener(nullptr); }

void SilenceReport::OnSilence(const wchar_t* url, DWORD silentMs) {
  const transfer::UrlParts parts = transfer::SplitUrl(url);
  GetLog()->WriteLog(L"DownloadFile: no answer from %s for %u s, %s", parts.valid ? parts.host.c_str() : url,
                     static_cast<unsigned>(silentMs / 1000), url);
}

}  // namespace engine
