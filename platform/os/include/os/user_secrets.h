// Secrets of the person at this workstation (the mail server's password), kept out of the company
// directory that every workstation reads: in the desktop's keyring where the session has one,
// else one file per secret in the user's own configuration folder, readable by the user alone.
//
// Keyring (Linux): the Secret Service of the desktop session (GNOME Keyring, KWallet) through
// libsecret, asked only when the session has a D-Bus bus and ZENTOR_SECRETS is not "file". A
// keyring that refuses or cannot be reached leaves the secret to the file.
// File: Linux $XDG_CONFIG_HOME/zentor/secrets, else ~/.config/zentor/secrets; the folder is made
// with mode 0700 and every file with 0600, and a file that others may read is refused rather than
// used. Windows: %APPDATA%\zentor\secrets, which the system keeps to its user.
#pragma once

#include <string>
#include <string_view>

#include "base/status.h"

namespace zentor::os {

enum class SecretPlace { kKeyring, kFile };
// Where a secret is looked for first and stored now: the keyring when the session offers one.
SecretPlace userSecretPlace();

// The folder of zentor's per-user files; empty when the system names no home for the user.
std::string userConfigDirectory();

// The file of the secret `name` (letters, digits, '-' and '_' only).
std::string userSecretPath(std::string_view name);

// The secret, from the keyring or else the file; NotFound when none is stored, InvalidArgument for a bad name, ReadOnly
// (refused) when the file is readable by other users, IoError when it cannot be read.
base::Result<std::string> readUserSecret(std::string_view name);

// Stores the secret in the keyring (and removes a copy in the file), or where there is none in
// the file (replacing it atomically), which is never readable by others, not even for a moment.
base::Status writeUserSecret(std::string_view name, std::string_view value);

// Removes the secret from the keyring and the file; none stored is no error.
base::Status eraseUserSecret(std::string_view name);

}  // namespace zentor::os
