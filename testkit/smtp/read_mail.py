#!/usr/bin/python3
"""Reads one received message with Python's mail parser, for the mail tests.

Prints one line per item, "key<TAB>value", line breaks in values written as \\n: the headers
decoded (subject, from, to, cc, bcc, reply-to, date, message-id, mime-version, content-type), "text"
the decoded text part, and per attachment "attachment<TAB>name<TAB>content type<TAB>file" after
writing its decoded bytes to that file in the folder given second.
"""
import email
import email.policy
import os
import sys


def out(key, value):
    print("%s\t%s" % (key, str(value).replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n")))


def main():
    with open(sys.argv[1], "rb") as f:
        msg = email.message_from_binary_file(f, policy=email.policy.default)
    folder = sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    for h in ("subject", "from", "to", "cc", "bcc", "reply-to", "date", "message-id", "mime-version",
              "content-type", "x-envelope-from", "x-envelope-to"):
        if msg[h] is not None:
            out(h, msg[h])
    out("defects", len(msg.defects) + sum(len(p.defects) for p in msg.walk()))
    body = msg.get_body(preferencelist=("plain",))
    if body is not None:
        out("text", body.get_content())
    for n, part in enumerate(msg.iter_attachments()):
        name = part.get_filename()
        path = os.path.join(folder, "%02d.bin" % n)
        with open(path, "wb") as f:
            f.write(part.get_content() if isinstance(part.get_content(), bytes) else part.get_payload(decode=True))
        print("attachment\t%s\t%s\t%s" % (name, part.get_content_type(), path))


if __name__ == "__main__":
    main()
