// cases/case_runner.cpp
// Runs one end-to-end case: copies the case's work/ tree to a fresh
// directory, runs the real binary there with the case's arguments, and
// compares the status, stdout, stderr and the files it left with the case's
// expectations (the layout is in README.md). Prints what differs and exits
// 1 when anything does.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

static std::string read_file(const fs::path &path) {
   std::ifstream in(path, std::ios::binary);
   std::ostringstream text;
   text << in.rdbuf();
   return text.str();
}

static std::vector<std::string> read_lines(const fs::path &path) {
   std::vector<std::string> lines;
   std::ifstream in(path);
   for (std::string line; std::getline(in, line);) lines.push_back(line);
   return lines;
}

static std::string make_scratch(const char *what) {
   const char *tmp = std::getenv("TMPDIR");
   std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zendrel-" + what + "-XXXXXX";
   if (mkdtemp(pattern.data()) == nullptr)
      throw fs::filesystem_error("mkdtemp", pattern,
                                 std::error_code(errno, std::generic_category()));
   return pattern;
}

// The case's working directory and the one for what the run printed and
// logged. Removed however the runner leaves: a passed case, a failed one
// (kept only when ZENDREL_KEEP_CASES asks), a setup that threw, a signal.
struct CaseScratch {
   std::string work = make_scratch("case");
   std::string captured = make_scratch("case-output");
   bool        keep = false;
   CaseScratch() = default;
   CaseScratch(const CaseScratch &) = delete;
   CaseScratch &operator=(const CaseScratch &) = delete;
   ~CaseScratch() {
      if (keep) return;
      std::error_code ignored;
      fs::remove_all(work, ignored);
      fs::remove_all(captured, ignored);
   }
};

// A signal that ends the runner (an interrupted or stopped ctest): the run is
// killed and the scratch removed before the runner ends by the signal.
static volatile sig_atomic_t stop_signal = 0;

static void note_stop_signal(int number) { stop_signal = number; }

static void catch_stop_signals() {
   struct sigaction action = {};
   action.sa_handler = note_stop_signal;
   sigemptyset(&action.sa_mask);
   for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
}

static void end_by_stop_signal() {
   if (stop_signal == 0) return;
   signal(stop_signal, SIG_DFL);
   raise(stop_signal);
}

// Matches a shape at text[at]: 'W' a weekday name, 'M' a month name, '9' a
// digit, '_' a digit or a blank, anything else itself. Returns the length
// matched, 0 for no match.
static size_t match_shape(const std::string &text, size_t at, const char *shape) {
   static const char *const weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
   static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
   const size_t start = at;
   for (const char *c = shape; *c != '\0'; c++) {
      if (*c == 'W' || *c == 'M') {
         bool found = false;
         for (const char *name : (*c == 'W' ? std::vector<const char *>(weekdays, weekdays + 7)
                                            : std::vector<const char *>(months, months + 12)))
            if (text.compare(at, 3, name) == 0) found = true;
         if (!found) return 0;
         at += 3;
         continue;
      }
      if (at >= text.size()) return 0;
      const char t = text[at];
      const bool digit = t >= '0' && t <= '9';
      if ((*c == '9' && !digit) || (*c == '_' && !digit && t != ' ') ||
          (*c != '9' && *c != '_' && t != *c))
         return 0;
      at++;
   }
   return at - start;
}

static std::string replace_shape(const std::string &text, const char *shape,
                                 const char *placeholder) {
   std::string out;
   for (size_t at = 0; at < text.size();) {
      const size_t length = match_shape(text, at, shape);
      if (length == 0) {
         out += text[at++];
         continue;
      }
      out += placeholder;
      at += length;
   }
   return out;
}

// The whole seconds a phase took: "%10.1f" after "utime  " or "stime  " in
// check, and on both sides of " : " in the CPU-time rows of the listing;
// and the time-step driver's timing report in check.
static std::string mask_phase_times(const std::string &text) {
   std::string out;
   std::istringstream lines(text);
   for (std::string line; std::getline(lines, line);) {
      for (const char *label : {"utime  ", "stime  "}) {
         const size_t at = line.find(label);
         if (at != std::string::npos && at + 7 + 10 <= line.size())
            line.replace(at + 7, 10, "<seconds>");
      }
      // The time-step driver's closing report of solver and step timings.
      if (line.rfind("********** ICCG:", 0) == 0) line = "********** ICCG:<timings>";
      const size_t sec = line.find(" (sec)");
      if (line.rfind("*** Time for ", 0) == 0 && sec != std::string::npos && sec >= 10)
         line.replace(sec - 10, 10, "<seconds>");
      const size_t colon = line.find(" : ");
      if (!line.empty() && line[0] == '*' && colon != std::string::npos && colon >= 10 &&
          colon + 3 + 10 <= line.size()) {
         line.replace(colon + 3, 10, "<seconds>");
         line.replace(colon - 10, 10, "<seconds>");
      }
      out += line;
      if (!lines.eof()) out += '\n';
   }
   if (!text.empty() && text.back() == '\n' && (out.empty() || out.back() != '\n')) out += '\n';
   return out;
}

// Texts that change from run to run are masked before comparing: the
// asctime dates of the run, the configure date of the build, the user and
// the phase times.
static std::string masked(std::string text) {
   text = replace_shape(text, "W M _9 99:99:99 9999", "<date>");
   text = replace_shape(text, "M 99 9999", "<build date>");
   text = mask_phase_times(text);
   if (const passwd *user = getpwuid(geteuid())) {
      const std::string name = std::string("[") + user->pw_name + "]";
      for (size_t at; (at = text.find(name)) != std::string::npos;)
         text.replace(at, name.size(), "[<user>]");
   }
   return text;
}

// What the case asks of the run besides its arguments.
struct RunSetup {
   std::vector<std::pair<std::string, std::string>> environment;
   int         signal_number = 0;   // sent once signal_after exists in the work directory
   std::string signal_after;
};

struct RunResult {
   int  status;   // exit status, or 128 + signal
   bool timed_out;
};

static RunResult run_binary(const std::string &binary, const std::vector<std::string> &args,
                            const std::string &work, const std::string &out,
                            const std::string &err, int timeout_seconds,
                            const RunSetup &setup) {
   std::vector<char *> argv;
   argv.push_back(const_cast<char *>(binary.c_str()));
   for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
   argv.push_back(nullptr);

   const pid_t child = fork();
   if (child == 0) {
      const int in_fd = open("/dev/null", O_RDONLY);
      const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in_fd < 0 || out_fd < 0 || err_fd < 0 || chdir(work.c_str()) != 0) _exit(126);
      dup2(in_fd, 0);
      dup2(out_fd, 1);
      dup2(err_fd, 2);
      for (const auto &[name, value] : setup.environment) setenv(name.c_str(), value.c_str(), 1);
      execv(binary.c_str(), argv.data());
      _exit(127);
   }
   const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
   int wait_status = 0;
   bool signal_sent = setup.signal_number == 0;
   while (waitpid(child, &wait_status, WNOHANG) == 0) {
      if (stop_signal != 0) {
         kill(child, SIGKILL);
         waitpid(child, &wait_status, 0);
         return {-1, false};
      }
      if (!signal_sent && fs::exists(fs::path(work) / setup.signal_after)) {
         std::this_thread::sleep_for(std::chrono::milliseconds(100));
         kill(child, setup.signal_number);
         signal_sent = true;
      }
      if (std::chrono::steady_clock::now() > deadline) {
         kill(child, SIGKILL);
         waitpid(child, &wait_status, 0);
         return {-1, true};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
   }
   if (WIFEXITED(wait_status)) return {WEXITSTATUS(wait_status), false};
   return {128 + WTERMSIG(wait_status), false};
}

static int failures = 0;

static void fail(const std::string &what, const std::string &expected, const std::string &got) {
   failures++;
   std::printf("--- %s differs\n--- expected:\n%s\n--- got:\n%s\n", what.c_str(),
               expected.c_str(), got.c_str());
}

static void compare_text(const std::string &what, const std::string &expected,
                         const std::string &got) {
   const std::string shown = masked(got);
   if (expected != shown) fail(what, expected, shown);
}

static RunSetup read_setup(const fs::path &case_dir, const std::string &log_dir) {
   RunSetup setup;
   setup.environment.push_back({"ZENDREL_TEST_RUN_LOG_DIR", log_dir});
   if (fs::exists(case_dir / "env"))
      for (const std::string &line : read_lines(case_dir / "env")) {
         const size_t equals = line.find('=');
         if (equals != std::string::npos)
            setup.environment.push_back({line.substr(0, equals), line.substr(equals + 1)});
      }
   if (fs::exists(case_dir / "signal")) {
      std::istringstream words(read_file(case_dir / "signal"));
      words >> setup.signal_number >> setup.signal_after;
   }
   return setup;
}

// The case's work/ tree, and its FIFOs, in the working directory.
static void prepare_work(const fs::path &case_dir, const std::string &work) {
   if (fs::exists(case_dir / "work"))
      fs::copy(case_dir / "work", work, fs::copy_options::recursive);
   if (fs::exists(case_dir / "fifo"))
      for (const std::string &path : read_lines(case_dir / "fifo"))
         if (!path.empty() && mkfifo((fs::path(work) / path).c_str(), 0600) != 0)
            throw fs::filesystem_error("mkfifo", fs::path(work) / path,
                                       std::error_code(errno, std::generic_category()));
}

// Runs the case and compares; the number of differences, or -1 when a stop
// signal cut the run short.
static int run_case(const std::string &binary, const fs::path &case_dir) {
   CaseScratch scratch;
   const std::string &work = scratch.work, &captured = scratch.captured;
   prepare_work(case_dir, work);
   const std::string log_dir = captured + "/log/";
   fs::create_directory(log_dir);

   const std::vector<std::string> args =
       fs::exists(case_dir / "args") ? read_lines(case_dir / "args") : std::vector<std::string>{};
   const int timeout = fs::exists(case_dir / "timeout")
                           ? std::atoi(read_file(case_dir / "timeout").c_str())
                           : 120;
   const std::string out = captured + "/stdout", err = captured + "/stderr";
   const RunResult result =
       run_binary(binary, args, work, out, err, timeout, read_setup(case_dir, log_dir));
   if (stop_signal != 0) return -1;

   if (result.timed_out) fail("run", "an end within " + std::to_string(timeout) + " s", "a hang");
   const int expected_status =
       fs::exists(case_dir / "status") ? std::atoi(read_file(case_dir / "status").c_str()) : 0;
   if (!result.timed_out && result.status != expected_status)
      fail("exit status", std::to_string(expected_status), std::to_string(result.status));
   for (const char *stream : {"stdout", "stderr"})
      if (fs::exists(case_dir / stream))
         compare_text(stream, read_file(case_dir / stream), read_file(captured + "/" + stream));

   if (fs::exists(case_dir / "expect")) {
      for (const auto &entry : fs::recursive_directory_iterator(case_dir / "expect")) {
         if (!entry.is_regular_file()) continue;
         const fs::path relative = fs::relative(entry.path(), case_dir / "expect");
         const fs::path produced = fs::path(work) / relative;
         if (!fs::exists(produced)) fail("file " + relative.string(), "present", "absent");
         else compare_text("file " + relative.string(), read_file(entry.path()), read_file(produced));
      }
   }
   if (fs::exists(case_dir / "runlog"))
      compare_text("run log", read_file(case_dir / "runlog"), read_file(log_dir + "zdl.log"));
   if (fs::exists(case_dir / "absent"))
      for (const std::string &path : read_lines(case_dir / "absent"))
         if (!path.empty() && fs::exists(fs::path(work) / path))
            fail("file " + path, "absent", "present");

   scratch.keep = failures != 0 && std::getenv("ZENDREL_KEEP_CASES") != nullptr;
   if (scratch.keep) std::printf("kept: %s and %s\n", work.c_str(), captured.c_str());
   return failures;
}

int main(int argc, char **argv) {
   if (argc != 3) {
      std::fprintf(stderr, "usage: case_runner BINARY CASE_DIR\n");
      return 2;
   }
   const std::string binary = fs::absolute(argv[1]).string();
   const fs::path case_dir = argv[2];
   catch_stop_signals();
   int differences = 0;
   try {
      differences = run_case(binary, case_dir);
   } catch (const std::exception &error) {
      std::fprintf(stderr, "case %s: %s\n", case_dir.filename().c_str(), error.what());
      return 2;
   }
   end_by_stop_signal();
   std::printf("case %s: %s\n", case_dir.filename().c_str(), differences ? "FAILED" : "passed");
   return differences ? 1 : 0;
}
