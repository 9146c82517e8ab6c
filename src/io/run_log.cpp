// io/run_log.cpp
// The run log shared by every run on the machine. The log lives in a
// world-writable directory, so it is opened without following links, only as
// a regular file, and made world-writable only when this run created it.
// Appends of concurrent runs are serialised by an advisory lock on the open
// file, and each line goes out in one write(2).
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "utility/clock.h"
#include "utility/files.h"
#include "utility/release.h"
#include "utility/strings.h"

static std::string log_directory() {
#ifdef ZENDREL_TEST_HOOKS
   // The test build keeps its runs out of the machine's shared log.
   const char *directory = getenv("ZENDREL_TEST_RUN_LOG_DIR");
   if (directory != nullptr && *directory != '\0') return directory;
   return ZENDREL_TEST_RUN_LOG_DEFAULT;
#else
   return "/tmp/";
#endif
}

static std::string log_path;

static void copy_text(const std::string &text, char *out, size_t out_size) {
   if (out_size == 0) return;
   const size_t length = text.size() < out_size - 1 ? text.size() : out_size - 1;
   memcpy(out, text.data(), length);
   out[length] = '\0';
}

void getPathForLog(char *out, size_t out_size) { copy_text(log_directory(), out, out_size); }
void getPath(char *out, size_t out_size) { getPathForLog(out, out_size); }

void getUsername(char *out, size_t out_size) {
   struct passwd entry, *found = nullptr;
   std::vector<char> buffer(16384);
   if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
      copy_text(found->pw_name, out, out_size);
   else
      copy_text("unknown", out, out_size);
}
void getUser(char *out, size_t out_size) { getUsername(out, out_size); }

static void log_warning(const char *what) {
   FILE *check = check_stream();
   if (check != nullptr)
      fprintf(check, "*** warning *** error of %s zdl.log file in %s!\n", what, log_path.c_str());
}

// Opens the log for appending; -1 when it is absent and cannot be made, or
// is anything but a regular file (a link, a FIFO, a directory).
static int open_log() {
   const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
   int fd = open(log_path.c_str(), flags);
   if (fd < 0 && errno == ENOENT) {
      fd = open(log_path.c_str(), flags | O_CREAT | O_EXCL, 0666);
      if (fd >= 0) fchmod(fd, 0666);   // whatever the umask, every user may append
      else if (errno == EEXIST) fd = open(log_path.c_str(), flags);
   }
   if (fd < 0) return -1;
   struct stat status;
   if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      close(fd);
      return -1;
   }
   return fd;
}

static bool write_whole(int fd, const std::string &line) {
   size_t done = 0;
   while (done < line.size()) {
      const ssize_t written = write(fd, line.data() + done, line.size() - done);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      done += (size_t)written;
   }
   return true;
}

static void append_log_line(const char *kind, const char *date_and_time) {
   const int fd = open_log();
   if (fd < 0) {
      log_warning("opening");
      return;
   }
   char date[ASC_DATE_LENGTH], user[256];
   chomp(date_and_time, date);
   getUsername(user, sizeof user);
   const std::string line = std::string(kind) + "@" + date + "[" + user + "][" +
                            exec_release.short_name + " r" + exec_release.release_no + "." +
                            std::to_string(exec_release.build_no) + "  " +
                            exec_release.build_date + "]\n";
   const bool written = flock(fd, LOCK_EX) == 0 && write_whole(fd, line);
   close(fd);   // also gives the lock back
   if (!written) log_warning("writing");
}

void start_log_file() {
   log_path = log_directory() + "zdl.log";
   append_log_line("START", start_time);
}

void end_log_file() {
   if (log_path.empty()) log_path = log_directory() + "zdl.log";
   if (end_time[0] == '\0') asc_date_and_time(end_time);
   append_log_line("END", end_time);
}
