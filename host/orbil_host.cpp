// The reference console host: loads orbilupd.dll as the product's host
// process does, drives it through the public header only, and prints every
// callback it receives.
//
//   orbil-host run [seconds] [quick|slow|message]...   start the worker thread, force checks, stop
//   orbil-host download URL PATH [pack] [md5=HEX]      one utility download with progress
//   orbil-host eval EXPRESSION                         evaluate a condition expression
//   orbil-host manifest URL NAME                       run an update from a manifest pack now

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "orbilupd.h"

namespace {

// The arguments are not converted to fit the format, so each must match it: %lu for a DWORD, %ls
// for a wide string, and a cast to unsigned long where an HRESULT is printed with %08lX. The flush
// after each call makes a line appear at once even when the output goes to a pipe or a file.
void Print(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfwprintf(stdout, format, args);
  va_end(args);
  std::fflush(stdout);
}

// Stands in for a null string, which must not reach %ls; the sinks pass their string arguments
// through it.
const wchar_t* Text(const wchar_t* value) { return value ? value : L"(null)"; }

// Holds no data, so one object can serve a whole run. Run and Manifest keep it on their own stack
// and hand out its address. The two callbacks that return a value answer 1 whatever they are told.
class PrintingUpdateSink final : public IOrbilUpdateSink {
 public:
  void __stdcall OnUpdateType(DWORD type) override { Print(L"update type %lu\n", type); }
  int __stdcall OnUpdateStatus(DWORD status, DWORD progress) override {
    Print(L"status %lu (%lu%%)\n", status, progress);
    return 1;
  }
  void __stdcall OnUpdateError(DWORD status, HRESULT code, const wchar_t* failedUrl) override {
    Print(L"error in status %lu: 0x%08lX %ls\n", status, static_cast<unsigned long>(code), Text(failedUrl));
  }
  void __stdcall OnPreUpdateFile(const wchar_t* group, const wchar_t* fileName, DWORD kind, const wchar_t* version,
                                 const wchar_t* notify) override {
    Print(L"file %ls/%ls kind %lu version %ls notify %ls\n", Text(group), Text(fileName), kind, Text(version),
          Text(notify));
  }
  int __stdcall OnBeforeReplace(DWORD type) override {
    Print(L"before replace, type %lu\n", type);
    return 1;
  }
  void __stdcall OnReplaceFile(const wchar_t* group, const wchar_t* installedPath, const OrbilFileEntry*, DWORD step,
                               DWORD error) override {
    Print(L"replace %ls %ls step %lu error %lu\n", Text(group), Text(installedPath), step, error);
  }
  void __stdcall OnFileReplaced(const wchar_t* group, const wchar_t* installedPath, const OrbilFileEntry*) override {
    Print(L"replaced %ls %ls\n", Text(group), Text(installedPath));
  }
  // The parameters without a name are not printed. The line also changes the order: path comes
  // before targetName, version before crc, and url goes last, so the argument list must follow the
  // format and not the signature.
  void __stdcall OnBinFileInfo(const wchar_t* url, const wchar_t* fileName, const wchar_t* targetName,
                               const wchar_t* path, const wchar_t* crc, const wchar_t*, const wchar_t* version,
                               DWORD size, DWORD, DWORD, DWORD kind) override {
    Print(L"program file %ls -> %ls\\%ls (%ls, crc %ls, %lu bytes, kind %lu) from %ls\n", Text(fileName), Text(path),
          Text(targetName), Text(version), Text(crc), size, kind, Text(url));
  }
};

class PrintingMessageSink final : public IOrbilMessageSink {
 public:
  void __stdcall OnMessageManifest(const wchar_t* path, HRESULT result) override {
    Print(L"message manifest %ls: 0x%08lX\n", Text(path), static_cast<unsigned long>(result));
  }
  // The low half comes first in the parameters but last in the printed version: low 0x00020003
  // with high 0x00050001 prints 5.1.2.3.
  void __stdcall OnVirusLibUpdated(DWORD low, DWORD high, DWORD flag) override {
    Print(L"virus library %lu.%lu.%lu.%lu (flag %lu)\n", high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF, flag);
  }
  void __stdcall OnActionNotify(const wchar_t* path) override { Print(L"action notify %ls\n", Text(path)); }
};

class PrintingDownloadCallback final : public IOrbilDownloadCallback {
 public:
  void __stdcall OnBegin() override { Print(L"download begins\n"); }
  void __stdcall OnTry(DWORD tryIndex) override { Print(L"try %lu\n", tryIndex); }
  int __stdcall OnProgress(DWORD total, DWORD sofar) override {
    // Prints only when the two counts are equal, so the steps in between leave no lines. A report
    // of 0 of 0 counts as equal too.
    if (sofar == total) Print(L"received %lu of %lu bytes\n", sofar, total);
    return 1;
  }
  void __stdcall OnEnd(HRESULT result) override {
    Print(L"download ends: 0x%08lX\n", static_cast<unsigned long>(result));
  }
};

// Releases an interface pointer at the end of a scope.
template <typename T>
class Ref {
 public:
  // Releases once for each Ref, so a Ref must not be copied: both copies would release the same
  // pointer.
  ~Ref() {
    if (p) p->Release();
  }
  // Open to its users: Create passes the address of p to the factory, and the commands call the
  // object through it. Null means there is nothing to release.
  T* p = nullptr;
};

// Creates one of the component's objects; says why when it cannot.
template <typename T>
bool Create(OrbilCreateObjectFn create, REFIID iid, Ref<T>& object) {
  // The factory writes the new pointer straight into the caller's Ref, which releases it when the
  // caller's scope ends. T must therefore be the interface that iid names, because the cast hides
  // a mismatch from the compiler.
  const HRESULT hr = create(iid, reinterpret_cast<void**>(&object.p));
  if (FAILED(hr)) Print(L"CreateObject: 0x%08lX\n", static_cast<unsigned long>(hr));
  return SUCCEEDED(hr);
}

// Creates the policy object, gives it its sinks and the decompressor, starts the worker, asks for
// the checks named on the command line, sleeps, and then shuts down in the reverse sense. The
// sinks are registered before Start so that the first callbacks already have somewhere to go.
int Run(OrbilCreateObjectFn create, int argc, wchar_t** argv) {
  Ref<IFreshet2> policy;
  if (!Create(create, IID_IFreshet2, policy)) return 1;
  PrintingUpdateSink updates;
  PrintingMessageSink messages;
  policy.p->SetCallbacks(&updates, &messages);
  policy.p->BindDecompressor();
  // The word after "run" is read as the seconds, 5 when it is absent; a word that is not a number
  // reads as 0.
  DWORD seconds = argc > 2 ? static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)) : 5;
  HRESULT hr = policy.p->Start();
  Print(L"started: 0x%08lX\n", static_cast<unsigned long>(hr));
  // Check words count from argv[3] on. They are requested in the order given, a repeated word asks
  // again, and other words are ignored.
  for (int i = 3; i < argc; ++i) {
    if (std::wcscmp(argv[i], L"message") == 0) policy.p->CheckMessageNow();
    if (std::wcscmp(argv[i], L"quick") == 0) policy.p->CheckManifestNow(0);
    if (std::wcscmp(argv[i], L"slow") == 0) policy.p->CheckManifestNow(1);
  }
  ::Sleep(seconds * 1000);
  // Stop comes first, then Wait is repeated in steps of one second until it returns something
  // other than a timeout. Only after that is the decompressor released and may this function
  // return, since the worker could still be using the decompressor and the sinks on this stack.
  policy.p->Stop();
  while (policy.p->Wait(1000) == WAIT_TIMEOUT) Print(L"waiting for the worker thread\n");
  policy.p->ReleaseDecompressor();
  Print(L"stopped\n");
  return 0;
}

int Download(OrbilCreateObjectFn create, int argc, wchar_t** argv) {
  // The comma operator prints the usage and then yields 2, the exit status for a wrong command
  // line; 1 stands for a failure and 0 for success.
  if (argc < 4) return Print(L"usage: orbil-host download URL PATH [pack] [md5=HEX]\n"), 2;
  Ref<IUpdUtility> utility;
  if (!Create(create, IID_IUpdUtility, utility)) return 1;
  DWORD pack = 0;
  std::wstring md5;
  // The options may come in either order, and the last md5= wins. A bare "md5=" leaves the string
  // empty, which is passed on as null, just as if the option were absent.
  for (int i = 4; i < argc; ++i) {
    if (std::wcscmp(argv[i], L"pack") == 0) pack = 1;
    if (std::wcsncmp(argv[i], L"md5=", 4) == 0) md5 = argv[i] + 4;
  }
  PrintingDownloadCallback callback;
  const HRESULT hr = utility.p->UtilityDownload(argv[2], argv[3], pack, md5.empty() ? nullptr : md5.c_str(), &callback);
  return SUCCEEDED(hr) ? 0 : 1;
}

// The value goes to the output and not into the exit status, which is 0 for whatever value comes
// back. Only argv[2] is read, so an expression with spaces must be quoted.
int Evaluate(OrbilCreateObjectFn create, int argc, wchar_t** argv) {
  if (argc < 3) return Print(L"usage: orbil-host eval EXPRESSION\n"), 2;
  Ref<IUpdUtility> utility;
  if (!Create(create, IID_IUpdUtility, utility)) return 1;
  const int value = utility.p->EvaluateCondition(argv[2]);
  Print(L"%ls => %d\n", argv[2], value);
  return 0;
}

// Runs the update without Start, Stop or Wait, because the result comes back from the call itself.
// There is no return between binding and releasing the decompressor, so a failed update releases
// it too. Any success code exits with 0, not just S_OK.
int Manifest(OrbilCreateObjectFn create, int argc, wchar_t** argv) {
  if (argc < 4) return Print(L"usage: orbil-host manifest URL NAME\n"), 2;
  Ref<IFreshet2> policy;
  if (!Create(create, IID_IFreshet2, policy)) return 1;
  PrintingUpdateSink updates;
  PrintingMessageSink messages;
  policy.p->SetCallbacks(&updates, &messages);
  policy.p->BindDecompressor();
  const HRESULT hr = policy.p->UpdateFromManifest(argv[2], argv[3], 0);
  Print(L"update from manifest: 0x%08lX\n", static_cast<unsigned long>(hr));
  policy.p->ReleaseDecompressor();
  return SUCCEEDED(hr) ? 0 : 1;
}

}  // namespace

// Loads the DLL, finds its factory and passes that to one command together with the whole argument
// list, which is why the commands read their own arguments from argv[2] on.
int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    Print(L"usage: orbil-host run|download|eval|manifest ...\n");
    return 2;
  }
  // The component lies beside the host, as in the product's program folder.
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring dllPath = self;
  // The + 1 keeps the backslash: "C:\App\orbil-host.exe" becomes "C:\App\orbilupd.dll".
  dllPath = dllPath.substr(0, dllPath.find_last_of(L'\\') + 1) + L"orbilupd.dll";
  HMODULE dll = ::LoadLibraryW(dllPath.c_str());
  // GetLastError is evaluated as an argument, before Print runs, so the output calls cannot
  // overwrite the code.
  if (!dll) return Print(L"cannot load %ls: %lu\n", dllPath.c_str(), ::GetLastError()), 1;
  auto create = reinterpret_cast<OrbilCreateObjectFn>(reinterpret_cast<void*>(::GetProcAddress(dll, "CreateObject")));
  if (!create) return Print(L"orbilupd.dll exports no CreateObject\n"), 1;

  const std::wstring command = argv[1];
  // Stays 2 when no command matches, so an unknown command exits like a wrong command line.
  int status = 2;
  if (command == L"run") status = Run(create, argc, argv);
  else if (command == L"download") status = Download(create, argc, argv);
  else if (command == L"eval") status = Evaluate(create, argc, argv);
  else if (command == L"manifest") status = Manifest(create, argc, argv);
  else Print(L"unknown command %ls\n", command.c_str());
  // The worker thread has ended and every object is released: the DLL can go.
  ::FreeLibrary(dll);
  return status;
}
