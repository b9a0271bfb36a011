"""Parses every .eml file below a folder with Python's email package and prints one line per file:
its path relative to the folder, the number of MIME parts, and the subject. Exits 1 when a file
cannot be parsed, lacks its MIME header or a part reports a defect."""
import email
import email.policy
import pathlib
import sys

root = pathlib.Path(sys.argv[1])
failed = False
for path in sorted(root.rglob("*.eml")):
    with open(path, "rb") as stream:
        message = email.message_from_binary_file(stream, policy=email.policy.default)
    parts = list(message.walk())
    defects = [defect for part in parts for defect in part.defects]
    for part in parts:
        if not part.is_multipart():
            part.get_content()  # decodes the body with its transfer encoding and charset
    if defects or message["MIME-Version"] is None:
        print(f"BAD {path.relative_to(root)}: {defects}")
        failed = True
    else:
        print(f"{path.relative_to(root)}\t{len(parts)}\t{message['Subject']}")
sys.exit(1 if failed else 0)
