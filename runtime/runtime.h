#pragma once
// Tabulon's run time: bounded strings, the table file services, scratch
// files mapped into memory and the clock, the command tail, standard
// output, the heap, exit procedures, the common termination entry and the
// processor-fault signals. Everything above this layer sees
// POSIX only through these declarations.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace runtime {

// ---------------------------------------------------------------------------
// Bounded byte strings
// ---------------------------------------------------------------------------

// A byte string of at most N characters held in place, never on the heap.
// Assigning or appending past N keeps the first characters and drops the
// rest: that one truncation rule is what every bounded variable relies on.
template <std::size_t N>
struct BoundedString {
    static_assert(N > 0 && N <= 65535);
    std::array<char, N> Chars{};
    std::size_t Length = 0;

    constexpr BoundedString() = default;
    constexpr BoundedString(std::string_view s) { Assign(s); }

    constexpr void Assign(std::string_view s) {
        Length = std::min(s.size(), N);
        std::copy_n(s.data(), Length, Chars.data());
    }
    constexpr void Append(std::string_view s) {
        std::size_t n = std::min(s.size(), N - Length);
        std::copy_n(s.data(), n, Chars.data() + Length);
        Length += n;
    }
    constexpr void Append(char c) {
        if (Length < N)
            Chars[Length++] = c;
    }
    // Sets the length, padding with blanks when it grows; cut to N.
    constexpr void SetLength(std::size_t n) {
        n = std::min(n, N);
        for (std::size_t i = Length; i < n; ++i)
            Chars[i] = ' ';
        Length = n;
    }
    constexpr std::size_t Size() const { return Length; }
    static constexpr std::size_t Capacity() { return N; }
    constexpr bool Empty() const { return Length == 0; }
    constexpr std::string_view View() const { return {Chars.data(), Length}; }
    constexpr operator std::string_view() const { return View(); }
    // 0-based access; the caller keeps i below Size() (or below N to build in place).
    constexpr char& operator[](std::size_t i) { return Chars[i]; }
    constexpr char operator[](std::size_t i) const { return Chars[i]; }
    constexpr bool operator==(std::string_view s) const { return View() == s; }
};

// ---------------------------------------------------------------------------
// Run-time state
// ---------------------------------------------------------------------------

// An error address: high 16 bits of the image-relative code offset as the
// segment, low 16 bits as the offset. Nil is both 0.
struct FarPointer {
    std::uint16_t Offset = 0;
    std::uint16_t Segment = 0;
    constexpr bool IsNil() const { return Offset == 0 && Segment == 0; }
    constexpr bool operator==(const FarPointer&) const = default;
};

// The run time's current error and exit code; 0 at start.
extern std::uint16_t ErrorCode;
// The error address of the last recorded error; nil at start.
extern FarPointer FaultAddress;

// Converts an absolute code address into its image-relative far address, the
// same from run to run whatever the load address. 0 gives nil.
FarPointer ImageRelative(std::uintptr_t address);

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

// DOS codes left as the pending I/O result by the file services.
inline constexpr std::uint16_t DosFileNotFound = 2;
inline constexpr std::uint16_t DosPathNotFound = 3;
inline constexpr std::uint16_t DosTooManyOpenFiles = 4;
inline constexpr std::uint16_t DosAccessDenied = 5;
inline constexpr std::uint16_t DosInvalidHandle = 6;
inline constexpr std::uint16_t DosDiskReadError = 100;

// Maps an errno value onto the DOS code the program knows (ENOENT 2, ...).
// For ENOENT the caller decides between 2 and 3; this gives 2.
std::uint16_t DosCodeFor(int err);

inline constexpr std::size_t MaxPath = 4096;

// An open file. Handle is -1 while closed. Name is the path actually opened
// (after the name rules), never cut below MaxPath.
struct File {
    int Handle = -1;
    BoundedString<MaxPath> Name;
};

// Opens an existing regular file read-only by name with the DOS name rules:
// the name is used as typed; when its last path component has no ".",
// DefaultExt (such as ".DBF") is appended; when no file of exactly that name
// exists, the last component is matched without regard to ASCII case in its
// directory. Directories, FIFOs, sockets and devices are refused with code 5
// before any is opened (a FIFO never blocks the open); so is a name that
// ends in "/", to which nothing is appended, and a name that is itself a
// directory when no file is found by the rules. Leaves the DOS code, or 0,
// as the pending I/O result; the caller follows it with CheckIO().
void OpenFile(File& f, std::string_view name, std::string_view defaultExt);

// Opens exactly Name as OpenFile does, without its name rules: no extension
// is added and no other case is tried. Leaves the pending result.
void OpenNamedFile(File& f, std::string_view name);

// Sets the file position to a 64-bit byte offset; leaves the pending result.
void SeekFile(File& f, std::int64_t position);

// Reads up to Count bytes into Buf from the current position and returns how
// many arrived (fewer at the end of the file); leaves the pending result.
// Does nothing and returns 0 while a result is already pending.
std::size_t BlockRead(File& f, void* buf, std::size_t count);

// Reads up to Count bytes into Buf from the 64-bit byte offset Position
// (pread: the file position is neither used nor moved) and returns how many
// arrived: Count, or fewer only where the file ends; a read the system
// interrupts or cuts short is carried on. Leaves the pending result (the
// DOS code of a failure, after which the bytes already read are returned).
// Does nothing and returns 0 while a result is already pending. Counted in
// FileStats as one seek and one read.
std::size_t ReadAt(File& f, std::int64_t position, void* buf, std::size_t count);

// Closes the file; leaves the pending result.
void CloseFile(File& f);

// Fetches and clears the pending I/O result.
std::uint16_t IOResult();

// The pending I/O result, read without clearing it.
std::uint16_t PendingIOResult();

// The errno of the system call behind the last failure the file services
// left as the pending result, kept until the next failure (IOResult does
// not clear it); 0 when no system call failed: a name the services refused
// on their own rules (no regular file, a path too long or holding a NUL).
int LastSystemError();

// The system's text for errno Err ("No such file or directory", "Unknown
// error 1234"), in English whatever the user's locale.
using SystemErrorString = BoundedString<128>;
void SystemErrorText(int err, SystemErrorString& text);

// Why the last failure that the file services left as the pending result
// happened, in the system's words as SystemErrorText gives them: the text
// of the failed call's errno, or for a name refused on the services' own
// rules the text a system call would give ("Is a directory" for a
// directory, "File name too long"), "Not a regular file" for a FIFO, socket
// or device. Empty before any failure. Kept as LastSystemError is.
void FailureReason(SystemErrorString& text);

// The open file's size in bytes; -1 when the system cannot tell, which is
// left as the pending result. Does nothing and returns -1 while a result is
// already pending.
std::int64_t FileSize(File& f);

// Whether A and B, both open, are the same file (the same device and
// inode), whatever the names they were opened by; false when either is
// closed or the system cannot tell. Leaves no pending result.
bool SameFile(const File& a, const File& b);

// Receives the name of one entry of a directory (no directory part).
using DirectoryVisitor = void (*)(std::string_view name);

// Calls Visit with the name of every entry of directory Dir (empty: the
// current one) but "." and "..", in the directory's own order, without
// opening any of them. Returns 0, or the errno of a directory that cannot
// be listed (nothing visited then). Leaves no pending result.
int ListDirectory(std::string_view dir, DirectoryVisitor visit);

// The check after every file operation: a pending result is raised as a
// run-time error whose address is this call's return address. Returns when
// there is nothing pending or when the entry hook resumes; otherwise the
// program ends in the termination entry.
void CheckIO();

// Counts of table-file operations, for the benchmarks.
struct FileCounters {
    std::uint64_t Opens = 0;
    std::uint64_t Seeks = 0;
    std::uint64_t Reads = 0;
    std::uint64_t BytesRead = 0;
};
extern FileCounters FileStats;

// ---------------------------------------------------------------------------
// Scratch room and the clock
// ---------------------------------------------------------------------------

// A private temporary file mapped into memory, for what a pass needs to
// keep beyond the program's fixed buffers (a bit for each record). Bytes
// is nullptr while none is mapped.
struct ScratchMapping {
    int Handle = -1;
    std::uint8_t* Bytes = nullptr;
    std::size_t Size = 0;
};

// Creates a file of Size bytes (at least 1), all zero, in TMPDIR (else
// /tmp), private (mode 0600, created exclusively) and without a name in
// the directory from the start or from right after its creation, so that
// no ending of the program leaves it behind; takes its room on disk at
// once and maps it into memory for reading and writing. Returns 0, or the
// errno of the step that failed (no such directory, a full disk), Mapping
// then unchanged and nothing left open. Neither reads nor leaves the
// pending I/O result, and does not count in FileStats.
int MapScratch(ScratchMapping& mapping, std::size_t size);

// Unmaps and closes the file of MapScratch, which goes with it; does
// nothing when none is mapped.
void UnmapScratch(ScratchMapping& mapping);

// A private temporary file written in sequence and read back at any
// offset (the runs of a sort), or mapped into memory once written (its
// result). Handle is -1 while none is open; Size counts the bytes written.
struct TempFile {
    int Handle = -1;
    std::int64_t Size = 0;
};

// Creates an empty file as MapScratch does (TMPDIR, else /tmp; private and
// without a name in the directory), open for writing and reading. Returns
// 0, or the errno of the step that failed, File then unchanged. Neither
// reads nor leaves the pending I/O result, and does not count in FileStats.
int CreateTempFile(TempFile& file);

// Writes Count bytes of Bytes at the file's end (carried on after an
// interruption or a short write). Returns 0, or the errno of the write that
// failed (ENOSPC for a full disk), the bytes already written then counted.
int AppendTempFile(TempFile& file, const void* bytes, std::size_t count);

// Reads up to Count bytes from byte Position into Buf, carried on after an
// interruption; Got is how many arrived (fewer only at the end of the
// written bytes). Returns 0 or the errno of the read that failed.
int ReadTempFile(const TempFile& file, std::int64_t position, void* buf, std::size_t count,
                 std::size_t& got);

// Maps the whole file into memory for reading only; the mapping then owns
// the file (UnmapScratch closes it) and File is closed. Returns 0, or the
// errno of the step that failed, File then as it was and Mapping unchanged.
// An empty file gives a mapping of no bytes (Bytes nullptr) that owns it.
int MapTempFile(TempFile& file, ScratchMapping& mapping);

// Closes the file, which goes with it; does nothing when none is open.
void CloseTempFile(TempFile& file);

// Nanoseconds of a clock that only goes forward, for pacing the work done
// between keys.
std::int64_t MonotonicNanoseconds();

// ---------------------------------------------------------------------------
// Command tail
// ---------------------------------------------------------------------------

// Keeps argv as the command tail (the strings must outlive the run).
void SetCommandLine(int argc, char** argv);
// Number of parameters: the runs of bytes above 0x20 in the command tail.
int ParamCount();
// Parameter i (1-based), a view into the tail; empty outside 1..ParamCount().
std::string_view ParamStr(int i);
// The value of the environment variable Name, a view into the environment
// (valid while the program leaves its environment alone); empty when unset.
std::string_view EnvironmentValue(std::string_view name);

// ---------------------------------------------------------------------------
// Standard output
// ---------------------------------------------------------------------------

// Receives the bytes of standard output (code page 437).
using OutputDriver = void (*)(std::string_view bytes);

// Routes standard output through Driver (nullptr: the plain driver that
// writes the bytes to file descriptor 1).
void SetOutputDriver(OutputDriver driver);

// Writes text to standard output; does nothing while an I/O result is pending.
void Write(std::string_view s);
// Writes text and a line end (CR LF); does nothing while a result is pending.
void WriteLn(std::string_view s = {});

// --- The streams of a mode whose standard output carries data (--csv)

// Writes all of Bytes to standard output as they are, past the driver (data,
// not text), carried on after an interruption or a short write. Returns 0,
// or the errno of the write that failed. Neither looks at nor leaves the
// pending I/O result.
int WriteStandardOutput(std::string_view bytes);
// When standard output is a pipe, asks the system to let it hold Bytes at
// once (Linux's F_SETPIPE_SZ), so that the writer and the reader take turns
// in pieces as large as the writes instead of 64 KiB; a file, a terminal,
// or a refusal (a size past the system's limit) leave it as it is.
void WidenOutputPipe(std::size_t bytes);
// Whether a failure of WriteStandardOutput says that the reader of the pipe
// has gone (EPIPE), which only arrives as an error after IgnoreBrokenPipe.
bool ReaderGone(int err);
// Makes a write to a pipe whose reader has gone fail with EPIPE instead of
// ending the process with SIGPIPE.
void IgnoreBrokenPipe();
// Writes Bytes to standard error as they are; a failure is dropped (there is
// nobody left to tell). Ignores the pending I/O result.
void WriteStandardError(std::string_view bytes);
// An output driver (SetOutputDriver) that sends standard output's text to
// standard error, each CR LF as "\n", so that the usage and error lines keep
// off a standard output that carries data.
void StandardErrorDriver(std::string_view bytes);

// ---------------------------------------------------------------------------
// Heap
// ---------------------------------------------------------------------------

// Allocates Size bytes, or returns nullptr, allocating nothing, when that
// would pass the heap limit.
void* GetMem(std::size_t size);
// Frees a block of GetMem.
void FreeMem(void* p, std::size_t size);
// Bytes that may still be allocated.
std::size_t MaxAvail();
// Sets the heap limit (the total GetMem may hand out); for tests.
void SetHeapLimit(std::size_t bytes);

// ---------------------------------------------------------------------------
// Exit procedures and termination
// ---------------------------------------------------------------------------

// The exit-procedure chain: the termination entry repeatedly takes the
// current procedure out of ExitProc (setting it to nullptr) and calls it,
// until ExitProc stays nullptr. A procedure that chains itself in saves the
// previous value and puts it back when it runs.
using ExitProcedure = void (*)();
extern ExitProcedure ExitProc;

// True while the exit procedures run from a signal handler: they may then
// use only async-signal-safe calls.
bool InSignalContext();

// One error on its way into the termination entry. Address is the absolute
// code address of the failure, 0 for a plain end. A hook that resumes a
// processor fault may move Address: execution goes on there.
struct TrapFrame {
    std::uint16_t Code = 0;
    std::uintptr_t Address = 0;
};

enum class Verdict : std::uint8_t { Resume, Decline };

// The hook at the termination entry. Set, every end and every error reaches
// it first; Resume makes the entry return to the code after the failure,
// Decline goes on into the unpatched entry with the frame as it is then.
using EntryHook = Verdict (*)(TrapFrame& frame);

// Whether this run time offers the entry hook (it does; kept as the check
// that the interception's installation makes).
bool OffersEntryHook();
void SetEntryHook(EntryHook hook);
EntryHook GetEntryHook();

// The common termination entry. Returns true when the hook resumed (only for
// a non-nil address); otherwise does not return.
bool EnterTermination(TrapFrame& frame);

// The entry past the hook: ErrorCode := code, FaultAddress := the address
// made image-relative, the exit procedures, the closing line (SetClosingLine)
// and the run time's report on standard error when the address is not nil
// ("Runtime error NNN at SSSS:OOOO."), and the end of the process with the
// low byte of the code.
[[noreturn]] void UnpatchedTermination(std::uint16_t code, std::uintptr_t address);

// Ends the program with the exit code (a plain end, address nil).
[[noreturn]] void Halt(std::uint16_t code);

// Keeps Bytes (cut to MaxPath + 256) for standard error at the end of the
// program: the termination entry writes them once the exit procedures have
// run, so after the terminal has been given back, before its own report. A
// later call replaces them; empty Bytes keep nothing.
void SetClosingLine(std::string_view bytes);

// Formats the run time's report for code and address into Out, without the
// line end; for tests and for UnpatchedTermination.
void FormatRuntimeReport(std::uint16_t code, FarPointer address, BoundedString<40>& out);

// ---------------------------------------------------------------------------
// Processor faults
// ---------------------------------------------------------------------------

// The fault "vectors" that the layers above may take over.
enum class Vector : std::uint8_t {
    DivideError, // SIGFPE with an integer divide or overflow
    Coprocessor, // SIGFPE with a floating-point code
};

// A fault as its handler sees it, on the alternate signal stack. Address is
// the faulting instruction; FpCode the floating-point run-time code (205,
// 206 or 207) for Vector::Coprocessor. A handler that returns resumes the
// program at Address (it may move it); to end, it calls the termination.
struct FaultContext {
    std::uintptr_t Address = 0;
    std::uint16_t FpCode = 0;
};
using FaultHandler = void (*)(FaultContext& context);

// The run time's own handlers: divide error -> termination entry with code
// 200, coprocessor -> termination entry with the floating-point code.
FaultHandler DefaultHandler(Vector v);

FaultHandler GetVector(Vector v);
void SetVector(Vector v, FaultHandler handler);

// Whether the fault signals (SIGFPE, SIGSEGV, SIGBUS, SIGILL, SIGABRT on an
// alternate stack, and SIGINT, SIGTERM, SIGHUP, SIGQUIT) are installed.
// SIGSEGV on the stack's guard ends with code 202, other crash signals with
// 216, both through the unpatched entry; SIGINT, SIGTERM, SIGHUP and SIGQUIT
// run the exit procedures in signal context and end with 128 + the signal
// number.
bool FaultSignalsInstalled();

// For tests: makes OffersEntryHook() and FaultSignalsInstalled() answer
// false (true puts them back), so that a failed installation can be shown.
void WithdrawHooksForTest(bool withdrawn);

// Starts the run time: the command tail, the heap, the fault signals. Called
// first by the program entry (tests call it in their set-up).
void Initialise(int argc, char** argv);

} // namespace runtime
