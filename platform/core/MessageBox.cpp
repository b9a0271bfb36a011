#include "MessageBox.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex g_lock;
MessageBoxHandler g_handler;
}  // namespace

int ShowMessageBox(const CString& text, const CString& caption, UINT type) {
    MessageBoxHandler handler;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        handler = g_handler;
    }
    if (handler) return handler(text, caption, type);
    std::fprintf(stderr, "[%s] %s\n", caption.ToUtf8().c_str(), text.ToUtf8().c_str());
    return (type & 0x0F) == MB_YESNO ? IDNO : IDOK;
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard<std::mutex> guard(g_lock);
    std::swap(g_handler, handler);
    return handler;
}
