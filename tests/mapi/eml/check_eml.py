#!/usr/bin/env python3
"""Checks an .eml file written by the MIME writer against the facts in a JSON file.

Usage: check_eml.py MESSAGE.eml EXPECTED.json
       check_eml.py --batch LIST      (LIST: one "MESSAGE.eml<TAB>EXPECTED.json" a line)
Exit status 0 when every check passes; otherwise each failure is printed and the status is 1.

Always checked: the file is 7-bit, lines end in CRLF and stay within 998 characters, and the
message and each of its parts and headers parse without defects. The JSON object may add:
  subject                      the decoded Subject
  from, sender, to, cc, bcc    address lists, [[display name, address], ...]; address null for a
                               group (a name without an address); null name or "*" address: any
  absent                       header names the message must not have
  headers                      {name: decoded value}
  count                        {name: how many times the header occurs}
  content_type                 the type of the message's body
  structure                    the MIME tree, e.g. "multipart/mixed(text/plain,image/png)"
  plain, html                  a text the text/plain or text/html part must contain
  attachments                  the parts with disposition attachment, in order (not looking into
                               attached messages): {filename, content_type, data (base64),
                               content_id, message (the facts of an attached message)}
  related                      the parts of multipart/related after its root, in order (same keys)
  files                        attachments in any order and position: each must match a part
                               by filename and bytes; one whose Content-ID the HTML refers to
                               must sit in the multipart/related of that HTML. An entry with
                               "message" is the next attached message (message/rfc822) instead
  transport_headers            the original header block: subject and the address fields it has
                               (and that parse cleanly) must be the message's (decoded); expected
                               lists then apply only to the other fields
"""
import base64
import email
import email.policy
import json
import re
import sys
from email.parser import HeaderParser

failures = []


def fail(where, text):
    failures.append(f"{where}: {text}")


def check_raw(raw):
    try:
        raw.decode("ascii")
    except UnicodeDecodeError as e:
        fail("file", f"8-bit byte at offset {e.start}")
    if re.search(rb"(?<!\r)\n|\r(?!\n)", raw):
        fail("file", "a line break that is not CRLF")
    for number, line in enumerate(raw.split(b"\r\n"), 1):
        if len(line) > 998:
            fail("file", f"line {number} is {len(line)} characters long")


def check_defects(message, where):
    for part in message.walk():
        if part.defects:
            fail(where, f"{part.get_content_type()} part has defects {part.defects}")
        for name, value in part.items():
            if getattr(value, "defects", None):
                fail(where, f"header {name} has defects {value.defects}")


def address_list(header):
    if header is None:
        return []
    result = []
    for group in header.groups:
        if group.display_name is not None and not group.addresses:
            result.append([group.display_name, None])
        for address in group.addresses:
            result.append([address.display_name, address.addr_spec])
    return result


def compare_addresses(where, actual, expected):
    if len(actual) != len(expected):
        fail(where, f"{actual} != {expected}")
        return
    for (name, address), (want_name, want_address) in zip(actual, expected):
        if want_name is not None and name != want_name:
            fail(where, f"display name {name!r} != {want_name!r}")
        if want_address != "*" and (address or "").lower() != (want_address or "").lower():
            fail(where, f"address {address!r} != {want_address!r}")


def structure(part):
    kind = part.get_content_type()
    if kind == "message/rfc822":
        return kind + "{" + structure(part.get_payload(0)) + "}"
    if part.is_multipart():
        return kind + "(" + ",".join(structure(p) for p in part.iter_parts()) + ")"
    return kind


def leaf_parts(message):
    """The parts of one message, not looking into attached messages."""
    stack = [message]
    while stack:
        part = stack.pop(0)
        if part.get_content_type() == "message/rfc822" or not part.is_multipart():
            yield part
        else:
            stack[0:0] = list(part.iter_parts())


def first_text(message, subtype):
    for part in leaf_parts(message):
        if part.get_content_type() == "text/" + subtype and part.get_content_disposition() != "attachment":
            return part.get_content()
    return None


def check_part(where, part, want):
    if "filename" in want and part.get_filename() != want["filename"]:
        fail(where, f"filename {part.get_filename()!r} != {want['filename']!r}")
    if "content_type" in want and part.get_content_type() != want["content_type"]:
        fail(where, f"content type {part.get_content_type()} != {want['content_type']}")
    if "content_id" in want and (part["content-id"] or "") != want["content_id"]:
        fail(where, f"Content-ID {part['content-id']!r} != {want['content_id']!r}")
    if "data" in want:
        data = part.get_payload(decode=True) or b""
        if data != base64.b64decode(want["data"]):
            fail(where, f"bytes differ ({len(data)} bytes written)")
    if "params" in want:
        for param, value in want["params"].items():
            if part.get_param(param) != value:
                fail(where, f"parameter {param}={part.get_param(param)!r} != {value!r}")
    if "message" in want:
        if part.get_content_type() != "message/rfc822":
            fail(where, "not an attached message")
        else:
            check_message(where + " message", part.get_payload(0), want["message"])


def related_groups(message):
    """(html text, [parts after the root]) for each multipart/related of the message."""
    for part in message.walk():
        if part.get_content_type() == "multipart/related":
            parts = list(part.iter_parts())
            root = parts[0] if parts else None
            html = root.get_content() if root is not None and root.get_content_type() == "text/html" else ""
            yield html, parts[1:]


def cid_referenced(html, content_id):
    bare = content_id.strip().strip("<>").lower()
    return bare and ("cid:" + bare) in html.lower()


def check_files(where, message, files):
    leaves = [p for p in leaf_parts(message) if p.get_filename() is not None]
    messages = [p for p in leaf_parts(message) if p.get_content_type() == "message/rfc822"]
    groups = list(related_groups(message))
    all_html = first_text(message, "html") or ""
    for index, want in enumerate(files):
        name = f"{where} file {index} {want.get('filename')!r}"
        if "message" in want:
            if not messages:
                fail(name, "no attached message left")
            else:
                check_message(name, messages.pop(0).get_payload(0), want["message"])
            continue
        data = base64.b64decode(want.get("data", ""))
        matches = [p for p in leaves if p.get_filename() == want["filename"] and (p.get_payload(decode=True) or b"") == data]
        if not matches:
            fail(name, f"no part with that name and bytes; parts: {[p.get_filename() for p in leaves]}")
            continue
        content_id = want.get("content_id", "")
        if content_id and cid_referenced(all_html, content_id):
            in_related = any(any(p is m for m in matches) and cid_referenced(html, content_id)
                             for html, parts in groups for p in parts)
            if not in_related:
                fail(name, f"the HTML shows <{content_id}> inline but the part is not beside it in multipart/related")
            elif not any((p["content-id"] or "").strip("<>") == content_id.strip("<>") for p in matches):
                fail(name, f"Content-ID is not <{content_id}>")


def check_message(where, message, want):
    check_defects(message, where)
    transport = {}
    if "transport_headers" in want:
        transport = HeaderParser(policy=email.policy.default).parsestr(want["transport_headers"])
    for field in ("from", "sender", "to", "cc", "bcc"):
        if transport and transport[field] is not None and not transport[field].defects:
            compare_addresses(f"{where} {field}", address_list(message[field]), address_list(transport[field]))
        elif field in want:
            compare_addresses(f"{where} {field}", address_list(message[field]), want[field])
    if transport and transport["subject"] is not None:
        if str(message["subject"]) != str(transport["subject"]):
            fail(where, f"subject {str(message['subject'])!r} != transport {str(transport['subject'])!r}")
    elif "subject" in want and str(message["subject"] or "") != want["subject"]:
        fail(where, f"subject {str(message['subject'] or '')!r} != {want['subject']!r}")
    for name in want.get("absent", []):
        if message[name] is not None:
            fail(where, f"unexpected header {name}: {message[name]}")
    for name, value in want.get("headers", {}).items():
        if str(message[name] or "") != value:
            fail(where, f"header {name} {str(message[name] or '')!r} != {value!r}")
    for name, count in want.get("count", {}).items():
        if len(message.get_all(name, [])) != int(count):
            fail(where, f"header {name} occurs {len(message.get_all(name, []))} times, expected {count}")
    if "content_type" in want and message.get_content_type() != want["content_type"]:
        fail(where, f"body type {message.get_content_type()} != {want['content_type']}")
    if "delivery_status" in want:
        # The payload of a message/delivery-status part is the list of its field blocks.
        reports = [p for p in message.walk() if p.get_content_type() == "message/delivery-status"]
        blocks = [b for p in reports if isinstance(p.get_payload(), list) for b in p.get_payload()]
        if not reports:
            fail(where, "no message/delivery-status part")
        for field, value in want["delivery_status"].items():
            found = [str(block[field]) for block in blocks if block[field] is not None]
            if value not in found:
                fail(where, f"delivery status field {field} {found!r} lacks {value!r}")
    for param, value in want.get("content_params", {}).items():
        if message.get_param(param) != value:
            fail(where, f"body type parameter {param}={message.get_param(param)!r} != {value!r}")
    if "structure" in want and structure(message) != want["structure"]:
        fail(where, f"structure {structure(message)} != {want['structure']}")
    for subtype in ("plain", "html"):
        if subtype in want:
            text = first_text(message, subtype)
            if text is None or want[subtype] not in text:
                fail(where, f"text/{subtype} does not contain {want[subtype]!r}: {text!r}")
    if "attachments" in want:
        parts = [p for p in leaf_parts(message) if p.get_content_disposition() == "attachment"]
        if len(parts) != len(want["attachments"]):
            fail(where, f"{len(parts)} attachments, expected {len(want['attachments'])}")
        for index, (part, part_want) in enumerate(zip(parts, want["attachments"])):
            check_part(f"{where} attachment {index}", part, part_want)
    if "related" in want:
        parts = [p for _, group in related_groups(message) for p in group]
        if len(parts) != len(want["related"]):
            fail(where, f"{len(parts)} related parts, expected {len(want['related'])}")
        for index, (part, part_want) in enumerate(zip(parts, want["related"])):
            check_part(f"{where} related {index}", part, part_want)
    if "files" in want:
        check_files(where, message, want["files"])


def check_file(eml_path, json_path):
    with open(eml_path, "rb") as f:
        raw = f.read()
    with open(json_path, encoding="utf-8") as f:
        want = json.load(f)
    check_raw(raw)
    message = email.message_from_bytes(raw, policy=email.policy.default)
    check_message("message", message, want)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    if sys.argv[1] == "--batch":
        with open(sys.argv[2], encoding="utf-8") as f:
            pairs = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    else:
        pairs = [sys.argv[1:3]]
    failed = 0
    for eml_path, json_path in pairs:
        del failures[:]
        try:
            check_file(eml_path, json_path)
        except Exception as e:  # a crash of the reader is a failure of this file, not of the run
            fail("check", f"{type(e).__name__}: {e}")
        if failures:
            failed += 1
            print(f"== {eml_path}")
            for line in failures:
                print(line)
    if len(pairs) > 1:
        print(f"{len(pairs) - failed} of {len(pairs)} messages pass")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
