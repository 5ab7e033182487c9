#include "ghostscript_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "interrupt_cleanup.h"
#include "text_util.h"
#include "tool_error.h"

namespace tavproof {

namespace {

// Output kept from each stream; the rest is read and dropped, so a chatty file cannot fill
// memory and a child never blocks on a full pipe.
constexpr size_t kKeptOutputBytes = 256 * 1024;

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines = Split(text, '\n');
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// "   **** Error: Page drawing error occurred." -> "Page drawing error occurred."
std::string WithoutStars(std::string_view line) {
    std::string_view text = line.substr(line.find("****") + 4);
    text = Trim(text);
    if (text.starts_with("Error:")) text = Trim(text.substr(6));
    return std::string(text);
}

// Lines of stderr that are not about a failure: the spot equivalents and the repair summary.
bool IsInformational(std::string_view line) {
    return Trim(line).empty() || line.starts_with("%%SeparationColor:") || line.starts_with("\t") ||
           Contains(line, "The following errors were encountered") ||
           Contains(line, "The following warnings were encountered") || Contains(line, "This file had errors") ||
           Contains(line, "Please notify the author") || Contains(line, "file that it does not conform") ||
           Contains(line, "specification.") || Contains(line, "**** Warning");
}

std::string Printable(std::string_view text) {
    std::string shown;
    for (const char c : text) shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    if (shown.size() > 300) shown = shown.substr(0, 300) + "...";
    return shown;
}

// One captured stream of the child.
struct Capture {
    int fd = -1;
    std::string text;
    void Take(const char* bytes, size_t count) {
        if (text.size() < kKeptOutputBytes) text.append(bytes, std::min(count, kKeptOutputBytes - text.size()));
    }
};

// The process group of the running child, killed on interruption. The group id stays taken
// until the leader is reaped, so killing before the reap never reaches a stranger.
class ChildGroup {
public:
    void Set(pid_t group) {
        std::lock_guard lock(mutex_);
        group_ = group;
    }
    void Kill() {
        std::lock_guard lock(mutex_);
        if (group_ > 0) ::kill(-group_, SIGKILL);
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        group_ = 0;
    }

private:
    std::mutex mutex_;
    pid_t group_ = 0;
};

class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    posix_spawn_file_actions_t* Get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
public:
    SpawnAttributes() { posix_spawnattr_init(&attributes_); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    posix_spawnattr_t* Get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

struct ChildEnd {
    bool exited = false;  // exited normally with `code`
    int code = 0;
    int signal = 0;
    bool timedOut = false;
    bool cancelled = false;
};

// Starts the program with the argument vector and environment, reads both streams until it
// ends or the timeout passes (then the whole group is killed), and reaps it.
ChildEnd RunChild(const std::string& program, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment, std::chrono::milliseconds timeout,
                  const std::atomic<bool>* cancelled, Capture& out, Capture& err, const std::string& culprit) {
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) throw RunError(culprit + ": cannot make a pipe: " + std::strerror(errno));
    Descriptor outRead(outPipe[0]), outWrite(outPipe[1]);
    if (::pipe2(errPipe, O_CLOEXEC) != 0) throw RunError(culprit + ": cannot make a pipe: " + std::strerror(errno));
    Descriptor errRead(errPipe[0]), errWrite(errPipe[1]);

    FileActions actions;
    posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.Get(), outWrite.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.Get(), errWrite.Get(), STDERR_FILENO);
    // Nothing else the tool holds (or inherited without close-on-exec) reaches the child.
    posix_spawn_file_actions_addclosefrom_np(actions.Get(), STDERR_FILENO + 1);
    SpawnAttributes attributes;
    // The tool blocks the termination signals in every thread and ignores SIGPIPE; the mask
    // and ignored dispositions survive exec, so the child gets them back to their defaults.
    // Its own process group lets a timeout or an interruption kill all it started.
    if (const int failed = PrepareChildSignals(*attributes.Get()))
        throw RunError(culprit + ": cannot prepare Ghostscript's start: " + std::strerror(failed));
    short flags = 0;
    posix_spawnattr_getflags(attributes.Get(), &flags);
    posix_spawnattr_setpgroup(attributes.Get(), 0);
    posix_spawnattr_setflags(attributes.Get(), short(flags | POSIX_SPAWN_SETPGROUP));

    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    ChildGroup group;
    // Registered before the spawn, so an interruption at any moment finds the group.
    const CleanupOnInterrupt killOnInterrupt([&group] { group.Kill(); });
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), actions.Get(), attributes.Get(), argv.data(), envp.data());
    if (spawned != 0) throw RunError(program + ": cannot run Ghostscript: " + std::strerror(spawned));
    group.Set(pid);
    outWrite.Close();
    errWrite.Close();
    // Readable once the child exits, so one poll waits for output, the exit and the deadline.
    Descriptor pidfd(int(::syscall(SYS_pidfd_open, pid, 0)));

    ChildEnd end;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool outOpen = true, errOpen = true, running = true;
    char buffer[65536];
    while (running || outOpen || errOpen) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            end.timedOut = true;
            group.Kill();
            break;
        }
        if (cancelled && cancelled->load()) {
            end.cancelled = true;
            group.Kill();
            break;
        }
        pollfd fds[3] = {{outOpen ? outRead.Get() : -1, POLLIN, 0},
                         {errOpen ? errRead.Get() : -1, POLLIN, 0},
                         {running && pidfd.Get() >= 0 ? pidfd.Get() : -1, POLLIN, 0}};
        const int ready = ::poll(fds, 3, int(std::min<int64_t>(left.count(), running && pidfd.Get() < 0 ? 20 : 100)));
        if (ready < 0 && errno != EINTR) {
            group.Kill();
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                (i == 0 ? out : err).Take(buffer, size_t(got));
            } else if (got == 0 || errno != EINTR) {
                (i == 0 ? outOpen : errOpen) = false;
            }
        }
        if (running && (pidfd.Get() < 0 || (fds[2].revents & POLLIN))) {
            // Exited but not reaped yet: the group id cannot be reused while it is a zombie.
            siginfo_t info{};
            if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
                running = false;
                // Whatever the leader left behind in its group goes with it.
                group.Kill();
            }
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    group.Clear();
    if (WIFEXITED(status)) {
        end.exited = true;
        end.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
    }
    return end;
}

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<PdfPageBox> ParsePageBox(std::string_view keyword) {
    if (keyword == "media") return PdfPageBox::Media;
    if (keyword == "crop") return PdfPageBox::Crop;
    if (keyword == "trim") return PdfPageBox::Trim;
    if (keyword == "bleed") return PdfPageBox::Bleed;
    return std::nullopt;
}

const char* PageBoxKeyword(PdfPageBox box) {
    switch (box) {
        case PdfPageBox::Media: return "media";
        case PdfPageBox::Crop: return "crop";
        case PdfPageBox::Trim: return "trim";
        case PdfPageBox::Bleed: return "bleed";
    }
    return "crop";
}

std::string PostScriptString(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '(' || c == ')') {
            escaped += '\\';
            escaped += c;
        } else if (byte < 0x20 || byte >= 0x7f) {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", byte);
            escaped += octal;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::vector<std::string> GhostscriptArguments(const GhostscriptJob& job) {
    std::vector<std::string> arguments = {
        "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dNOPROMPT", "-sDEVICE=tiffsep",
        // Without it only ten spot plates are made and the rest are folded into CMYK.
        "-dMaxSpots=60",
        // What prints: annotations and optional content in their print state.
        "-dPrinted", "-dPrintSpotCMYK", "-r" + std::to_string(job.resolution),
        "-dFirstPage=" + std::to_string(job.page), "-dLastPage=" + std::to_string(job.page)};
    switch (job.box) {
        case PdfPageBox::Media: break;
        case PdfPageBox::Crop: arguments.push_back("-dUseCropBox"); break;
        case PdfPageBox::Trim: arguments.push_back("-dUseTrimBox"); break;
        case PdfPageBox::Bleed: arguments.push_back("-dUseBleedBox"); break;
    }
    // With the press profile as the default CMYK space too, DeviceCMYK content is already the
    // press's CMYK and passes through unchanged; RGB, Lab and ICC content is converted to it
    // with the proof's intent and, like the proof's own transform, no black-point compensation.
    arguments.push_back("-sDefaultCMYKProfile=" + job.processProfile);
    arguments.push_back("-sOutputICCProfile=" + job.processProfile);
    arguments.push_back("-dRenderIntent=" + std::to_string(job.intent));
    arguments.push_back("-dBlackPtComp=0");
    arguments.push_back("-sOutputFile=" + (std::filesystem::path(job.plateDirectory) / "plate.tif").string());
    arguments.push_back("--permit-file-read=" + job.pdfPath);
    arguments.push_back("-c");
    arguments.push_back("(" + PostScriptString(job.pdfPath) + ") (r) file runpdf");
    return arguments;
}

std::string GhostscriptErrorLine(std::string_view out, std::string_view err) {
    std::string first;
    for (const std::string_view line : Lines(out))
        if (Contains(line, "**** Error") || Contains(line, "**** Could not")) {
            first = WithoutStars(line);
            break;
        }
    std::string cause;
    for (const std::string_view line : Lines(err)) {
        if (IsInformational(line)) continue;
        std::string_view text = line;
        if (const size_t stars = text.find("****"); stars != std::string_view::npos) text = text.substr(stars + 4);
        cause = std::string(Trim(text));
        break;
    }
    if (first.empty()) return Printable(cause);
    if (cause.empty()) return Printable(first);
    return Printable(first + " (" + cause + ")");
}

std::vector<SeparationColor> ParseSeparationColors(std::string_view err) {
    static constexpr std::string_view kStart = "%%SeparationColor: \"";
    // What follows the name: "\" 100% ink = c m y k CMYK", components 0..32760.
    const auto parseTail = [](std::string_view record) -> std::optional<SeparationColor> {
        static constexpr std::string_view kMiddle = "\" 100% ink = ";
        static constexpr std::string_view kEnd = " CMYK";
        const size_t middle = record.rfind(kMiddle);
        if (middle == std::string_view::npos || !record.ends_with(kEnd)) return std::nullopt;
        const std::string_view numbers =
            record.substr(middle + kMiddle.size(), record.size() - kEnd.size() - middle - kMiddle.size());
        const std::vector<std::string_view> parts = Split(numbers, ' ');
        if (parts.size() != 4) return std::nullopt;
        SeparationColor color;
        for (size_t i = 0; i < 4; ++i) {
            const auto value = ParseInteger<int>(parts[i]);
            if (!value || *value < 0 || *value > 32760) return std::nullopt;
            color.cmyk[i] = *value / 32760.0;
        }
        color.name = std::string(record.substr(0, middle));
        return color;
    };
    std::vector<SeparationColor> colors;
    const std::vector<std::string_view> lines = Lines(err);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].starts_with(kStart)) continue;
        // A name may hold newlines: the record runs on to the first line that ends it, but
        // never into the next record.
        std::string record(lines[i].substr(kStart.size()));
        for (size_t j = i;;) {
            if (auto color = parseTail(record)) {
                colors.push_back(std::move(*color));
                i = j;
                break;
            }
            if (++j >= lines.size() || lines[j].starts_with(kStart)) break;
            record += '\n';
            record += lines[j];
        }
    }
    return colors;
}

std::optional<std::string> RepairWarning(std::string_view out, std::string_view err) {
    (void)out;
    const std::vector<std::string_view> lines = Lines(err);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!Contains(lines[i], "The following errors were encountered")) continue;
        std::string listed;
        for (size_t j = i + 1; j < lines.size() && lines[j].starts_with("\t"); ++j)
            listed += (listed.empty() ? "" : "; ") + std::string(Trim(lines[j]));
        if (listed.empty()) listed = "errors were repaired or ignored";
        return "Ghostscript repaired the file: " + Printable(listed);
    }
    for (const std::string_view line : lines)
        if (Contains(line, "This file had errors that were repaired or ignored"))
            return std::string("Ghostscript repaired the file: errors were repaired or ignored");
    return std::nullopt;
}

std::string FindGhostscript(const std::optional<std::string>& given) {
    if (given) {
        const std::string path = std::filesystem::absolute(*given).lexically_normal().string();
        if (!IsExecutableFile(path)) throw RunError(*given + ": Ghostscript cannot be run from here (no executable file)");
        return path;
    }
    const char* searchPath = std::getenv("PATH");
    for (const std::string_view directory : Split(searchPath ? searchPath : "/usr/bin:/bin", ':')) {
        if (directory.empty()) continue;
        const std::string candidate = (std::filesystem::path(directory) / "gs").string();
        if (IsExecutableFile(candidate)) return std::filesystem::absolute(candidate).lexically_normal().string();
    }
    throw RunError("gs: Ghostscript is not installed (not found on PATH); install it or give --ghostscript PATH");
}

GhostscriptOutcome RunGhostscript(const GhostscriptJob& job, const std::string& culprit) {
    // A clean environment: nothing the user's shell sets reaches Ghostscript (GS_OPTIONS can
    // turn the sandbox off, GS_LIB can swap its resources), and TMPDIR is the job's own.
    const std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "TMPDIR=" + job.temporaryDirectory,
                                                  "HOME=" + job.temporaryDirectory, "LC_ALL=C"};
    Capture out, err;
    const ChildEnd end =
        RunChild(job.program, GhostscriptArguments(job), environment, job.timeout, job.cancelled, out, err, culprit);
    if (end.cancelled) throw GhostscriptCancelled{};
    const std::string page = "page " + std::to_string(job.page);
    if (end.timedOut) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3g", double(job.timeout.count()) / 1000.0);
        throw RunError(culprit + ": " + page + ": Ghostscript took longer than " + seconds +
                       " s and was stopped (see --timeout)");
    }
    if (end.signal)
        throw RunError(culprit + ": " + page + ": Ghostscript was killed by signal " + std::to_string(end.signal) + " (" +
                       strsignal(end.signal) + ")");
    const std::string error = GhostscriptErrorLine(out.text, err.text);
    if (end.code == 127 && error.empty()) throw RunError(job.program + ": cannot run Ghostscript");
    if (end.code != 0)
        throw RunError(culprit + ": " + page + ": Ghostscript failed (exit " + std::to_string(end.code) + ")" +
                       (error.empty() ? std::string() : ": " + error));
    if (Contains(out.text, "**** Error") || Contains(out.text, "Page drawing error") || Contains(err.text, "**** Could not"))
        throw RunError(culprit + ": " + page + ": Ghostscript: " + error);
    GhostscriptOutcome outcome;
    outcome.spots = ParseSeparationColors(err.text);
    outcome.repaired = RepairWarning(out.text, err.text);
    return outcome;
}

}  // namespace tavproof
