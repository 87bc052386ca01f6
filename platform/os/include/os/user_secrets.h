// Secrets of the person at this workstation (the mail server's password), kept out of the company
// directory that every workstation reads: one file per secret in the user's own configuration
// folder, readable by the user alone.
//
// Linux: $XDG_CONFIG_HOME/zentor/secrets, else ~/.config/zentor/secrets; the folder is made with
// mode 0700 and every file with 0600, and a file that others may read is refused rather than
// used. Windows: %APPDATA%\zentor\secrets, which the system keeps to its user.
#pragma once

#include <string>
#include <string_view>

#include "base/status.h"

namespace zentor::os {

// The folder of zentor's per-user files; empty when the system names no home for the user.
std::string userConfigDirectory();

// The file of the secret `name` (letters, digits, '-' and '_' only).
std::string userSecretPath(std::string_view name);

// The secret; NotFound when none is stored, InvalidArgument for a bad name, ReadOnly (refused)
// when the file is readable by other users, IoError when it cannot be read.
base::Result<std::string> readUserSecret(std::string_view name);

// Stores the secret (replacing it atomically); the file is never readable by others, not even
// for a moment.
base::Status writeUserSecret(std::string_view name, std::string_view value);

// Removes the secret; none stored is no error.
base::Status eraseUserSecret(std::string_view name);

}  // namespace zentor::os
