// libFuzzer target: whatever a server sends, the IMAP client and the store over it fail with a
// MapiError or succeed; they never crash, hang or read out of bounds. The input is the server's
// side of one connection, played by a scripted peer that takes every command and answers with
// the input's bytes; a reconnect finds the peer gone.
#include <libetpan/libetpan.h>

#include <cstring>

#include "ImapStore.h"

namespace {
struct Script {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

ssize_t Read(mailstream_low* low, void* buf, size_t count) {
    auto* script = static_cast<Script*>(low->data);
    if (script->at >= script->size) return -1;
    // Short reads, as a network gives them, so the parser meets every split.
    size_t n = std::min({count, script->size - script->at, size_t(1) + script->data[script->at] % 64});
    std::memcpy(buf, script->data + script->at, n);
    script->at += n;
    return ssize_t(n);
}
ssize_t Write(mailstream_low*, const void*, size_t count) { return ssize_t(count); }
int Close(mailstream_low*) { return 0; }
int Fd(mailstream_low*) { return -1; }
void Free(mailstream_low* low) {
    delete static_cast<Script*>(low->data);
    free(low);
}
void Cancel(mailstream_low*) {}
struct mailstream_cancel* GetCancel(mailstream_low*) { return nullptr; }
carray* Chain(mailstream_low*) { return nullptr; }
mailstream_low_driver kPeer = {Read, Write, Close, Fd, Free, Cancel, GetCancel, Chain, nullptr, nullptr, nullptr};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace mapi;
    bool played = false;
    imap::StreamOpener opener = [&](const imap::TlsEndpoint&, bool) {
        auto* script = new Script{data, played ? 0 : size};
        played = true;
        return mailstream_new(mailstream_low_new(script, &kPeer), 8192);
    };
    imap::ConnectionSettings settings;
    settings.endpoint.host = "peer.test";
    settings.login = "fuzz";
    auto connection = std::make_shared<imap::ImapConnection>(settings, [] { return imap::Secret("pw"); }, opener);
    try {
        imap::ImapStore store({connection, "", true, '/', u"Fuzz", "fuzz", true, {"Public/"}});
        for (NodeId folder : store.SubFolders(store.IpmSubtree())) store.FolderProperties(folder);
        PropertyBag props;
        props.Set(PID_DISPLAY_NAME, PropValue::Unicode(u"New \u00e9"));
        store.CreateFolder(store.IpmSubtree(), props);
        NodeId inbox = *store.DefaultFolder(DEFAULT_FOLDER_INBOX);
        for (NodeId message : store.Messages(inbox)) store.MessageProperties(message);
        Message message;
        message.props.Set(PID_SUBJECT, PropValue::Unicode(u"fuzz"));
        store.CreateMessage(inbox, message);
    } catch (const MapiError&) {
    }
    return 0;
}
