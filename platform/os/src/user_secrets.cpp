#include "os/user_secrets.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "os/files.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef ZENTOR_WITH_LIBSECRET
#include <libsecret/secret.h>
#endif

namespace zentor::os {

namespace fs = std::filesystem;

namespace {

bool goodName(std::string_view name) {
  if (name.empty() || name.size() > 100) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string secretsDirectory() {
  const std::string base = userConfigDirectory();
  return base.empty() ? base : (fs::path(base) / "secrets").string();
}

// The folder, made for the user alone when it is missing.
base::Status makeSecretsDirectory(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return base::Status::IoError("cannot create " + dir + ": " + ec.message());
#if !defined(_WIN32)
  if (chmod(dir.c_str(), 0700) != 0) return base::Status::IoError("cannot restrict " + dir + " to its user");
#endif
  return base::Status::OK();
}

#ifdef ZENTOR_WITH_LIBSECRET
// Our secrets in the keyring: one item per name, found again by that name alone.
const SecretSchema* keyringSchema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "de.lumo.zentor.UserSecret";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0].name = "name";
    s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return s;
  }();
  return &schema;
}

base::Status keyringFailure(const char* what, GError* error) {
  const std::string why = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return base::Status::IoError(std::string("keyring: cannot ") + what + ": " + why);
}
#endif

}  // namespace

SecretPlace userSecretPlace() {
#ifdef ZENTOR_WITH_LIBSECRET
  // Without a session bus there is no keyring to ask, and libsecret would try to start a bus of
  // its own.
  if (env("ZENTOR_SECRETS") != "file" && !env("DBUS_SESSION_BUS_ADDRESS").empty()) return SecretPlace::kKeyring;
#endif
  return SecretPlace::kFile;
}

std::string userConfigDirectory() {
#if defined(_WIN32)
  const std::string appData = env("APPDATA");
  return appData.empty() ? appData : (fs::path(appData) / "zentor").string();
#else
  std::string base = env("XDG_CONFIG_HOME");
  if (base.empty() || base.front() != '/') {
    const std::string home = env("HOME");
    if (home.empty()) return {};
    base = (fs::path(home) / ".config").string();
  }
  return (fs::path(base) / "zentor").string();
#endif
}

std::string userSecretPath(std::string_view name) {
  const std::string dir = secretsDirectory();
  return dir.empty() ? dir : (fs::path(dir) / std::string(name)).string();
}

base::Result<std::string> readUserSecret(std::string_view name) {
  if (!goodName(name)) return base::Status::InvalidArgument("bad secret name '" + std::string(name) + "'");
#ifdef ZENTOR_WITH_LIBSECRET
  // A keyring that answers decides; one that fails (locked and no one to unlock it, no service)
  // leaves the file, which may hold a secret stored while there was no keyring.
  if (userSecretPlace() == SecretPlace::kKeyring) {
    GError* error = nullptr;
    const std::string key(name);
    gchar* found = secret_password_lookup_sync(keyringSchema(), nullptr, &error, "name", key.c_str(), nullptr);
    if (found) {
      std::string value(found);
      secret_password_free(found);
      return value;
    }
    if (error) g_error_free(error);
  }
#endif
  const std::string path = userSecretPath(name);
  if (path.empty()) return base::Status::NotFound("no configuration folder for this user");
#if !defined(_WIN32)
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return base::Status::NotFound(path + " does not exist");
  if ((st.st_mode & 077) != 0)
    return base::Status::ReadOnly(path + " may be read by other users; it is not used until only its owner may");
#endif
  return readWholeFile(path);
}

base::Status writeUserSecret(std::string_view name, std::string_view value) {
  if (!goodName(name)) return base::Status::InvalidArgument("bad secret name '" + std::string(name) + "'");
#ifdef ZENTOR_WITH_LIBSECRET
  if (userSecretPlace() == SecretPlace::kKeyring && value.find('\0') == std::string_view::npos) {
    GError* error = nullptr;
    const std::string key(name);
    const std::string text(value);
    const std::string label = "Lumo-Zentor: " + key;
    if (secret_password_store_sync(keyringSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), text.c_str(), nullptr,
                                   &error, "name", key.c_str(), nullptr)) {
      // The keyring holds it now; an older copy in the file must not outlive it.
      const std::string path = userSecretPath(name);
      std::error_code ec;
      if (!path.empty()) fs::remove(path, ec);
      return base::Status::OK();
    }
    if (error) g_error_free(error);
  }
#endif
  const std::string dir = secretsDirectory();
  if (dir.empty()) return base::Status::NotFound("no configuration folder for this user");
  if (base::Status s = makeSecretsDirectory(dir); !s.ok()) return s;
  const std::string path = userSecretPath(name);
#if !defined(_WIN32)
  // The atomic replacement keeps the mode of the file it replaces: make that one the user's alone
  // before the secret goes anywhere.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return base::Status::IoError("cannot create " + path);
  const bool restricted = fchmod(fd, 0600) == 0;
  close(fd);
  if (!restricted) return base::Status::IoError("cannot restrict " + path + " to its user");
#endif
  return replaceFileAtomically(path, value);
}

base::Status eraseUserSecret(std::string_view name) {
  if (!goodName(name)) return base::Status::InvalidArgument("bad secret name '" + std::string(name) + "'");
#ifdef ZENTOR_WITH_LIBSECRET
  if (userSecretPlace() == SecretPlace::kKeyring) {
    GError* error = nullptr;
    const std::string key(name);
    secret_password_clear_sync(keyringSchema(), nullptr, &error, "name", key.c_str(), nullptr);
    if (error) return keyringFailure("remove the secret", error);
  }
#endif
  const std::string path = userSecretPath(name);
  if (path.empty()) return base::Status::OK();
  std::error_code ec;
  fs::remove(path, ec);
  if (ec) return base::Status::IoError("cannot remove " + path + ": " + ec.message());
  return base::Status::OK();
}

}  // namespace zentor::os
