/*
 * Turns the component's callbacks into lines of output, as words or as JSON events, with the raw
 * call shown first when verbose. MessagePrinter also keeps a count and the last result of message
 * checks, which a command polls from another thread, so both sit behind a mutex. DownloadPrinter
 * follows one download through its begin, tries, progress and end, and its progress answer is what
 * carries a stop request back to the component.
 */
#include "host/message_printer.h"

#include "host/ctrl_c.h"
#include "host/json_text.h"
#include "host/names.h"
#include "host/result_text.h"

// Every callback body is a function try block: nothing it throws (no memory
// for a line of output) goes back into the component.

namespace host {

void MessagePrinter::Verbose(const std::wstring& call) {
  output_.Line(CallbackLine(json_, call));
}

void __stdcall MessagePrinter::OnMessageManifest(const wchar_t* path, HRESULT result) try {
  {
    // Count and result change under one lock, so a reader that sees the new count also finds its
    // result. The block ends before any output, so a poller never waits on printing.
    std::lock_guard<std::mutex> hold(mutex_);
    ++messageChecks_;
    lastMessageResult_ = result;
  }
  const std::wstring where = path != nullptr ? path : L"(none)";
  if (verbose_) Verbose(L"OnMessageManifest(" + where + L", " + HexCode(result) + L")");
  if (json_) {
    output_.Line(JsonObject()
                     .Text(L"event", L"message manifest")
                     .TextOrNull(L"path", path != nullptr ? path : L"")
                     .Text(L"code", HexCode(result))
                     .Text(L"meaning", ResultMeaning(result))
                     .Line());
    return;
  }
  if (SUCCEEDED(result)) {
    output_.Line(L"message check: the message manifest is at " + where);
  } else {
    output_.Line(L"message check failed: " + DescribeResult(result));
  }
} catch (...) {
}

void __stdcall MessagePrinter::OnVirusLibUpdated(DWORD low, DWORD high, DWORD flag) try {
  if (verbose_) {
    Verbose(L"OnVirusLibUpdated(" + std::to_wstring(low) + L", " + std::to_wstring(high) + L", " +
                 std::to_wstring(flag) + L")");
  }
  if (json_) {
    // All three values at zero is how a failed update is told apart; any other combination is
    // reported as a version.
    const bool failed = flag == 0 && low == 0 && high == 0;
    JsonObject json;
    json.Text(L"event", L"virus library").Bool(L"updated", !failed);
    if (failed) {
      json.Null(L"version");
    } else {
      // The callback delivers the low half first, but the version text takes the high half first.
      json.Text(L"version", VersionFromHalves(high, low));
    }
    output_.Line(json.Line());
    return;
  }
  if (flag == 0 && low == 0 && high == 0) {
    output_.Line(L"virus library: the update failed");
  } else {
    output_.Line(L"virus library: updated to " + VersionFromHalves(high, low));
  }
} catch (...) {
}

void __stdcall MessagePrinter::OnActionNotify(const wchar_t* path) try {
  const std::wstring what = path != nullptr ? path : L"";
  if (verbose_) Verbose(L"OnActionNotify(" + what + L")");
  output_.Line(json_ ? JsonObject().Text(L"event", L"action notify").Text(L"path", what).Line()
                     : L"action: tell the user about " + what);
} catch (...) {
}

unsigned MessagePrinter::MessageChecks() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return messageChecks_;
}

HRESULT MessagePrinter::LastMessageResult() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return lastMessageResult_;
}

void DownloadPrinter::Verbose(const std::wstring& call) {
  output_.Line(CallbackLine(json_, call));
}

void __stdcall DownloadPrinter::OnBegin() try {
  if (verbose_) Verbose(L"OnBegin()");
  output_.Line(json_ ? JsonObject().Text(L"event", L"download begin").Text(L"url", url_).Line()
                     : L"downloading " + url_);
} catch (...) {
}

void __stdcall DownloadPrinter::OnTry(DWORD tryIndex) try {
  if (verbose_) Verbose(L"OnTry(" + std::to_wstring(tryIndex) + L")");
  // A new try counts its quarters afresh; otherwise its progress lines would stay silent until it
  // passed the last try's mark.
  lastQuarter_ = 0;
  if (json_) {
    // tryIndex counts from zero, so index 0 is shown as try 1. In words, a console skips the line
    // for that first try.
    output_.Line(JsonObject().Text(L"event", L"try").Number(L"try", tryIndex + 1).Number(L"of", 3).Line());
  } else if (tryIndex > 0 || !output_.IsConsole()) {
    output_.Line(L"try " + std::to_wstring(tryIndex + 1) + L" of 3");
  }
} catch (...) {
}

int __stdcall DownloadPrinter::OnProgress(DWORD total, DWORD sofar) try {
  if (verbose_) Verbose(L"OnProgress(" + std::to_wstring(total) + L", " + std::to_wstring(sofar) + L")");
  // The product is taken in 64 bits: 50,000,000 bytes times 100 is 5,000,000,000, more than a
  // DWORD holds. An unknown total of 0 gives 0 percent instead of a division by zero.
  const DWORD percent = total > 0 ? static_cast<DWORD>(static_cast<unsigned long long>(sofar) * 100 / total) : 0;
  if (json_) {
    // Integer division names the quarter: 30 percent gives 1 and is reported, 49 is still 1 and
    // stays quiet. A jump from 30 to 80 gives one line, for quarter 3.
    if (total > 0 && percent / 25 > lastQuarter_) {
      lastQuarter_ = percent / 25;
      output_.Line(JsonObject()
                       .Text(L"event", L"progress")
                       .Number(L"received", sofar)
                       .Number(L"total", total)
                       .Number(L"percent", percent)
                       .Line());
    }
  } else if (output_.IsConsole()) {
    output_.Progress(ProgressBar(percent) + L"  " + ByteCount(sofar) +
                     (total > 0 ? L" of " + ByteCount(total) : std::wstring()));
  } else if (total > 0 && percent / 25 > lastQuarter_) {
    // Off a console a line per quarter: the component reports every chunk.
    lastQuarter_ = percent / 25;
    output_.Line(L"received " + ByteCount(sofar) + L" of " + ByteCount(total) + L" (" + std::to_wstring(percent) +
                 L"%)");
  }
  // 1 lets the download go on and 0 asks for it to end. The check comes after the report, so the
  // last chunk is still shown.
  if (!StopRequested()) return 1;
  // Progress may be called again after the first 0, so the notice is given only once.
  if (!cancelNoticed_) {
    cancelNoticed_ = true;
    output_.Line(json_ ? JsonObject().Text(L"event", L"stopping").Line() : L"Ctrl+C: cancelling the download");
  }
  return 0;
} catch (...) {
  // A failed line of output must not decide the download's fate: the answer still follows the stop
  // request alone.
  return StopRequested() ? 0 : 1;
}

void __stdcall DownloadPrinter::OnEnd(HRESULT result) try {
  // The progress display is ended before anything else is printed, so that later lines do not mix
  // with it.
  output_.EndProgress();
  if (verbose_) Verbose(L"OnEnd(" + HexCode(result) + L")");
} catch (...) {
}

}  // namespace host
