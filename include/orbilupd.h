// orbilupd.h - the one header a host needs to drive the Orbil background
// update component (orbilupd.dll).
//
// The DLL exports one function, CreateObject, which hands out two kinds of
// reference-counted object: the update policy object (IFreshet2), which runs
// the scheduled checks and updates on its own worker thread, and the utility
// object (IUpdUtility), which downloads a file or evaluates a condition on
// the caller's thread.
//
// Binary interface: every operation is __stdcall; texts cross as
// const wchar_t* (UTF-16), numbers as 32-bit integers, results as HRESULT.
// The host's own interfaces below (update sink, message sink, download
// callback) are plain abstract classes without IUnknown: slot 0 is their
// first operation. The component calls them through the pointers it was
// given and takes no reference; they must stay valid until the worker thread
// has ended (Stop, then Wait) or the download has returned.
//
// Threads and callbacks. An update run reports on the thread that runs it:
// the worker thread for the scheduled checks, the host's own calling thread
// for UpdateFromManifest and ParseMsgIniModuleUpdate. Those two may run
// while the worker thread runs a check (or on two host threads at once), so
// the callbacks of two runs can arrive at the same sinks interleaved, on
// different threads; a sink that keeps state must guard it. Which callback
// arrives where:
//   IOrbilUpdateSink, every operation: the thread of the run it reports.
//   IOrbilMessageSink::OnMessageManifest: the worker thread (a message check).
//   IOrbilMessageSink::OnVirusLibUpdated: the virus library thread, which the
//     worker thread starts at its first quick check.
//   IOrbilMessageSink::OnActionNotify: the thread of the run whose action it is.
//   IOrbilDownloadCallback: the thread that called UtilityDownload.
// No callback is made while the component holds the program set for a
// replacement, so a callback may wait for another run (for the host's
// user-interface thread that is inside UpdateFromManifest, say) without
// keeping that run waiting. From inside a callback a host may call the
// policy object's Stop, Wait and Release, nothing else: Wait on the worker
// thread from a callback that arrives on it cannot see the thread end, so it
// returns WAIT_TIMEOUT after its time-out (never call it there with
// INFINITE); the last Release made there stops the worker thread, which
// destroys the object when it has ended.
#ifndef ORBILUPD_H_
#define ORBILUPD_H_

#include <windows.h>
#include <unknwn.h>

// Identifiers, compared as 16 raw bytes.
// {DA8FE310-1A9A-4471-B693-EBCFBC7B103F}: creates the update policy object.
static const GUID IID_IFreshet2 = {0xDA8FE310, 0x1A9A, 0x4471, {0xB6, 0x93, 0xEB, 0xCF, 0xBC, 0x7B, 0x10, 0x3F}};
// {FCE6FE04-0237-4891-B612-28D91E0A9E56}: creates the same kind of policy
// object; that object does not answer this identifier in QueryInterface.
static const GUID IID_IFreshet2Second = {0xFCE6FE04, 0x0237, 0x4891, {0xB6, 0x12, 0x28, 0xD9, 0x1E, 0x0A, 0x9E, 0x56}};
// {C9E767AB-DC5D-4C77-8344-2520FB29A306}: creates the utility object.
static const GUID IID_IUpdUtility = {0xC9E767AB, 0xDC5D, 0x4C77, {0x83, 0x44, 0x25, 0x20, 0xFB, 0x29, 0xA3, 0x06}};

// Update run statuses reported through IOrbilUpdateSink::OnUpdateStatus.
enum OrbilUpdateStatus {
  enumUpdStatusDownloadIni = 1,
  enumUpdStatusParseIni = 2,
  enumUpdStatusDownloadFiles = 3,
  enumUpdStatusUpdateFiles = 4,
  enumUpdStatusUpdateFilesFinished = 5,
  enumUpdStatusCombine = 6,
  enumUpdStatusBinFinished = 7,
  enumUpdStatusNotifyFinished = 8,
  enumUpdStatusFinished = 9,
  enumUpdStatusNoUpdate = 10
};

// Stage of an update run (OnUpdateType, OnBeforeReplace).
enum OrbilUpdateType { enumUpdTypeLibUpdate = 0, enumUpdTypeBinUpdate = 1 };

// Step of a file replacement (OnReplaceFile).
enum OrbilReplaceStep { enumUpdReplaceBackup = 0, enumUpdReplaceMove = 1, enumUpdReplaceAtRestart = 2 };

// Result codes of the update engine besides the usual HRESULTs.
#define ORBIL_E_MD5_MISMATCH ((HRESULT)0xA0070004L)
#define ORBIL_E_CANCELLED ((HRESULT)0xA0070005L)  // the host stopped the run; never reported as an error
// Only in a component built for signed releases:
#define ORBIL_E_SIGNATURE_MISSING ((HRESULT)0xA0070010L)   // a manifest pack came without its ".sig"
#define ORBIL_E_SIGNATURE_INVALID ((HRESULT)0xA0070011L)   // its signature does not verify with the release key
#define ORBIL_E_RELEASE_ROLLBACK ((HRESULT)0xA0070012L)    // its serial is lower than one already accepted
#define ORBIL_E_PROGRAM_NOT_TRUSTED ((HRESULT)0xA0070013L) // a program file is not signed by a trusted publisher
#define ORBIL_E_FILE_NOT_AS_SIGNED ((HRESULT)0xA0070014L)  // a file is not the one its signed manifest names (SHA-256)
#define ORBIL_E_SERIAL_NOT_SAVED ((HRESULT)0xA0070015L)    // its serial cannot be recorded, so it is not taken
#define ORBIL_E_RELEASE_EXPIRED ((HRESULT)0xA0070020L)     // a signed release is past its "expires" time
// In every build:
// A manifest entry names a file name or path the component refuses (a path
// separator or ".." in a name, a network share, a device, a relative path);
// reported as a failed file of its group.
#define ORBIL_E_ENTRY_REFUSED ((HRESULT)0xA0070016L)
// An elevated process's work folder is there already and cannot be trusted
// (a reparse point, another owner's, or writable by others); the log says why.
#define ORBIL_E_WORK_FOLDER_REFUSED ((HRESULT)0xA0070017L)
// A file about to be installed is not the one its manifest names (its size or CRC-32).
#define ORBIL_E_FILE_NOT_AS_LISTED ((HRESULT)0xA0070018L)
// The last restart did not replace the whole program set that waited for it
// (an entry of the system's list lost, a file locked at boot, a move that
// failed); the component brought the set back to one version. Told once, at
// the start of the next run: OnUpdateError(1, code, the first file the
// restart did not replace). The log names each file and what was done.
#define ORBIL_E_RESTART_INCOMPLETE ((HRESULT)0xA0070022L)
// The same, but the set could not be brought to one version now (its files in
// use): what the restart did not replace waits for the next restart.
#define ORBIL_E_RESTART_STILL_MIXED ((HRESULT)0xA0070023L)
// Another replacement of the program set (in this process or another) held
// it for longer than a run waits (ORBIL_PROGRAM_SET_WAIT_SECONDS, 60 s as
// built); the run's program stage did nothing.
#define ORBIL_E_PROGRAM_SET_BUSY ((HRESULT)0xA0070024L)

// A proxy the host hands to the component; the component copies the texts.
struct ProxySettings {
  LONG enabled;          // 1 = use this proxy
  LONG type;
  LONG validate;         // non-zero = send user and password
  const wchar_t* user;
  const wchar_t* password;
  const wchar_t* host;
  const wchar_t* port;   // as text
};

// One file of a manifest, as handed to OnReplaceFile and OnFileReplaced.
// Valid only for the duration of the call.
struct OrbilFileEntry {
  DWORD kind;          // 0 update-pack item, 1 full library, 2 library difference, 3 program file, 4 hotfix
  DWORD size;          // expected size in bytes
  DWORD registryFlag;  // record the version under SOFTWARE\Orbil\update
  DWORD forceFlag;
  const wchar_t* url;
  const wchar_t* fileName;
  const wchar_t* targetName;
  const wchar_t* path;
  const wchar_t* crc;
  const wchar_t* version;
  const wchar_t* group;
  const wchar_t* notify;  // JSON text with strTitle, strHint, strDetailUrl, or empty
};

// Host side: progress of an update run. Called on the thread that runs the
// update (the worker thread, or the host's own for UpdateFromManifest and
// ParseMsgIniModuleUpdate); two runs' calls may interleave (see above).
class IOrbilUpdateSink {
 public:
  virtual void __stdcall OnUpdateType(DWORD type) = 0;
  // Answer 0 to stop the run, non-zero to go on.
  virtual int __stdcall OnUpdateStatus(DWORD status, DWORD progress) = 0;
  virtual void __stdcall OnUpdateError(DWORD status, HRESULT code, const wchar_t* failedUrl) = 0;
  virtual void __stdcall OnPreUpdateFile(const wchar_t* group, const wchar_t* fileName, DWORD kind,
                                         const wchar_t* version, const wchar_t* notify) = 0;
  // Answer 0 to stop before any file is replaced, non-zero to go on.
  virtual int __stdcall OnBeforeReplace(DWORD type) = 0;
  virtual void __stdcall OnReplaceFile(const wchar_t* group, const wchar_t* installedPath,
                                       const OrbilFileEntry* entry, DWORD step, DWORD error) = 0;
  virtual void __stdcall OnFileReplaced(const wchar_t* group, const wchar_t* installedPath,
                                        const OrbilFileEntry* entry) = 0;
  virtual void __stdcall OnBinFileInfo(const wchar_t* url, const wchar_t* fileName, const wchar_t* targetName,
                                       const wchar_t* path, const wchar_t* crc, const wchar_t* notify,
                                       const wchar_t* version, DWORD size, DWORD registryFlag, DWORD forceFlag,
                                       DWORD kind) = 0;
};

// Host side: messages that do not belong to an update run.
class IOrbilMessageSink {
 public:
  // A message check ended: the decoded message manifest (or null) and the result.
  virtual void __stdcall OnMessageManifest(const wchar_t* path, HRESULT result) = 0;
  // A virus library update ended: version a.b.c.d as low (c<<16|d) and high
  // (a<<16|b) halves and 1, or (0, 0, 0) when it failed.
  virtual void __stdcall OnVirusLibUpdated(DWORD low, DWORD high, DWORD flag) = 0;
  // An action asks the host to tell the user about an updated file.
  virtual void __stdcall OnActionNotify(const wchar_t* path) = 0;
};

// Host side: progress of one utility download.
class IOrbilDownloadCallback {
 public:
  virtual void __stdcall OnBegin() = 0;
  virtual void __stdcall OnTry(DWORD tryIndex) = 0;  // 0, 1, 2
  // Answer 0 to cancel the download (ORBIL_E_CANCELLED), non-zero to go on.
  virtual int __stdcall OnProgress(DWORD total, DWORD sofar) = 0;
  virtual void __stdcall OnEnd(HRESULT result) = 0;
};

struct IFreshet : public IUnknown {};

// The update policy object. Call from one host thread (apart from the runs
// and the callbacks' Stop, Wait and Release described above).
struct IFreshet2 : public IFreshet {
  virtual HRESULT __stdcall BindDecompressor() = 0;
  virtual HRESULT __stdcall ReleaseDecompressor() = 0;
  virtual void __stdcall SetCallbacks(IOrbilUpdateSink* updateSink, IOrbilMessageSink* messageSink) = 0;
  // Starts the worker thread; 0x800704DF when it was started before.
  virtual HRESULT __stdcall Start() = 0;
  // Asks the worker thread to end, and ends the runs in progress (theirs and
  // the host's) within about a second; follow with Wait until it returns 0.
  virtual void __stdcall Stop() = 0;
  // WaitForSingleObject on the worker thread: WAIT_OBJECT_0 (0) ended,
  // WAIT_TIMEOUT (258) not yet. Before Start (or after a Start that failed)
  // there is no thread: WAIT_FAILED (0xFFFFFFFF) at once, so a loop that
  // waits for the end must stop on anything but WAIT_TIMEOUT.
  virtual DWORD __stdcall Wait(DWORD milliseconds) = 0;
  virtual HRESULT __stdcall CheckMessageNow() = 0;
  // kind 0: quick check, kind 1: slow check.
  virtual HRESULT __stdcall CheckManifestNow(DWORD kind) = 0;
  // Runs a message manifest that a message check delivered, on this thread.
  virtual HRESULT __stdcall ParseMsgIniModuleUpdate(const wchar_t* path) = 0;
  virtual void __stdcall SetHostProxy(const ProxySettings* proxy) = 0;
  // Runs an update from the manifest pack at url, on this thread; flag must be 0.
  virtual HRESULT __stdcall UpdateFromManifest(const wchar_t* url, const wchar_t* manifestName, DWORD flag) = 0;
};

// The utility object. Operations block the calling thread until they end.
struct IUpdUtility : public IUnknown {
  // Downloads url to path with three tries; pack != 0 decodes a pack; md5,
  // when given, must equal the lower-case hex digest of what was downloaded.
  virtual HRESULT __stdcall UtilityDownload(const wchar_t* url, const wchar_t* path, DWORD pack, const wchar_t* md5,
                                            IOrbilDownloadCallback* callback) = 0;
  // 1 when the condition expression holds, 0 otherwise (also on any error).
  virtual int __stdcall EvaluateCondition(const wchar_t* expression) = 0;
};

// The factory, exported by name. Returns the object's primary interface with
// a reference count of 1.
typedef HRESULT(__stdcall* OrbilCreateObjectFn)(REFIID iid, void** object);

#ifdef ORBILUPD_BUILDING_DLL
extern "C" HRESULT __stdcall CreateObject(REFIID iid, void** object);
#endif

#endif  // ORBILUPD_H_
