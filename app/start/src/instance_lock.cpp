/*
 * Stops a second copy of the program from running for the same user on the same desktop. The lock
 * file name joins the lock directory, the user id and a key from desktopKey. acquire takes a
 * non-blocking flock on that file, release drops it, and the destructor calls release. CHKWINLIST
 * combines acquire with the message to the user.
 */
#include "app/start/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QStandardPaths>
#include <QString>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zentor::app::start {

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Each character other than ASCII letters, digits, '.' and '-' becomes '_', so ":0" gives "_0".
std::string safeForFileName(const std::string& s) {
  std::string out;
  for (char c : s) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    out += plain ? c : '_';
  }
  return out;
}

// ":0.1" -> ":0", "host:10.0" -> "host:10"; the dot of a host name stays.
std::string withoutScreen(std::string display) {
  // The last colon separates host from display, so only a dot after it starts the screen number.
  const auto colon = display.rfind(':');
  if (colon == std::string::npos) return display;
  const auto dot = display.find('.', colon);
  if (dot != std::string::npos) display.erase(dot);
  return display;
}

}  // namespace

InstanceLock::InstanceLock(std::string directory, std::string desktop) {
  // Adds the missing slash so "dir" and "dir/" give the same path.
  if (!directory.empty() && directory.back() != '/') directory += '/';
  path_ = directory + "zentor-" + std::to_string(::getuid()) + "-" + safeForFileName(desktop) + ".lock";
}

InstanceLock::~InstanceLock() { release(); }

InstanceLock::Result InstanceLock::acquire() {
  // A second acquire while the lock is held returns kAcquired without reopening the file.
  if (fd_ >= 0) return Result::kAcquired;
  problem_.clear();
  // O_CLOEXEC keeps started processes from inheriting the descriptor, which would keep the lock
  // held after this process ends.
  const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    problem_ = path_ + ": " + std::strerror(errno);
    return Result::kUnavailable;
  }
  int rc;
  // flock is retried when a signal interrupts it. LOCK_NB makes a lock held elsewhere fail at once
  // instead of waiting.
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    ::close(fd);
    // Only "held elsewhere" gives kHeldElsewhere; any other failure gives kUnavailable with the
    // reason in problem_.
    if (err == EWOULDBLOCK) return Result::kHeldElsewhere;
    problem_ = path_ + ": " + std::strerror(err);
    return Result::kUnavailable;
  }
  fd_ = fd;
  return Result::kAcquired;
}

void InstanceLock::release() {
  if (fd_ < 0) return;
  // The file stays: removing it could let a third instance lock a fresh file while a second one
  // still holds the old, unlinked one.
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

// Wayland wins over X11, and X11 over the bare platform name; with none of them the key is
// "console". DISPLAY ":0.1" gives "x11-_0".
std::string desktopKey(const std::string& waylandDisplay, const std::string& x11Display, const std::string& platform) {
  if (!waylandDisplay.empty()) return "wayland-" + safeForFileName(waylandDisplay);
  if (!x11Display.empty()) return "x11-" + safeForFileName(withoutScreen(x11Display));
  if (!platform.empty()) return safeForFileName(platform);
  return "console";
}

std::string desktopKey() {
  std::string platform = env("QT_QPA_PLATFORM");
  // When a QGuiApplication exists, its actual platform overrides the environment variable.
  if (qGuiApp) platform = QGuiApplication::platformName().toStdString();
  // A platform that draws nowhere visible is its own desktop, whatever the environment says.
  if (platform == "offscreen" || platform == "minimal") return desktopKey({}, {}, platform);
  return desktopKey(env("WAYLAND_DISPLAY"), env("DISPLAY"), platform);
}

std::string defaultLockDirectory() {
  // Falls back from XDG_RUNTIME_DIR to Qt's runtime location and then to /tmp, and always ends in
  // '/'.
  std::string dir = env("XDG_RUNTIME_DIR");
  if (dir.empty()) {
    dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString();
  }
  if (dir.empty()) dir = "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

// Returns true, after telling the user, only when another instance holds the lock. An unavailable
// lock file returns false, so the start goes on without a lock.
bool CHKWINLIST(InstanceLock& lock, base::MessageService& messages) {
  if (lock.acquire() != InstanceLock::Result::kHeldElsewhere) return false;
  messages.error("Das Programm läuft bereits", "Lumo-Zentor");
  return true;
}

}  // namespace zentor::app::start
