#pragma once
// The host's message sink and download callback: the reports that belong to
// no update run (a message check's manifest, a virus library update, an
// action's notice) and the progress of one utility download.

#include <windows.h>

#include <mutex>
#include <string>

#include "host/output.h"
#include "orbilupd.h"

namespace host {

class MessagePrinter final : public IOrbilMessageSink {
 public:
  // json: every report is one JSON object a line.
  MessagePrinter(Output& output, bool verbose, bool json = false) : output_(output), verbose_(verbose), json_(json) {}

  void __stdcall OnMessageManifest(const wchar_t* path, HRESULT result) override;
  void __stdcall OnVirusLibUpdated(DWORD low, DWORD high, DWORD flag) override;
  void __stdcall OnActionNotify(const wchar_t* path) override;

  unsigned MessageChecks() const;
  HRESULT LastMessageResult() const;

 private:
  void Verbose(const std::wstring& call);

  Output& output_;
  const bool verbose_;
  const bool json_;
  mutable std::mutex mutex_;
  unsigned messageChecks_ = 0;
  HRESULT lastMessageResult_ = S_OK;
};

class DownloadPrinter final : public IOrbilDownloadCallback {
 public:
  DownloadPrinter(Output& output, bool verbose, std::wstring url, bool json = false)
      : output_(output), verbose_(verbose), json_(json), url_(std::move(url)) {}

  void __stdcall OnBegin() override;
  void __stdcall OnTry(DWORD tryIndex) override;
  int __stdcall OnProgress(DWORD total, DWORD sofar) override;
  void __stdcall OnEnd(HRESULT result) override;

 private:
  void Verbose(const std::wstring& call);

  Output& output_;
  const bool verbose_;
  const bool json_;
  const std::wstring url_;
  DWORD lastQuarter_ = 0;
  bool cancelNoticed_ = false;
};

}  // namespace host
