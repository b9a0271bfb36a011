// Sanitizer suppressions for what the desktop libraries do inside themselves. GLib, GTK, fontconfig
// and WebKit are not built with the sanitizers: ThreadSanitizer cannot see their own locking, and
// fontconfig and JavaScriptCore keep caches until the process ends. Only frames inside those
// libraries are suppressed; the program's own code stays checked. The runtimes call these hooks
// when the binary is built with them; otherwise they are unused.

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libjavascriptcoregtk\n";
}

extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libglib-2.0.so.0\n"
         "called_from_lib:libgobject-2.0.so.0\n"
         "called_from_lib:libgio-2.0.so.0\n"
         "called_from_lib:libfontconfig.so.1\n"
         "race:libglib-2.0.so\n"
         "race:libgobject-2.0.so\n"
         "race:libgio-2.0.so\n"
         "race:libgtk-3.so\n"
         "race:libgdk-3.so\n"
         "race:libfontconfig.so\n"
         "race:libpango\n"
         "race:libcairo.so\n"
         "race:libwebkit2gtk\n"
         "race:libjavascriptcoregtk\n"
         "race:libdbus\n"
         "race:libatk\n"
         "mutex:libgdk-3.so\n"
         "mutex:libgtk-3.so\n"
         "mutex:libglib-2.0.so\n"
         "deadlock:libgdk-3.so\n"
         "deadlock:libglib-2.0.so\n";
}
