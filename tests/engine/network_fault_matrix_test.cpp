// Whole update runs against a server that misbehaves in one way at one place
// of the run: the manifest pack, or the first, a middle or the last file of
// a program set. Each row of the matrix checks what the faulty run leaves:
// the installed files byte for byte (all old, never a mixture), what the host
// was told (OnUpdateError's status, code and URL), and the download folder
// (nothing there that a later run would take for a good file); then a run
// against a healthy server must complete the update. The matrix is printed
// with every row's outcome.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/update_run.h"
#include "foundation/base/result.h"
#include "tests/engine/run_fixture.h"
#include "transfer/request_timeout.h"

namespace {

using enginetest::CrcOf;
using enginetest::Hex;
using enginetest::Narrow;
using enginetest::Packed;
using enginetest::RecordingCallback;
using enginetest::RunFixture;
using enginetest::Versioned;
using testhttp::Response;

enum class Place { kManifest, kFirst, kMiddle, kLast };
constexpr Place kPlaces[] = {Place::kManifest, Place::kFirst, Place::kMiddle, Place::kLast};

const char* PlaceName(Place place) {
  switch (place) {
    case Place::kManifest: return "manifest pack";
    case Place::kFirst: return "first file";
    case Place::kMiddle: return "middle file";
    case Place::kLast: return "last file";
  }
  return "?";
}

// The program set: three files of one module, replaced together.
const std::vector<std::wstring> kSet = {L"e14first.dll", L"e14middle.dll", L"e14last.dll"};
const std::wstring kModule = L"e14net";

std::size_t SetIndex(Place place) { return static_cast<std::size_t>(place) - 1; }

// A stall must outlast this; the healthy runs keep the built-in wait.
constexpr DWORD kShortTimeoutMs = 150;
// The silence a watched request may have in the rows that need it (the
// stacks keep their own 20 s), and the step of its notices.
constexpr DWORD kShortSilenceMs = 300;
constexpr DWORD kShortNoticeMs = 100;

HRESULT Connection(DWORD error) { return result::HttpConnectionStage(error); }

// The system errors the stacks give for the same fault differ: Windows'
// WinHTTP has errors of its own, Wine's passes the socket's on, and reads a
// connection reset in the middle of a body as the body's end (which the
// request then fails as a body cut short) or, when the reset comes first, as
// the socket's own error; a reset before any answer may also read as a
// server that closed without answering. A row accepts any of them.
const std::vector<HRESULT> kResetBeforeAnswer = {Connection(12030 /* ERROR_WINHTTP_CONNECTION_ERROR */),
                                                 Connection(WSAECONNRESET),
                                                 Connection(12152 /* ERROR_WINHTTP_INVALID_SERVER_RESPONSE */)};
const std::vector<HRESULT> kResetInBody = {HRESULT_FROM_WIN32(12030 /* ERROR_WINHTTP_CONNECTION_ERROR */),
                                           HRESULT_FROM_WIN32(ERROR_HANDLE_EOF), HRESULT_FROM_WIN32(WSAECONNRESET)};
const std::vector<HRESULT> kStalledBody = {HRESULT_FROM_WIN32(12002 /* ERROR_WINHTTP_TIMEOUT */),
                                           HRESULT_FROM_WIN32(WSAETIMEDOUT)};

// How a fault reaches the client.
enum class Delivery {
  kAnswer,             // the faulted URL answers with Fault::answer
  kInTurn,             // the faulted URL's requests take Fault::turns one after another
  kRefused,            // the faulted URL names a port where nothing listens
  kTruncatedManifest,  // the manifest pack is whole, but its text stops at the place
};

// What a row needs of the requests at the faulted place.
enum class Wait {
  kBuiltIn,
  kShortTimeout,  // the stacks' time-out shortened: a stall in the body outlasts it
  kShortSilence,  // the run's own watch shortened: silence outlasts it, the stacks' 20 s stand
};

struct Fault {
  const char* name;
  Delivery delivery;
  // The answer in place of the good pack of decoded.
  Response (*answer)(const std::string& pack, const std::string& decoded);
  std::vector<HRESULT> codes;  // what OnUpdateError may say; empty: nothing is said
  bool atManifest;             // the fault exists at the manifest pack too
  Wait wait;
  // The answers in turn (Delivery::kInTurn); the last one stands.
  std::vector<Response> (*turns)(const std::string& pack) = nullptr;
  // The fault lasts fewer tries than a download has: the run goes on where
  // the transfer broke and completes the update.
  bool heals = false;
};

Response NoAnswer(const std::string&, const std::string&) { return Response(); }

// A pack that takes ranges, named by tag, its connection closed after cut
// bytes of what it sends.
Response Cut(const std::string& pack, size_t cut, const std::string& tag = "\"v1\"") {
  Response r = Response::CloseAfter(pack, cut);
  r.WithRanges(tag);
  return r;
}
Response Whole(const std::string& pack, const std::string& tag = "\"v1\"") {
  Response r = Response::Ok(pack);
  r.WithRanges(tag);
  return r;
}

const std::vector<Fault>& Faults() {
  static const std::vector<Fault> faults = {
      {"connection refused", Delivery::kRefused, NoAnswer, {Connection(12029 /* ERROR_WINHTTP_CANNOT_CONNECT */)},
       true, Wait::kBuiltIn},
      {"reset before the status line", Delivery::kAnswer,
       [](const std::string&, const std::string&) { return Response::Reset(); }, kResetBeforeAnswer, true, Wait::kBuiltIn},
      {"reset after 0 bytes", Delivery::kAnswer,
       [](const std::string& pack, const std::string&) { return Response::ResetAfter(pack, 0); }, kResetInBody, true,
       Wait::kBuiltIn},
      {"reset after 1 byte", Delivery::kAnswer,
       [](const std::string& pack, const std::string&) { return Response::ResetAfter(pack, 1); }, kResetInBody, true,
       Wait::kBuiltIn},
      {"reset after half", Delivery::kAnswer,
       [](const std::string& pack, const std::string&) { return Response::ResetAfter(pack, pack.size() / 2); },
       kResetInBody, true, Wait::kBuiltIn},
      {"reset before the last byte", Delivery::kAnswer,
       [](const std::string& pack, const std::string&) { return Response::ResetAfter(pack, pack.size() - 1); },
       kResetInBody, true, Wait::kBuiltIn},
      {"stall past the time-out", Delivery::kAnswer,
       [](const std::string& pack, const std::string&) { return Response::StallAfter(pack, pack.size() / 2); },
       kStalledBody, true, Wait::kShortTimeout},
      {"no answer at all (30 s)", Delivery::kAnswer,
       [](const std::string&, const std::string&) { return Response::Silent(); },
       {Connection(transfer::kTimeoutError)}, true, Wait::kShortSilence},
      {"silence in the body (30 s)", Delivery::kAnswer,
       [](const std::string& pack, const std::string&) { return Response::StallAfter(pack, pack.size() / 2); },
       {HRESULT_FROM_WIN32(transfer::kTimeoutError)}, true, Wait::kShortSilence},
      // The body is cut at the length given: the pack does not decode.
      {"Content-Length too short", Delivery::kAnswer,
       [](const std::string& pack, const std::string&) { return Response::LongBody(pack, pack.size() - 7); },
       {E_FAIL}, true, Wait::kBuiltIn},
      // The connection ends before the length given: a body cut short.
      {"Content-Length too long", Delivery::kAnswer,
       [](const std::string& pack, const std::string&) { return Response::ShortBody(pack, pack.size() + 7); },
       {HRESULT_FROM_WIN32(ERROR_HANDLE_EOF)}, true, Wait::kBuiltIn},
      {"404", Delivery::kAnswer, [](const std::string&, const std::string&) { return Response::Status(404); },
       {result::HttpStatus(404)}, true, Wait::kBuiltIn},
      {"500", Delivery::kAnswer, [](const std::string&, const std::string&) { return Response::Status(500); },
       {result::HttpStatus(500)}, true, Wait::kBuiltIn},
      {"503", Delivery::kAnswer, [](const std::string&, const std::string&) { return Response::Status(503); },
       {result::HttpStatus(503)}, true, Wait::kBuiltIn},
      {"200 with an HTML page", Delivery::kAnswer,
       [](const std::string&, const std::string&) {
         return Response::Ok("<!DOCTYPE html>\r\n<html><head><title>Sign in</title></head>"
                             "<body><p>Please sign in to use this network.</p></body></html>\r\n");
       },
       {E_FAIL}, true, Wait::kBuiltIn},
      {"pack that is not zlib", Delivery::kAnswer,
       [](const std::string& pack, const std::string&) {
         std::string garbage = pack;
         for (char& c : garbage) c = static_cast<char>(c ^ 0x5A);
         return Response::Ok(garbage);
       },
       {E_FAIL}, true, Wait::kBuiltIn},
      // The manifest gives no size for its own pack: only files can be wrong.
      {"pack of the wrong size", Delivery::kAnswer,
       [](const std::string&, const std::string& decoded) { return Response::Ok(Packed(decoded + "!")); }, {E_FAIL},
       false, Wait::kBuiltIn},
      {"truncated manifest", Delivery::kTruncatedManifest, NoAnswer, {}, true, Wait::kBuiltIn},
      // Transfers that break and go on where they broke.
      {"cut, then a fitting 206", Delivery::kInTurn, NoAnswer, {}, true, Wait::kBuiltIn,
       [](const std::string& pack) { return std::vector<Response>{Cut(pack, pack.size() / 2), Whole(pack)}; }, true},
      {"cut, then 200 after a Range", Delivery::kInTurn, NoAnswer, {}, true, Wait::kBuiltIn,
       [](const std::string& pack) { return std::vector<Response>{Cut(pack, pack.size() / 2), Response::Ok(pack)}; },
       true},
      {"cut, then a changed validator", Delivery::kInTurn, NoAnswer, {}, true, Wait::kBuiltIn,
       [](const std::string& pack) {
         return std::vector<Response>{Cut(pack, pack.size() / 2), Whole(pack, "\"v2\"")};
       },
       true},
      {"cut again in the resumed part", Delivery::kInTurn, NoAnswer, {}, true, Wait::kBuiltIn,
       [](const std::string& pack) {
         return std::vector<Response>{Cut(pack, pack.size() / 3), Cut(pack, pack.size() / 3), Whole(pack)};
       },
       true},
      {"cut at every try", Delivery::kInTurn, NoAnswer, {HRESULT_FROM_WIN32(ERROR_HANDLE_EOF)}, true, Wait::kBuiltIn,
       [](const std::string& pack) { return std::vector<Response>{Cut(pack, pack.size() / 4)}; }},
  };
  return faults;
}

// Gives the faulted URL's requests alone the short wait: the program
// stage reports status 3 at its start and after each file, so the
// requests of file i follow its (i + 1)-th report, and the next report ends
// them. A healthy request never runs with a wait short enough to fail under
// load.
class ShortWaitAround : public RecordingCallback {
 public:
  ShortWaitAround(std::size_t file, Wait wait) : file_(file), wait_(wait) {}
  int __stdcall OnUpdateStatus(DWORD status, DWORD progress) override {
    if (status == enumUpdStatusDownloadFiles && progress >= 60) {
      ++programReports_;
      ShortenWait(programReports_ == file_ + 1 ? wait_ : Wait::kBuiltIn);
    }
    return RecordingCallback::OnUpdateStatus(status, progress);
  }

  static void ShortenWait(Wait wait) {
    transfer::SetRequestTimeoutForTest(wait == Wait::kShortTimeout ? kShortTimeoutMs : 0);
    if (wait == Wait::kShortSilence) {
      transfer::SetSilenceForTest(kShortSilenceMs, kShortNoticeMs);
    } else {
      transfer::SetSilenceForTest(0, 0);
    }
  }

 private:
  std::size_t file_;
  Wait wait_;
  std::size_t programReports_ = 0;
};

// What one row showed; empty texts where all was well.
struct RowOutcome {
  std::string report;     // the OnUpdateError calls, or "none"
  std::string installed;  // "old" or what differs
  std::string leftovers;  // "clean", "N pack(s)" or what a later run would take
  std::string second;     // "updated" or what went wrong
  bool passed = false;
};

class NetworkFaultMatrix : public RunFixture {
 protected:
  NetworkFaultMatrix() {
    for (std::size_t i = 0; i < kSet.size(); ++i) {
      const std::string tag = Narrow(kSet[i]);
      old_.push_back(Versioned(L"ver_1_2_3_4.dll") + "old " + tag);
      new_.push_back(Versioned(L"ver_2_0_0_0.dll") + "new " + tag);
      packs_.push_back(Packed(new_.back()));
    }
  }
  ~NetworkFaultMatrix() override { ShortWaitAround::ShortenWait(Wait::kBuiltIn); }

  static std::string FilePath(std::size_t i) { return "/files/" + Narrow(kSet[i]) + ".pack"; }

  // The manifest of the set, every file at urls[i].
  std::wstring ManifestText(const std::vector<std::wstring>& urls) const {
    std::wstring text = L"[main]\r\nmodule=" + kModule + L"\r\n[" + kModule + L"]\r\nbinfile=";
    for (std::size_t i = 0; i < kSet.size(); ++i) text += (i == 0 ? L"" : L",") + kSet[i];
    text += L"\r\n";
    for (std::size_t i = 0; i < kSet.size(); ++i) {
      text += L"[" + kSet[i] + L"]\r\nurl=" + urls[i] + L"\r\ncrc=" + CrcOf(new_[i]) + L"\r\nfilesize=" +
              std::to_wstring(new_[i].size()) + L"\r\nver=2.0.0.0\r\npath=" + Dir() + L"\\bin\r\n";
    }
    return text;
  }
  std::vector<std::wstring> HealthyUrls() const {
    std::vector<std::wstring> urls;
    for (std::size_t i = 0; i < kSet.size(); ++i) urls.push_back(server_.Url(FilePath(i)));
    return urls;
  }
  static std::string PackedText(const std::wstring& text) { return Packed(text::ToNarrow(text, CP_ACP)); }

  void LayOutOldSet() {
    for (std::size_t i = 0; i < kSet.size(); ++i) Put(L"bin\\" + kSet[i], old_[i]);
  }

  void ServeHealthy() {
    server_.ClearRoutes();
    server_.Route("/orbil/quick.pack", Response::Ok(PackedText(ManifestText(HealthyUrls()))));
    for (std::size_t i = 0; i < kSet.size(); ++i) server_.Route(FilePath(i), Response::Ok(packs_[i]));
  }

  // Sets up the server (and the run's manifest URL) for fault at place.
  void ServeFaulty(const Fault& fault, Place place, UpdRunContext& run) {
    ServeHealthy();
    run.manifestUrl = server_.Url("/orbil/quick.pack");
    std::vector<std::wstring> urls = HealthyUrls();
    const std::wstring healthy = ManifestText(urls);
    switch (fault.delivery) {
      case Delivery::kRefused:
        if (place == Place::kManifest) {
          run.manifestUrl = server_.RefusedUrl("/orbil/quick.pack");
        } else {
          urls[SetIndex(place)] = server_.RefusedUrl(FilePath(SetIndex(place)));
          server_.Route("/orbil/quick.pack", Response::Ok(PackedText(ManifestText(urls))));
        }
        break;
      case Delivery::kTruncatedManifest: {
        // Cut three characters into the module list's value (a module
        // that has no section), or into the header of the file's section
        // (that section and all after it are gone).
        const std::size_t cut = place == Place::kManifest
                                    ? healthy.find(L"module=") + 7 + 3
                                    : healthy.find(L"[" + kSet[SetIndex(place)] + L"]") + 4;
        server_.Route("/orbil/quick.pack", Response::Ok(PackedText(healthy.substr(0, cut))));
        break;
      }
      case Delivery::kInTurn:
        if (place == Place::kManifest) {
          server_.RouteInTurn("/orbil/quick.pack", fault.turns(PackedText(healthy)));
        } else {
          const std::size_t i = SetIndex(place);
          server_.RouteInTurn(FilePath(i), fault.turns(packs_[i]));
        }
        break;
      case Delivery::kAnswer:
        if (place == Place::kManifest) {
          server_.Route("/orbil/quick.pack",
                        fault.answer(PackedText(healthy), text::ToNarrow(healthy, CP_ACP)));
        } else {
          const std::size_t i = SetIndex(place);
          server_.Route(FilePath(i), fault.answer(packs_[i], new_[i]));
        }
        break;
    }
  }

  void Prepare(UpdRunContext& run, RecordingCallback& callback, const std::wstring& downloadFolder) {
    run.downloadFolder = downloadFolder;
    run.manifestName = L"quick.ini";
    run.manifestUrl = server_.Url("/orbil/quick.pack");
    run.callback = &callback;
    callback.root = Dir();
  }

  // What the host must be told for fault at place: nothing for a manifest
  // that stops short (it is refused as a whole, as one without modules
  // is), else one error at the failing status with the failing URL and one
  // of the fault's codes.
  std::vector<std::string> ExpectedReports(const Fault& fault, Place place, const UpdRunContext& run,
                                           HRESULT code) const {
    if (fault.codes.empty()) return {};
    std::wstring url = run.manifestUrl;
    if (place != Place::kManifest) {
      url = fault.delivery == Delivery::kRefused ? server_.RefusedUrl(FilePath(SetIndex(place)))
                                                 : server_.Url(FilePath(SetIndex(place)));
    }
    const int status = place == Place::kManifest ? enumUpdStatusDownloadIni : enumUpdStatusDownloadFiles;
    return {"error " + std::to_string(status) + " " + Hex(static_cast<DWORD>(code)) + " " + Narrow(url)};
  }

  // The fault's code that the run gave, or its first one.
  static HRESULT AcceptedCode(const Fault& fault, const std::vector<std::string>& reports) {
    for (HRESULT code : fault.codes) {
      const std::string text = " " + Hex(static_cast<DWORD>(code)) + " ";
      for (const std::string& line : reports) {
        if (line.find(text) != std::string::npos) return code;
      }
    }
    return fault.codes.empty() ? S_OK : fault.codes.front();
  }

  // A download folder holds nothing that a later run could take for a
  // good file: packs are fetched anew before they are decoded, the manifest
  // is fetched anew by every run, and any other file is the good one.
  std::string Leftovers(const std::wstring& folder) const {
    std::vector<std::wstring> files;
    enginetest::FilesBelow(folder, &files);
    int packs = 0;
    int partials = 0;
    std::string bad;
    const auto endsWith = [](const std::wstring& file, const std::wstring& end) {
      return file.size() > end.size() && file.compare(file.size() - end.size(), end.size(), end) == 0;
    };
    for (const std::wstring& file : files) {
      if (endsWith(file, L".pack")) {
        ++packs;
        continue;
      }
      // What a transfer that broke off leaves to be continued.
      if (endsWith(file, L".pack.partial") || endsWith(file, L".pack.partial.info")) {
        ++partials;
        continue;
      }
      if (file == L"quick.ini") continue;
      bool good = false;
      for (std::size_t i = 0; i < kSet.size(); ++i) {
        if (file == kModule + L"\\" + kSet[i]) good = testsupport::ReadFileBytes(path::Join(folder, file)) == new_[i];
      }
      if (!good) bad += (bad.empty() ? "" : ", ") + Narrow(file);
    }
    if (!bad.empty()) return "would be taken: " + bad;
    if (partials != 0) return std::to_string(partials / 2) + " partial pack(s)";
    return packs == 0 ? "clean" : std::to_string(packs) + " pack(s) to refetch";
  }

  // ", ranges N+M" for the faulted URL's requests that asked for the rest
  // (each from where the one before broke), or a failure when one asked
  // for the whole pack again where it could have gone on.
  std::string ResumedRequests(Place place, std::size_t since) const {
    const std::string path = place == Place::kManifest ? "/orbil/quick.pack" : FilePath(SetIndex(place));
    std::string ranges;
    bool first = true;
    long long last = 0;
    const std::vector<testhttp::Request> requests = server_.Requests();
    for (std::size_t i = since; i < requests.size(); ++i) {
      const testhttp::Request& request = requests[i];
      if (request.path != path) continue;
      const std::string range = request.Header("Range");
      if (first) {
        first = false;
        continue;
      }
      if (range.empty()) break;  // the later run: the whole pack, from a healthy server
      const long long start = std::stoll(range.substr(6));
      if (start <= last) return " [RANGE NOT BEYOND THE LAST]";
      last = start;
      ranges += (ranges.empty() ? "" : "+") + std::to_string(start);
    }
    return ranges.empty() ? " [NO RANGE ASKED]" : " (ranges from " + ranges + ")";
  }

  std::string InstalledState(const std::vector<std::string>& expected) const {
    std::string differs;
    for (std::size_t i = 0; i < kSet.size(); ++i) {
      if (Read(L"bin\\" + kSet[i]) != expected[i]) differs += (differs.empty() ? "" : ", ") + Narrow(kSet[i]);
    }
    return differs;
  }

  RowOutcome RunRow(const Fault& fault, Place place, int row) {
    RowOutcome outcome;
    LayOutOldSet();
    ops_.calls.clear();
    const std::wstring downloads = MakeFolder(At(L"downloads\\" + std::to_wstring(row)));
    const std::size_t requestsBefore = server_.RequestCount();
    // The manifest pack is the run's first request.
    ShortWaitAround::ShortenWait(place == Place::kManifest ? fault.wait : Wait::kBuiltIn);
    ShortWaitAround faulty(place == Place::kManifest ? kSet.size() + 1 : SetIndex(place), fault.wait);
    UpdRunContext run;
    Prepare(run, faulty, downloads);
    ServeFaulty(fault, place, run);
    const HRESULT hr = engine::RunUpdate(run);
    ShortWaitAround::ShortenWait(Wait::kBuiltIn);

    const std::vector<std::string> reports = faulty.Only("error ");
    HRESULT code = AcceptedCode(fault, reports);
    // What does not decode at a manifest's URL is no manifest pack: the run
    // says so with a code of its own, where a file's pack gives the decoder's.
    if (place == Place::kManifest && code == E_FAIL) code = result::kNotAPack;
    const std::vector<std::string> expected = ExpectedReports(fault, place, run, code);
    for (const std::string& line : reports) outcome.report += (outcome.report.empty() ? "" : "; ") + line.substr(6);
    if (outcome.report.empty()) outcome.report = "none";
    bool ok = reports == expected;
    // Only a failed manifest fails the run; a file that fails is reported
    // and keeps its set out of this run.
    const HRESULT expectedResult = place == Place::kManifest ? code : S_OK;
    if (hr != expectedResult) {
      outcome.report += " (run " + Hex(static_cast<DWORD>(hr)) + ")";
      ok = false;
    }
    if (!ok) {
      outcome.report += " [expected ";
      for (const std::string& line : expected) outcome.report += line.substr(6);
      outcome.report += expected.empty() ? "none]" : "]";
    }

    // A fault that heals within the tries leaves the new set, else the old.
    const std::string installed = InstalledState(fault.heals ? new_ : old_);
    outcome.installed = installed.empty() ? (fault.heals ? "new" : "old")
                                          : std::string(fault.heals ? "NOT NEW: " : "CHANGED: ") + installed;
    if (!ops_.Of("restart-replace").empty()) outcome.installed += ", SCHEDULED FOR RESTART";
    ok = ok && installed.empty() && ops_.Of("restart-replace").empty();
    // What a transfer that went on where it broke took of the server: the
    // rest only, so that the whole never comes twice.
    if (fault.delivery == Delivery::kInTurn) {
      const std::string resumed = ResumedRequests(place, requestsBefore);
      outcome.report += resumed;
      ok = ok && resumed.find('[') == std::string::npos;
    }

    outcome.leftovers = Leftovers(downloads);
    ok = ok && outcome.leftovers.rfind("would be taken", 0) != 0;

    // A later run, same download folder, healthy server.
    ServeHealthy();
    RecordingCallback healthy;
    UpdRunContext again;
    Prepare(again, healthy, downloads);
    const HRESULT second = engine::RunUpdate(again);
    const std::string after = InstalledState(new_);
    if (second == S_OK && after.empty() && healthy.Only("error ").empty()) {
      outcome.second = "updated";
    } else {
      outcome.second = "FAILED: run " + Hex(static_cast<DWORD>(second)) + (after.empty() ? "" : ", old: " + after);
      for (const std::string& line : healthy.Only("error ")) outcome.second += "; " + line;
      ok = false;
    }
    outcome.passed = ok;
    return outcome;
  }

  std::vector<std::string> old_;    // the installed set
  std::vector<std::string> new_;    // the set the manifest offers
  std::vector<std::string> packs_;  // new_, packed
};

TEST_F(NetworkFaultMatrix, NoFaultLeavesAMixedSetAndALaterRunCompletesTheUpdate) {
  const auto started = std::chrono::steady_clock::now();
  struct Printed {
    std::string fault, place;
    RowOutcome outcome;
  };
  std::vector<Printed> rows;
  int row = 0;
  for (const Fault& fault : Faults()) {
    for (Place place : kPlaces) {
      if (place == Place::kManifest && !fault.atManifest) continue;
      const RowOutcome outcome = RunRow(fault, place, row++);
      EXPECT_TRUE(outcome.passed) << fault.name << " at the " << PlaceName(place) << ": report " << outcome.report
                                  << ", installed " << outcome.installed << ", download folder "
                                  << outcome.leftovers << ", later run " << outcome.second;
      rows.push_back(Printed{fault.name, PlaceName(place), outcome});
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  int passed = 0;
  std::printf("\nNetwork fault matrix (one fault at a time; codes as OnUpdateError gives them)\n");
  std::printf("%-29s %-14s %-6s %-62s %-10s %-22s %s\n", "fault", "place", "result", "report (status code url)",
              "installed", "download folder", "later run");
  for (const Printed& p : rows) {
    passed += p.outcome.passed ? 1 : 0;
    std::printf("%-29s %-14s %-6s %-62s %-10s %-22s %s\n", p.fault.c_str(), p.place.c_str(),
                p.outcome.passed ? "pass" : "FAIL", p.outcome.report.c_str(), p.outcome.installed.c_str(),
                p.outcome.leftovers.c_str(), p.outcome.second.c_str());
  }
  std::printf("%d of %d rows passed in %.1f s\n\n", passed, static_cast<int>(rows.size()), seconds);
  std::fflush(stdout);
}

}  // namespace
