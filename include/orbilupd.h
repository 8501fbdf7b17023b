// orbilupd.h - the one header a host needs to drive the Orbil background
// update component (orbilupd.dll).
//
// The DLL exports one function, CreateObject, which hands out three kinds of
// reference-counted object: the update policy object (IFreshet2), which runs
// the scheduled checks and updates on its own worker thread, the utility
// object (IUpdUtility), which downloads a file or evaluates a condition on
// the caller's thread, and the policy report object (IOrbilPolicyReport),
// which says what an administrator's policies change on this machine.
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
// {997BCDF1-34A2-43C4-9018-3E4A0141FCC8}: creates the policy report object.
// A component older than the report answers E_NOINTERFACE.
static const GUID IID_IOrbilPolicyReport = {0x997BCDF1, 0x34A2, 0x43C4, {0x90, 0x18, 0x3E, 0x4A, 0x01, 0x41, 0xFC, 0xC8}};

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
// What the manifest URL of a run gave is not a manifest: it does not decode
// as a pack (the manifest's .ini, or a page of the server's own), or it
// decodes to a file without a [main] section (a file's pack, for instance).
#define ORBIL_E_NOT_A_PACK ((HRESULT)0xA0070019L)
#define ORBIL_E_NOT_A_MANIFEST ((HRESULT)0xA007001AL)
// IUpdUtility2::EvaluateConditionText: the expression does not evaluate.
#define ORBIL_E_CONDITION_INVALID ((HRESULT)0xA007001BL)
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

// Host side, optional: details of update runs that the update sink does not
// carry. Given to IFreshet3::SetRunDetailSink; called on the thread that runs
// the update.
class IOrbilRunDetailSink {
 public:
  // A file of the run is coming down: received of total bytes (total is 0
  // when the server names no length), about every tenth of a second while
  // it does, and once more when it is complete.
  virtual void __stdcall OnFileTransfer(const wchar_t* url, DWORD received, DWORD total) = 0;
  // A signed release is refused as older than one already accepted (the
  // run then fails with ORBIL_E_RELEASE_ROLLBACK): the manifest name, the
  // release's serial and the highest serial accepted for that name.
  virtual void __stdcall OnReleaseRefused(const wchar_t* manifestName, DWORD serial, DWORD acceptedSerial) = 0;
  // A request of the run has heard nothing from host (the URL's host name)
  // for seconds: after 10 s of silence and again after 20 s. At 30 s the
  // request is given up with the time-out's code; a host may show the user
  // that the run waits rather than looking hung.
  virtual void __stdcall OnServerSilent(const wchar_t* host, DWORD seconds) = 0;
  // Before the run downloads anything: the volume (its root, "C:\", or a
  // mounted folder's path) lacks room for what the run would write there,
  // needed bytes against the available ones. Nothing is downloaded; the run
  // then fails through OnUpdateError with HRESULT_FROM_WIN32(ERROR_DISK_FULL)
  // and the same volume as the failed item.
  virtual void __stdcall OnDiskShort(const wchar_t* volume, ULONGLONG needed, ULONGLONG available) = 0;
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

// {B7E25D8C-4F0A-4E61-9C3D-2A86F1E0B541}: the policy object's second
// interface, obtained with QueryInterface from the object CreateObject made.
static const GUID IID_IFreshet3 = {0xB7E25D8C, 0x4F0A, 0x4E61, {0x9C, 0x3D, 0x2A, 0x86, 0xF1, 0xE0, 0xB5, 0x41}};

struct IFreshet3 : public IFreshet2 {
  // The sink of run details (null: none), taken without a reference like
  // the sinks of SetCallbacks; it must stay valid as they must.
  virtual void __stdcall SetRunDetailSink(IOrbilRunDetailSink* sink) = 0;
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

// {5A1C9E47-83D2-4B6F-A0E5-7C4D18F2B963}: the utility object's second
// interface, obtained with QueryInterface from the object CreateObject made.
static const GUID IID_IUpdUtility2 = {0x5A1C9E47, 0x83D2, 0x4B6F, {0xA0, 0xE5, 0x7C, 0x4D, 0x18, 0xF2, 0xB9, 0x63}};

// What IUpdUtility2::GetBuildInfo tells: settings the component was built with.
enum OrbilBuildInfo {
  enumBuildVersion = 0,          // the component's version, a.b.c.d
  enumBuildUpdateServer = 1,     // the update server's base URL
  enumBuildAcceptedDomains = 2,  // the host names downloads may go to, separated by ","
  enumBuildReleaseKey = 3,       // the release key (128 hexadecimal digits), or empty: releases are not signed
  enumBuildSignedPrograms = 4    // "1" when downloaded programs must be signed by a trusted publisher, else "0"
};

struct IUpdUtility2 : public IUpdUtility {
  // Evaluates expression as EvaluateCondition does, and says what it gives:
  // S_OK with its value in *value (it holds when the value's magnitude is
  // above 0.0001; an empty text is 0), or ORBIL_E_CONDITION_INVALID with the
  // evaluator's message in message (cut to messageChars, terminated) and in
  // *column the 1-based position in expression where the error was found.
  // message and column may be null.
  virtual HRESULT __stdcall EvaluateConditionText(const wchar_t* expression, double* value, wchar_t* message,
                                                  DWORD messageChars, DWORD* column) = 0;
  // Copies the setting (OrbilBuildInfo) into buffer, terminated. E_INVALIDARG
  // for another item; 0x8007007A (insufficient buffer) when chars is too
  // small, with *needed the characters needed including the terminator.
  virtual HRESULT __stdcall GetBuildInfo(DWORD item, wchar_t* buffer, DWORD chars, DWORD* needed) = 0;
};

// Host side: one of the machine's policies, as the component reads it.
// Called on the thread that asked for the report; the texts are valid only
// for the duration of the call.
class IOrbilPolicySink {
 public:
  // name: the registry value ("QuickCheckMinutes"); value: its data as set,
  // in words; effect: what it changes on this machine, or, when followed is
  // 0, why the component ignores it.
  virtual void __stdcall OnPolicy(const wchar_t* name, const wchar_t* value, const wchar_t* effect,
                                  DWORD followed) = 0;
};

// The policy report object. Policies are the values an administrator sets
// (with Group Policy and the product's template) under
// HKEY_LOCAL_MACHINE\SOFTWARE\Policies\Orbil\Update; the component reads
// them as each check, host-driven run and utility download starts.
struct IOrbilPolicyReport : public IUnknown {
  // Reads the policies now and calls sink once per value set (and once per
  // refused suffix of AcceptedDomains), in the order of the template, on
  // this thread; not at all when nothing is set. S_OK; E_POINTER without a
  // sink.
  virtual HRESULT __stdcall ReportPolicies(IOrbilPolicySink* sink) = 0;
};

// The factory, exported by name. Returns the object's primary interface with
// a reference count of 1.
typedef HRESULT(__stdcall* OrbilCreateObjectFn)(REFIID iid, void** object);

#ifdef ORBILUPD_BUILDING_DLL
extern "C" HRESULT __stdcall CreateObject(REFIID iid, void** object);
#endif

#endif  // ORBILUPD_H_
