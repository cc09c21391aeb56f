#!/usr/bin/env python3
"""Prints every message of an mbox or a Maildir as Python's mailbox and email (policy default)
read it (an mbox as mboxrd: one ">" taken from each line that reads ">*From "), for the end-to-end tests of the mail formats: per message its headers as decoded values
("Name: value"), a line "--body--", the body as get_content() gives it and "--end--". A defect
that the parser found is printed as a line "DEFECT: ..." and ends the run with status 1.

    mail_dump.py mbox|maildir PATH
"""
import email.policy
import mailbox
import re
import sys

FIELDS = ["Subject", "Date", "Message-ID", "In-Reply-To", "References", "Reply-To",
          "X-QWK-Conference", "X-QWK-Number", "X-QWK-Reply-To-Number", "X-QWK-Packet",
          "MIME-Version", "Content-Type", "Content-Transfer-Encoding"]


def parse(f):
    return email.message_from_binary_file(f, policy=email.policy.default)


def parse_mboxrd(f):
    text = re.sub(rb"(?m)^>(>*From )", rb"\1", f.read())
    return email.message_from_bytes(text, policy=email.policy.default)


def dump(message, out):
    defects = list(message.defects)
    for name in ("From", "To"):
        header = message[name]
        if header is None:
            continue
        defects += header.defects
        for address in header.addresses:
            out.append(f"{name}: {address.display_name} <{address.addr_spec}>")
    for name in FIELDS:
        header = message[name]
        if header is None:
            continue
        defects += header.defects
        value = str(header)
        if name == "Date":
            value = header.datetime.isoformat()
        out.append(f"{name}: {value}")
    out.append("--body--")
    out.append(message.get_content().rstrip("\n"))
    out.append("--end--")
    return defects


def main():
    kind, path = sys.argv[1], sys.argv[2]
    if kind == "mbox":
        box = mailbox.mbox(path, factory=parse_mboxrd, create=False)
        messages = list(box)
    else:
        box = mailbox.Maildir(path, factory=parse, create=False)
        # A Maildir has no order: by the sort of their dumps.
        messages = list(box)
    dumps = []
    failed = False
    for message in messages:
        lines = []
        for defect in dump(message, lines):
            lines.append(f"DEFECT: {defect!r}")
            failed = True
        dumps.append("\n".join(lines))
    if kind != "mbox":
        dumps.sort()
    sys.stdout.write("".join(d + "\n" for d in dumps))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
