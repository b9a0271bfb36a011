# An independent IMAP client for the tests (Python's imaplib over verified TLS):
#   imap_peer.py PORT CAFILE USER SECRET COMMAND ARGS...
# Commands:
#   list                          every mailbox, one "NAME" a line (server form)
#   count MAILBOX                 the number of messages
#   fetch MAILBOX                 per message: UID, FLAGS, DATE (internal date, seconds since
#                                 1970), STAMP (X-Drevik-ID decoded), BODY (base64 of every byte)
#   append MAILBOX N [STAMP]      N small messages, each stamped "STAMP/<i>.msg" when STAMP given
#   share MAILBOX USER [RIGHTS]   creates MAILBOX and gives USER the rights (default lrwsip:
#                                 read and write it)
#   unshare MAILBOX USER          takes USER's rights on MAILBOX and every mailbox below it back
#   create MAILBOX
#   rename FROM TO
import base64, email.header, imaplib, re, ssl, sys, time

port, cafile, user, secret, command, args = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6:]
imap = imaplib.IMAP4_SSL("localhost", port, ssl_context=ssl.create_default_context(cafile=cafile))
imap.login(user, secret)

def quoted(name):
    return '"' + name.replace('\\', '\\\\').replace('"', '\\"') + '"'

if command == "list":
    for line in imap.list('""', "*")[1]:
        print(line.decode().rsplit(' "/" ', 1)[-1].strip('"'))
elif command == "count":
    typ, data = imap.select(quoted(args[0]), readonly=True)
    print(int(data[0]))
elif command == "fetch":
    imap.select(quoted(args[0]), readonly=True)
    typ, data = imap.uid("FETCH", "1:*", "(UID FLAGS INTERNALDATE BODY.PEEK[])")
    for part in data:
        if not isinstance(part, tuple):
            continue
        head, body = part[0].decode(), part[1]
        uid = re.search(r"UID (\d+)", head).group(1)
        flags = re.search(r"FLAGS \(([^)]*)\)", head).group(1)
        date = int(time.mktime(imaplib.Internaldate2tuple(part[0])))
        message = email.message_from_bytes(body)
        stamp = message.get("X-Drevik-ID")
        print("UID", uid)
        print("FLAGS", flags)
        print("DATE", date)
        if stamp is not None:
            print("STAMP", str(email.header.make_header(email.header.decode_header(stamp))))
        print("BODY", base64.b64encode(body).decode())
elif command == "append":
    mailbox, count = args[0], int(args[1])
    for i in range(count):
        stamp = ("X-Drevik-ID: %s/%d.msg\r\n" % (args[2], i)) if len(args) > 2 else ""
        text = ("%sMessage-ID: <peer-%d@test.local>\r\nDate: Tue, 03 Sep 2024 10:15:%02d +0000\r\n"
                "Subject: peer %d\r\n\r\nbody %d\r\n" % (stamp, i, i % 60, i, i))
        imap.append(quoted(mailbox), None, None, text.encode())
elif command == "share":
    imap.create(quoted(args[0]))
    imap._simple_command("SETACL", quoted(args[0]), args[1], args[2] if len(args) > 2 else "lrwsip")
elif command == "unshare":
    below = [line.decode().rsplit(' "/" ', 1)[-1].strip('"') for line in imap.list(quoted(args[0] + "/"), "*")[1] if line]
    for name in [args[0]] + below:
        imap._simple_command("DELETEACL", quoted(name), args[1])
elif command == "create":
    imap.create(quoted(args[0]))
elif command == "rename":
    imap.rename(quoted(args[0]), quoted(args[1]))
imap.logout()
