/*
 * Writes messages and yes/no questions as single lines to an output stream and reads answers from
 * an input stream, both held by pointer and defaulting to standard error and standard input. Every
 * line starts with a German kind word and an optional parenthesised title from writeHead. ask
 * answers from a preset answer when one is set, says No without reading when input is not
 * interactive, and otherwise reads lines until one is recognised or the input ends.
 */
#include "base/console_messages.h"

#include <unistd.h>

#include <iostream>
#include <string>

#include "base/strings.h"

namespace zentor::base {
namespace {

void writeHead(std::ostream& out, const char* kind, const Message& m) {
  out << kind;
  if (!m.title.empty()) out << " (" << m.title << ")";
  out << ": " << m.text;
}

}  // namespace

ConsoleMessageService::ConsoleMessageService()
    : ConsoleMessageService(std::cerr, std::cin, ::isatty(STDIN_FILENO) == 1) {}

ConsoleMessageService::ConsoleMessageService(std::ostream& out, std::istream& in, bool interactive)
    : out_(&out), in_(&in), interactive_(interactive) {}

void ConsoleMessageService::show(const Message& m) {
  writeHead(*out_, m.kind == MessageKind::kInformation ? "Hinweis" : "Fehler", m);
  *out_ << '\n' << std::flush;
}

bool ConsoleMessageService::ask(const Message& m) {
  writeHead(*out_, "Frage", m);
  *out_ << " [j/n] ";
  if (preset_) {
    *out_ << (*preset_ ? "j" : "n") << '\n' << std::flush;
    return *preset_;
  }
  if (!interactive_) {
    *out_ << "n (keine Eingabe möglich)\n" << std::flush;
    return false;
  }
  *out_ << std::flush;
  std::string line;
  while (std::getline(*in_, line)) {
    // A terminal on Windows may leave the CR of its line end.
    const std::string a = lowerAscii(trimLeft(trimRight(line, " \t\r"), kBlankOrTab));
    // Matching happens after trimming blanks, tabs and a trailing CR and lowering ASCII, so " JA "
    // counts as yes and an empty line as No.
    if (a == "j" || a == "ja" || a == "y" || a == "yes") return true;
    if (a.empty() || a == "n" || a == "nein" || a == "no") return false;
    *out_ << "Bitte j oder n eingeben: " << std::flush;
  }
  *out_ << '\n' << std::flush;
  return false;
}

}  // namespace zentor::base
